#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Names typed on the command line (a station's) as the record store holds them: UTF-8. A Linux
// shell gives UTF-8 already. On Windows the C runtime's arguments are in the PC's ANSI code page,
// which may not even hold the name (Cyrillic on an English Windows becomes '?'), so the name is
// taken from the system's own UTF-16 command line.

// Called by main before any command runs.
void KeepCommandLine(int argc, char** argv);

// args[i] of a command's arguments (the words after its name) in UTF-8.
[[nodiscard]] std::string ArgumentAsUtf8(const std::vector<std::string>& args, std::size_t i);

// A file name as the C runtime's functions take it (on Windows in the ANSI code page), in UTF-8 for
// printing with the messages.
[[nodiscard]] std::string FileNameAsUtf8(const std::string& name);
