/*
 * Turns a serial into Code 128 modules and decides how many printer dots each module gets. The
 * functions share no state: one chooses the data to carry, one has libzint encode it and copies
 * out the bits, and one picks the module width from the module count.
 */
#include "labelprinter/LabelBarcode.h"

#include <zint.h>

#include <algorithm>
#include <memory>

std::string BarcodeDataFor(const QString& serial) {
    const bool digitsAndDashes = std::all_of(serial.cbegin(), serial.cend(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-');
    });
    // Once digitsAndDashes holds, a character other than a dash must be a digit. A serial of
    // dashes alone fails here and is carried unchanged instead of shrinking to nothing.
    const bool hasDigit = std::any_of(serial.cbegin(), serial.cend(), [](QChar c) { return c != QLatin1Char('-'); });
    if (!digitsAndDashes || !hasDigit) {
        return serial.toStdString();
    }
    std::string digits;
    for (QChar c : serial) {
        if (c != QLatin1Char('-')) {
            digits.push_back(static_cast<char>(c.unicode()));
        }
    }
    return digits;
}

namespace {

struct SymbolDeleter {
    void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};

// libzint keeps the modules of a row as bits, lowest bit first.
bool ModuleIsBar(const zint_symbol& symbol, int column) {
    // Column 10, for example, is bit 2 of byte 1 in row 0.
    return ((symbol.encoded_data[0][column / 8] >> (column % 8)) & 1) != 0;
}

} // namespace

TBarcodeRow EncodeCode128(const std::string& data) {
    TBarcodeRow row;
    if (data.empty()) {
        row.error = "no data";
        return row;
    }
    std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol) {
        row.error = "out of memory";
        return row;
    }
    symbol->symbology = BARCODE_CODE128;
    symbol->input_mode = UNICODE_MODE;
    const int result = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(data.data()),
                                       static_cast<int>(data.size()));
    // Results below ZINT_ERROR are warnings that still leave a symbol. More than one row is
    // refused because ModuleIsBar reads row 0 only.
    if (result >= ZINT_ERROR || symbol->rows != 1 || symbol->width <= 0) {
        row.error = symbol->errtxt;
        return row;
    }
    row.modules.reserve(static_cast<std::size_t>(symbol->width));
    for (int column = 0; column < symbol->width; ++column) {
        row.modules.push_back(ModuleIsBar(*symbol, column));
    }
    return row;
}

int FitModuleDots(int symbolModules, int availableDots, int dotsPerInch) {
    const int totalModules = symbolModules + 2 * QuietZoneModules;
    if (symbolModules <= 0 || availableDots <= 0) {
        return 0;
    }
    const int largest = std::max(1, dotsPerInch / 96);
    // At 300 dpi the search starts at 3 dots: 90 modules plus 20 quiet ones need 330, so with 223
    // available it settles on 2 (220).
    for (int dots = largest; dots >= 1; --dots) {
        if (totalModules * dots <= availableDots) {
            return dots;
        }
    }
    return 0;
}
