#pragma once

#include <optional>

// The label template: a 26 x 24 mm page, upright, no margins; boxes measured in millimetres from the page's
// top left corner. Text sizes and insets are in the template's own unit, the pixel at 96 per inch.
namespace LabelTemplate {

inline constexpr double PageWidthMm = 26.0;
inline constexpr double PageHeightMm = 24.0;

struct TBoxMm {
    double left;
    double top;
    double width;
    double height;
};

inline constexpr TBoxMm DateBox{1.0, 3.0, 5.0, 23.0};
inline constexpr TBoxMm ResBox{6.0, 3.0, 5.0, 13.0};
// The barcode's length runs down the page from `top`; `width` across holds the bars and their text.
inline constexpr TBoxMm BarcodeBox{15.0, 5.0, 11.9021, 17.9917};

inline constexpr double TextPixels = 16.0;        // "Arial" 12 pt
inline constexpr double BarcodeTextPixels = 12.0; // "Arial" 9 pt
inline constexpr double InsetAlongPixels = 2.0;   // at the ends of a turned text's line
inline constexpr double InsetAcrossPixels = 1.0;  // beside a turned text's line

// A text too long for its box is made smaller in steps of half a point, down to 5 pt, which the
// LabelWriter's 300 dpi still prints legibly (x-height about 11 dots); below that it is cut instead.
inline constexpr double SmallestTextPixels = 5.0 * 96.0 / 72.0;
inline constexpr double TextPixelsStep = 0.5 * 96.0 / 72.0;

} // namespace LabelTemplate

[[nodiscard]] double MmToDots(double mm, int dotsPerInch);
[[nodiscard]] double TemplatePixelsToDots(double pixels, int dotsPerInch);

// Where the bars go along the label's height, in whole printer dots. The first quiet zone starts at the
// first dot at or below the barcode box's top edge; the second quiet zone ends at or before the label's
// end (the smaller of 24 mm and the page the device really has).
struct TBarcodeSpan {
    int moduleDots = 0;
    int quietStartDot = 0; // first dot of the quiet zone before the stop end of the symbol
    int barsStartDot = 0;  // first dot of the symbol's last module (the stop pattern's end)
    int barsEndDot = 0;    // one past the symbol's first module (the start character)
};

[[nodiscard]] std::optional<TBarcodeSpan> PlaceBarcode(int symbolModules, int dotsPerInch, int pageHeightDots);
