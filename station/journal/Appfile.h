#pragma once

#include "File.h"

#include <string>

// A file opened for appending one journal record: created when missing, never truncated, held
// exclusively while the object lives, positioned at its end. Closed when the object is destroyed.
// A symbolic link in the file's place is refused, never followed.
class TAppendFile : public TFile {
public:
    explicit TAppendFile(const std::string& fileName);
};
