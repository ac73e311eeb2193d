/*
 * Finds the folder for the station's data and holds the one settings store opened from it. The
 * folder is tried in order: the environment's choice, the shared root, the program's own folder.
 * AppDataDir has to be filled before an ini path is built, since that path is AppDataDir with the
 * file name joined directly on.
 */
#include "settings/Func.h"

#include "settings/FileSystem.h"
#include "settings/Version.h"

#include <cstdlib>

std::string AppDataDir;
std::unique_ptr<TFastIniFile> AppIniFile;

namespace {

// An empty path stays empty; a lone separator would turn it into the root folder.
std::string withSeparator(std::string path) {
    if (!path.empty() && filesys::PathSeparators.find(path.back()) == std::string_view::npos)
        path += filesys::PathSeparator;
    return path;
}

} // namespace

std::string GetExeDir() {
    const std::string exe = filesys::executablePath();
    const size_t slash = exe.find_last_of(filesys::PathSeparators);
    return slash == std::string::npos ? std::string(".") + filesys::PathSeparator : exe.substr(0, slash + 1);
}

std::string GetExeBaseName() {
    std::string name = filesys::executablePath();
    const size_t slash = name.find_last_of(filesys::PathSeparators);
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    // Only the last extension goes: "station.v2.exe" gives "station.v2". A leading dot is part of
    // the name, so ".station" stays whole.
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

std::string GetAppDataDir(std::string_view appName, std::string_view sharedRoot) {
    // Tests, demos and a second station on the same PC each name a folder of their own.
    if (const char* own = std::getenv("TERVIX_DATA_DIR"); own != nullptr && *own != '\0') {
        const std::string path = withSeparator(own);
        // The folder is created without its trailing separator but returned with it. If it cannot
        // be created, the search goes on below.
        if (filesys::createDirectory(path.substr(0, path.size() - 1)))
            return path;
    }
    std::string path;
    if (!sharedRoot.empty() && filesys::directoryExists(std::string(sharedRoot))) {
        const std::string name = appName.empty() ? GetExeBaseName() : std::string(appName);
        path = withSeparator(std::string(sharedRoot)) + name;
        filesys::createDirectory(path);
        path += filesys::PathSeparator;
    }
    // Catches both a missing shared root and a failed creation above, whose result is not looked
    // at there.
    if (path.empty() || !filesys::directoryExists(path))
        path = GetExeDir();
    return path;
}

std::string GetAppDataDir(std::string_view appName) {
    return GetAppDataDir(appName, filesys::sharedDataRoot());
}

std::string GetIniFileName() {
    return AppDataDir + GetExeBaseName() + ".ini";
}

void CreateAppIniFile(std::string_view fileName) {
    const std::string path = fileName.empty() ? GetIniFileName() : AppDataDir + std::string(fileName);
    // The new store is built before the previous one, if any, is destroyed.
    AppIniFile = std::make_unique<TFastIniFile>(path);
}

void FreeAppIniFile() {
    AppIniFile.reset();
}

TFileVersion ProgramVersion() {
    return {TERVIX_VERSION_MAJOR, TERVIX_VERSION_MINOR, TERVIX_VERSION_PATCH, 0};
}
