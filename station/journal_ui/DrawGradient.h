#pragma once

#include <cstdint>

class QPainter;
class QRect;

// A colour as the station's drawing helpers take it: red in the lowest byte, then green, then blue.
[[nodiscard]] constexpr uint32_t RgbColour(uint8_t red, uint8_t green, uint8_t blue) {
    return static_cast<uint32_t>(red) | (static_cast<uint32_t>(green) << 8) | (static_cast<uint32_t>(blue) << 16);
}

// Fills rect with one horizontal line per pixel row, from colour downwards, each channel 3 darker
// than on the line above and never below 0: from white the 86th line on is black. The pen keeps the
// last colour; the brush is not touched.
void DrawGradient(QPainter& canvas, const QRect& rect, uint32_t colour);
