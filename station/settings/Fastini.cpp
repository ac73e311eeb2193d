#include "settings/Fastini.h"

#include "settings/File.h"
#include "settings/FileSystem.h"

namespace {

constexpr std::string_view NoName = "NONAMED";
// A line is read in pieces of at most this many bytes; a longer line counts as several.
constexpr uint32_t LinePiece = 1024;

std::string_view sectionName(std::string_view name) {
    return name.empty() ? NoName : name;
}

// keep is the length below which nothing is cut: with keep 1 a value of three spaces ends as one
// space, with keep 0 it would end empty.
std::string_view trimTrailingSpaces(std::string_view s, size_t keep = 0) {
    while (s.size() > keep && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

} // namespace

TFastIniFile::TFastIniFile(std::string fileName, bool deferLoad) : m_fileName(std::move(fileName)) {
    if (!deferLoad)
        Load();
}

TFastIniFile::~TFastIniFile() {
    if (m_modified)
        Save();
}

// current carries the open section from one call to the next; a header replaces it, and a
// parameter before the first header is dropped because it has no section to go to.
void TFastIniFile::parseLine(std::string_view line, TIniSection*& current) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    const size_t first = line.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return;
    line.remove_prefix(first);

    if (line.front() == '[') {
        const size_t close = line.find(']');
        if (close == std::string_view::npos || close == 1)
            return;
        // A repeated header gets a section of its own rather than being merged; FindSection then
        // returns the earlier one.
        m_sections.push_back(std::make_unique<TIniSection>(line.substr(1, close - 1)));
        current = m_sections.back().get();
        return;
    }
    if (current == nullptr)
        return;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0)
        return;
    const std::string_view key = trimTrailingSpaces(line.substr(0, eq));
    // Only the right end is trimmed: "Port = 5 " gives the key "Port" and the value " 5", its
    // leading space kept.
    const std::string_view value = trimTrailingSpaces(line.substr(eq + 1), 1);
    current->AddParam(std::make_unique<TIniParam>(key, value));
}

void TFastIniFile::Load() {
    TFile file;
    // A link in place of the settings file is not followed: the store starts empty, and the file
    // stays as it is (see Save).
    m_loadError = 0;
    if (file.Open(m_fileName, FileAccess::Read, FileFlags::SequentialScan | FileFlags::NoFollow,
                  FileCreation::OpenAlways, FileSharing::Read)) {
        char buffer[LinePiece + 1];
        TIniSection* current = nullptr;
        while (file.ReadLine(buffer, sizeof buffer))
            parseLine(buffer, current);
    } else {
        // m_loadError must be nonzero after a failed open, since 0 means the file was read; 1
        // stands in when there is no system code.
        m_loadError = file.LastError() != 0 ? file.LastError() : 1;
    }
    m_modified = false;
}

bool TFastIniFile::LoadFoundLink() const {
    return m_loadError != 0 && filesys::isLinkRefusal(m_loadError);
}

bool TFastIniFile::LoadFoundNoFile() const {
    return m_loadError != 0 && filesys::isNotFileRefusal(m_loadError);
}

std::string TFastIniFile::Text() const {
    std::string text;
    for (const auto& section : m_sections) {
        text += '[';
        text += section->Name();
        text += "]\r\n";
        for (int i = 0; i < section->Count(); ++i) {
            const TIniParam* param = section->GetParam(i);
            text += param->Name();
            text += '=';
            text += param->Value();
            text += "\r\n";
        }
    }
    return text;
}

bool TFastIniFile::Save() {
    if (m_loadError != 0)
        return false;
    // m_modified stays set after a failure, so the destructor tries the save again.
    if (!ReplaceFileContents(m_fileName, Text()))
        return false;
    m_modified = false;
    return true;
}

TIniSection* TFastIniFile::GetSection(int index) const {
    if (index < 0 || index >= Count())
        return nullptr;
    return m_sections[static_cast<size_t>(index)].get();
}

TIniSection* TFastIniFile::FindSection(std::string_view name) const {
    name = sectionName(name);
    for (const auto& section : m_sections) {
        if (IniNamesEqual(section->Name(), name))
            return section.get();
    }
    return nullptr;
}

TIniSection* TFastIniFile::AddSection(std::string_view name) {
    // Appends without looking for an existing section of that name; findOrAddSection does the
    // looking. Holding sections by unique_ptr keeps the returned pointer valid when the vector
    // grows.
    m_sections.push_back(std::make_unique<TIniSection>(sectionName(name)));
    return m_sections.back().get();
}

TIniSection* TFastIniFile::findOrAddSection(std::string_view name) {
    TIniSection* section = FindSection(name);
    return section ? section : AddSection(name);
}

std::string TFastIniFile::ReadString(std::string_view section, std::string_view name, std::string_view def) const {
    const TIniSection* s = FindSection(section);
    return s ? s->ReadString(name, def) : std::string(def);
}

int32_t TFastIniFile::ReadInteger(std::string_view section, std::string_view name, int32_t def) const {
    const TIniSection* s = FindSection(section);
    return s ? s->ReadInteger(name, def) : def;
}

bool TFastIniFile::ReadBool(std::string_view section, std::string_view name, bool def) const {
    const TIniSection* s = FindSection(section);
    return s ? s->ReadBool(name, def) : def;
}

void TFastIniFile::WriteString(std::string_view section, std::string_view name, std::string_view value) {
    m_modified = true;
    findOrAddSection(section)->WriteString(name, value);
}

void TFastIniFile::WriteInteger(std::string_view section, std::string_view name, int32_t value) {
    m_modified = true;
    findOrAddSection(section)->WriteInteger(name, value);
}

void TFastIniFile::WriteBool(std::string_view section, std::string_view name, bool value) {
    m_modified = true;
    findOrAddSection(section)->WriteBool(name, value);
}

void TFastIniFile::LoadFormPos(std::string_view section, TWindowGeometry* window) const {
    if (window == nullptr)
        return;
    const TIniSection* s = FindSection(section);
    // Left serves as the sign that a geometry was stored: without it the window keeps all four of
    // its values.
    if (s == nullptr || s->FindParam("Left") == nullptr)
        return;
    // The window's present value is the default, so a missing entry changes nothing there.
    window->Left = s->ReadInteger("Left", window->Left);
    window->Top = s->ReadInteger("Top", window->Top);
    window->Width = s->ReadInteger("Width", window->Width);
    window->Height = s->ReadInteger("Height", window->Height);
}

void TFastIniFile::SaveFormPos(std::string_view section, const TWindowGeometry* window) {
    if (window == nullptr)
        return;
    m_modified = true;
    TIniSection* s = findOrAddSection(section);
    s->WriteInteger("Left", window->Left);
    s->WriteInteger("Top", window->Top);
    s->WriteInteger("Width", window->Width);
    s->WriteInteger("Height", window->Height);
}
