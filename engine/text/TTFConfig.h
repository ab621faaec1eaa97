#pragma once
// TTFConfig: the value that selects a TrueType font for a label and keys its
// atlas in FontAtlasCache: the font file, the size in points, the glyphs to
// prepare in advance, distance fields and the outline. Copied whole.

#include "engine/text/Font.h"

#include <string>

namespace e2d {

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
