#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// The station's line reader takes at most this many bytes of a line at a time (a 256-byte buffer
// with its terminating zero): a longer line comes back in pieces, each piece a row of its own.
inline constexpr size_t JournalLinePiece = 255;

// Where the line reader starts each line of bytes, the first of which lies at offset base of the
// file: a line ends after its first run of CR/LF bytes, a run taking at most two of them and only
// within the piece read. Appends one start per line to starts and returns the bytes consumed.
// Unless atEnd, a line is taken only when a whole piece of bytes follows its start, so the caller
// keeps the rest and calls again with more bytes behind it.
size_t ScanJournalLines(std::string_view bytes, bool atEnd, uint32_t base, std::vector<uint32_t>& starts);

// The text of a line taken from its start: up to its first CR or LF.
[[nodiscard]] std::string_view JournalLineText(std::string_view line);

// Field k (1 to 7) of a line's text as the journal window shows it: the text between the
// (k-1)-th and the k-th ";", empty when the k-th ";" is missing.
[[nodiscard]] std::string_view JournalLineField(std::string_view text, int k);
