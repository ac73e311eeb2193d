#pragma once

#include "settings/File.h"

#include <string>

// A file opened for appending one journal record: created when missing, never truncated, held
// exclusively while the object lives, positioned at its end. Closed when the object is destroyed.
// A symbolic link in the file's place is refused, never followed.
class TAppendFile : public TFile {
public:
    explicit TAppendFile(const std::string& fileName);
};

// A writer killed inside a write that crossed a page of the file leaves its line cut short at the
// end (the system stops such a write at the page it was copying). What is appended next starts on
// a line of its own, so that the cut line stays one damaged line and no record is glued to it.
// The file is positioned at its end; true when it ends on a line end, or now does.
[[nodiscard]] bool EndCutLine(TFile& file);
