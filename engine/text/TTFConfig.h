#pragma once
// TTFConfig: the value that selects a TrueType font for a label and keys its
// atlas in FontAtlasCache: the font file, the size in points, the glyphs to
// prepare in advance, distance fields and the outline. Copied whole.

#include "engine/text/Font.h"

#include <string>

namespace e2d {

// The TrueType point sizes (and outline sizes) fonts are made at. A glyph
// of the largest is already twice an atlas page (512 pixels) high, and its
// FreeType size, size x 64 x the content scale factor in 26.6 fixed point,
// stays far inside an int.
constexpr int kMinFontSize = 1;
constexpr int kMaxFontSize = 1024;

// Whether `size` (points, as callers pass it) is a size fonts are made at
// once truncated to an int; NaN is not.
inline bool isFontSizeInRange(double size)
{
    return size >= kMinFontSize && size < kMaxFontSize + 1.0;
}

// `size` truncated to an int point size held to [0, kMaxFontSize]; NaN and
// negative sizes give 0, which nothing draws.
inline int clampFontSize(double size)
{
    if (!(size > 0)) {
        return 0;
    }
    return size >= kMaxFontSize ? kMaxFontSize : static_cast<int>(size);
}

struct TTFConfig {
    std::string fontFilePath;
    // Points.
    int fontSize = 12;
    GlyphCollection glyphs = GlyphCollection::DYNAMIC;
    // UTF-8 glyphs of the CUSTOM collection; not owned.
    const char* customGlyphs = nullptr;
    bool distanceFieldEnabled = false;
    // Points; 0 for none.
    int outlineSize = 0;

    TTFConfig(const std::string& filePath = "", int size = 12, GlyphCollection glyphCollection = GlyphCollection::DYNAMIC,
              const char* customGlyphCollection = nullptr, bool useDistanceField = false, int outline = 0)
        : fontFilePath(filePath),
          fontSize(size),
          glyphs(glyphCollection),
          customGlyphs(customGlyphCollection),
          distanceFieldEnabled(useDistanceField),
          outlineSize(outline)
    {
    }
};

} // namespace e2d
