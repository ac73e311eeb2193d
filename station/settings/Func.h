#pragma once

#include "settings/Fastini.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// The station's data folder, always ending in a separator ('/', '\\' on Windows); empty until the
// main window sets it.
extern std::string AppDataDir;
// The station's one settings store; exists from the main window's creation to the end of its close.
extern std::unique_ptr<TFastIniFile> AppIniFile;

// TERVIX_DATA_DIR when set; else sharedRoot/<appName>/ (the last level created when missing; an
// empty name means the program's own name); else the program's own folder. Without sharedRoot, the
// per-machine folder shared by all users: /var/lib, or the common application data folder on Windows.
[[nodiscard]] std::string GetAppDataDir(std::string_view appName);
[[nodiscard]] std::string GetAppDataDir(std::string_view appName, std::string_view sharedRoot);
[[nodiscard]] std::string GetExeBaseName();
[[nodiscard]] std::string GetExeDir();
[[nodiscard]] std::string GetIniFileName();
void CreateAppIniFile(std::string_view fileName);
void FreeAppIniFile();

struct TFileVersion {
    uint16_t Major = 0;
    uint16_t Minor = 0;
    uint16_t Release = 0;
    uint16_t Build = 0;
};

// A Linux program carries no version resource: the version is the project's, compiled in.
[[nodiscard]] TFileVersion ProgramVersion();
