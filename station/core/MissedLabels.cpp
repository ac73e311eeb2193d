/*
 * Keeps a list of distinct serials in memory and mirrors it to a text file. Load fills the list,
 * and each real change by Add or Remove writes all of it again through save.
 */
#include "core/MissedLabels.h"

#include "settings/File.h"

#include <algorithm>
#include <cerrno>

bool TMissedLabels::Load() {
    TFile file;
    if (!file.Open(m_path, FileAccess::Read, FileFlags::NoFollow, FileCreation::OpenExisting, FileSharing::Read))
        return file.LastError() == ENOENT;
    std::string bytes;
    char buffer[4096];
    for (uint32_t got = 0; file.Read(buffer, sizeof buffer, got) && got > 0;)
        bytes.append(buffer, got);
    // The loop ends alike on an error and at the end of the file; only this test tells them apart.
    // Parsing goes into a local list, so a failed read leaves m_serials alone.
    if (file.Failed())
        return false;
    std::vector<std::string> serials;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        // The last line may lack its line feed: "12\r\n12\r\n7" gives 12 and 7.
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && std::find(serials.begin(), serials.end(), line) == serials.end())
            serials.push_back(line);
        start = end + 1;
    }
    m_serials = std::move(serials);
    return true;
}

bool TMissedLabels::Contains(const std::string& serial) const {
    return std::find(m_serials.begin(), m_serials.end(), serial) != m_serials.end();
}

bool TMissedLabels::Add(const std::string& serial) {
    if (Contains(serial))
        return true;
    m_serials.push_back(serial);
    return save();
}

bool TMissedLabels::Remove(const std::string& serial) {
    const auto found = std::find(m_serials.begin(), m_serials.end(), serial);
    if (found == m_serials.end())
        return true;
    m_serials.erase(found);
    return save();
}

bool TMissedLabels::save() const {
    std::string bytes;
    for (const std::string& serial : m_serials)
        bytes += serial + "\r\n";
    return ReplaceFileContents(m_path, bytes);
}
