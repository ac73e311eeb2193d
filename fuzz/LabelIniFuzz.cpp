// The label program's settings lookup over any file text and any section and key, from the text
// and from a file: whatever the bytes, it answers without reading or writing out of bounds.
#include "fuzz/FuzzSupport.h"
#include "labelprinter/IniLookup.h"

#include <array>

namespace {

// The input is "section NUL key NUL file text"; a missing piece is empty.
std::string_view Piece(std::string_view& rest) {
    const size_t nul = rest.find('\0');
    const std::string_view piece = rest.substr(0, nul);
    rest.remove_prefix(nul == std::string_view::npos ? rest.size() : nul + 1);
    return piece;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view rest = AsText(data, size);
    const std::string_view section = Piece(rest);
    const std::string_view key = Piece(rest);
    const std::string_view text = rest;

    const std::array<std::pair<std::string_view, std::string_view>, 4> lookups = {
        {{section, key}, {"DATA", "PROD"}, {"DATA", "RES"}, {"DATA", "SN"}}};
    for (const auto& [s, k] : lookups) {
        const auto value = FindIniValue(text, s, k);
        if (value)
            Require(value->size() <= text.size(), "a value comes from the text");
    }

    static const std::string path = ScratchPath("Etiqor.ini");
    WriteWholeFile(path, text);
    (void)ReadIniValue(path, section, key);
    return 0;
}
