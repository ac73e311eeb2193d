#pragma once

#include <string>
#include <vector>

// The serial numbers whose label did not print, oldest first, kept in a file of the data folder so
// that a restart keeps them: one serial a line, Windows-1251 as typed, CR LF. The file is rewritten
// whole through a fresh temporary at every change, so a crash leaves the old list or the new one.
class TMissedLabels {
public:
    explicit TMissedLabels(std::string path = {}) : m_path(std::move(path)) {}

    // Reads the list from the file; a missing file is an empty list. False when the file exists
    // but cannot be read (a link in its place among them): the list then stays as it was.
    bool Load();

    [[nodiscard]] const std::vector<std::string>& Serials() const { return m_serials; }
    [[nodiscard]] bool Contains(const std::string& serial) const;

    // A serial already listed keeps its place. False when the file could not be written; the list
    // in memory holds the serial all the same.
    bool Add(const std::string& serial);
    // True when nothing was listed, or the file took the change.
    bool Remove(const std::string& serial);

private:
    bool save() const;

    std::string m_path;
    std::vector<std::string> m_serials;
};
