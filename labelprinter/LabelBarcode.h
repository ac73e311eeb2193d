#pragma once

#include <QString>

#include <string>
#include <vector>

// Code 128 needs a clear zone of ten modules before and after the bars for a scanner to find them.
inline constexpr int QuietZoneModules = 10;

// What the bars of a serial carry. A serial made of decimal digits and dashes (the station's YY-NNNNN)
// is carried as its digits alone, so that code set C packs them in pairs and the symbol fits the label;
// any other text is carried as it stands. The human-readable line always shows the serial as given.
[[nodiscard]] std::string BarcodeDataFor(const QString& serial);

// One Code 128 symbol as a row of modules, true for a bar module, start character first.
struct TBarcodeRow {
    std::vector<bool> modules;
    std::string error; // the encoder's reason when `modules` is empty
};

// Encodes `data` (UTF-8, characters of ISO 8859-1 only) with automatic code sets.
[[nodiscard]] TBarcodeRow EncodeCode128(const std::string& data);

// The module width in whole printer dots: the largest one not above 1/96 inch for which the symbol of
// `symbolModules` with both quiet zones fits into `availableDots`. 0 when not even one dot per module fits.
[[nodiscard]] int FitModuleDots(int symbolModules, int availableDots, int dotsPerInch);
