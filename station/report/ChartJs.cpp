/*
 * Lists the places where the chart library may lie and loads it from the first that gives a
 * complete, non-empty read.
 */
#include "report/ChartJs.h"

#include "settings/File.h"

std::vector<std::string> ChartJsPaths(const std::string& programFolder) {
    std::vector<std::string> paths{programFolder + ChartJsFileName};
#if !defined(_WIN32)
    // On Windows that path would name a folder of the current drive, which nothing installs.
    paths.emplace_back(ChartJsSystemPath);
#endif
    return paths;
}

namespace {

bool readWhole(const std::string& path, std::string& out) {
    TFile file;
    if (!file.Open(path, FileAccess::Read, FileFlags::Normal, FileCreation::OpenExisting, FileSharing::Read))
        return false;
    out.clear();
    char buffer[65536];
    uint32_t got = 0;
    // A failed read and the end of the file both stop this loop; Failed() afterwards tells them
    // apart.
    while (file.Read(buffer, sizeof buffer, got) && got > 0)
        out.append(buffer, got);
    const bool ok = !file.Failed();
    file.Close();
    return ok && !out.empty();
}

} // namespace

bool ReadChartJs(const std::vector<std::string>& paths, std::string& library) {
    for (const std::string& path : paths)
        if (readWhole(path, library))
            return true;
    // A path whose read broke off midway may have left bytes here.
    library.clear();
    return false;
}
