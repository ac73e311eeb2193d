/*
 * Gives file-reading fuzz targets one folder per process and fills files in it. The folder is made
 * at the first ScratchPath call, shared by all later ones, and removed by the static object's
 * destructor at normal exit.
 */
#include "fuzz/FuzzSupport.h"

#include <filesystem>
#include <fstream>
#include <system_error>
#include <unistd.h>

namespace {

class TScratchFolder {
public:
    TScratchFolder() {
        std::error_code ec;
        const char* base = std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/tervix-fuzz-XXXXXX";
        // mkdtemp overwrites the six X's in place, so pattern holds the real name afterwards.
        Require(mkdtemp(pattern.data()) != nullptr, "a scratch folder can be made");
        m_path = pattern;
    }
    ~TScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;

    [[nodiscard]] const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

} // namespace

std::string ScratchPath(std::string_view name) {
    static const TScratchFolder folder;
    return folder.Path() + "/" + std::string(name);
}

void WriteWholeFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closed before the check, because buffered bytes may fail only when flushed.
    out.close();
    Require(out.good(), "the scratch file takes the input");
}
