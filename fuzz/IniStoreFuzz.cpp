// The settings store over any file: loading never fails, and what it saves loads back as the same
// sections, keys and values in the same order, and saves to the same bytes again.
#include "fuzz/FuzzSupport.h"
#include "settings/Fastini.h"

#include <utility>
#include <vector>

namespace {

struct TSnapshot {
    std::vector<std::string> sections;
    std::vector<std::pair<std::string, std::string>> entries; // the section's index joined to each key
    bool operator==(const TSnapshot&) const = default;
};

TSnapshot Snapshot(const TFastIniFile& ini) {
    TSnapshot s;
    for (int i = 0; i < ini.Count(); ++i) {
        const TIniSection* section = ini.GetSection(i);
        s.sections.push_back(section->Name());
        for (int k = 0; k < section->Count(); ++k) {
            const TIniParam* param = section->GetParam(k);
            s.entries.emplace_back(std::to_string(i) + ":" + param->Name(), param->Value());
        }
    }
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = ScratchPath("Tervix.ini");
    WriteWholeFile(path, AsText(data, size));

    TSnapshot first;
    std::string firstText;
    {
        TFastIniFile ini(path);
        Require(!ini.Modified(), "loading changes nothing");
        first = Snapshot(ini);
        firstText = ini.Text();
        // Readers never change the store.
        (void)ini.ReadInteger("SETUP", "ComPort", 1);
        (void)ini.ReadBool("SETUP", "AutoPrint", false);
        (void)ini.ReadString("", "", "");
        Require(Snapshot(ini) == first, "reading leaves the store as it was");
        Require(ini.Save(), "the store saves");
    }
    TFastIniFile again(path);
    Require(Snapshot(again) == first, "a saved store loads back the same");
    Require(again.Text() == firstText, "a saved store saves the same bytes again");
    return 0;
}
