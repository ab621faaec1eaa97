#pragma once
// FontDefinition: how a string is drawn with the system's fonts into a bitmap
// (Device::getTextureDataForText) and so into a texture
// (Texture2D::initWithString). A plain value type.

#include "engine/core/Color.h"
#include "engine/core/Geometry.h"

#include <cstdint>
#include <string>

namespace e2d {

struct FontDefinition {
    // Horizontal alignment values of `alignment`.
    static constexpr int kAlignLeft = 0;
    static constexpr int kAlignCenter = 1;
    static constexpr int kAlignRight = 2;
    // Vertical alignment values of `vertAlignment`.
    static constexpr int kVAlignTop = 0;
    static constexpr int kVAlignCenter = 1;
    static constexpr int kVAlignBottom = 2;

    // A font name ("DejaVu Sans") or a font file path, of which only the file
    // name without folders and extension is used to find the font.
    std::string fontName;
    int fontSize = 0; // points (pixels once the caller applied the content scale factor)
    int alignment = kAlignCenter;
    int vertAlignment = kVAlignTop;
    // The text box; 0 on a side means unbounded on that side.
    Size dimensions;
    Color3B fontFillColor{255, 255, 255};
    uint8_t fontAlpha = 255;

    // Carried for callers; the bitmap renderer draws no shadow.
    bool shadowEnabled = false;
    Size shadowOffset;
    float shadowBlur = 0.0f;
    float shadowOpacity = 0.0f;

    bool strokeEnabled = false;
    Color3B strokeColor{0, 0, 0};
    uint8_t strokeAlpha = 255;
    float strokeSize = 0.0f; // width of the outline, in the units of fontSize
};

} // namespace e2d
