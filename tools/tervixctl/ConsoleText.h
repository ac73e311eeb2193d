#pragma once

#include <cstdio>
#include <string_view>

// Everything tervixctl prints goes through here. Its texts are UTF-8: the station's own messages,
// names from the command line (see CommandLineText.h), what the record store returns. A Windows
// console shows them only through its wide-character output, whatever its code page; a stream led
// to a file or a pipe gets them in UTF-8, messages and file names alike. On Linux the bytes are
// written unchanged.
void WriteText(std::FILE* stream, std::string_view utf8);

// printf's format, the result written by WriteText.
#if defined(__MINGW32__)
__attribute__((format(__MINGW_PRINTF_FORMAT, 2, 3)))
#else
__attribute__((format(printf, 2, 3)))
#endif
void PrintText(std::FILE* stream, const char* format, ...);
