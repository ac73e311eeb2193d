#pragma once

#include "settings/Failure.h"
#include "settings/FormGeometry.h"
#include "settings/Iniparam.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The INI store: the whole file held in memory, in file order, duplicates and all, and written
// back as a whole. Texts are bytes (Windows-1251 in the station's files) and never converted.
class TFastIniFile {
public:
    explicit TFastIniFile(std::string fileName, bool deferLoad = false);
    ~TFastIniFile();
    TFastIniFile(const TFastIniFile&) = delete;
    TFastIniFile& operator=(const TFastIniFile&) = delete;

    void Load();
    // False, writing nothing, when the file was there but could not be read (LoadError): replacing
    // it would throw away settings the operator still has, or replace a link with a file.
    bool Save();

    // The system's error code when Load found the file but could not read it; 0 when it read it
    // (or made it, being missing).
    [[nodiscard]] TSystemCode LoadError() const { return m_loadError; }
    // Load refused the file because a symbolic link stands in its place.
    [[nodiscard]] bool LoadFoundLink() const;
    // Load refused the file because no regular file stands in its place (a FIFO, a device, a folder).
    [[nodiscard]] bool LoadFoundNoFile() const;

    [[nodiscard]] const std::string& FileName() const { return m_fileName; }
    [[nodiscard]] bool Modified() const { return m_modified; }
    [[nodiscard]] int Count() const { return static_cast<int>(m_sections.size()); }

    [[nodiscard]] TIniSection* GetSection(int index) const;
    [[nodiscard]] TIniSection* FindSection(std::string_view name) const;
    TIniSection* AddSection(std::string_view name);

    [[nodiscard]] std::string ReadString(std::string_view section, std::string_view name, std::string_view def) const;
    [[nodiscard]] int32_t ReadInteger(std::string_view section, std::string_view name, int32_t def) const;
    [[nodiscard]] bool ReadBool(std::string_view section, std::string_view name, bool def) const;
    void WriteString(std::string_view section, std::string_view name, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view name, int32_t value);
    void WriteBool(std::string_view section, std::string_view name, bool value);

    // Window geometry under a section named after the window. A null window does nothing.
    void LoadFormPos(std::string_view section, TWindowGeometry* window) const;
    void SaveFormPos(std::string_view section, const TWindowGeometry* window);
    void LoadForm(std::string_view componentName, TWindowGeometry& window) const {
        LoadFormPos(componentName, &window);
    }
    void SaveForm(std::string_view componentName, const TWindowGeometry& window) {
        SaveFormPos(componentName, &window);
    }

    // The bytes Save writes: every line ended by CR LF.
    [[nodiscard]] std::string Text() const;

private:
    TIniSection* findOrAddSection(std::string_view name);
    void parseLine(std::string_view line, TIniSection*& current);

    std::string m_fileName;
    std::vector<std::unique_ptr<TIniSection>> m_sections;
    bool m_modified = false;
    TSystemCode m_loadError = 0;
};
