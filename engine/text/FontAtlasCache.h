#pragma once
// FontAtlasCache: shares font atlases between labels. Every request for the
// same font file, size and options gets the same atlas, so glyphs are made
// and stored once. The map holds no reference of its own: an atlas's count
// is the number of holders that obtained it here (labels, scripts), and it
// leaves the map when the last of them gives it back through
// releaseFontAtlas -- never by a plain release.
//
// Static operations over one process-wide map; main thread only.

#include "engine/core/Vec2.h"
#include "engine/text/Font.h"
#include "engine/text/TTFConfig.h"

#include <string>
#include <unordered_map>

namespace e2d {

class FontAtlas;
class Texture2D;

class FontAtlasCache {
public:
    // Each getter answers the cached atlas of its key with one more
    // reference for the caller, or makes, caches and answers a new one whose
    // creation reference is the caller's. Null, with nothing cached, when
    // the font or its atlas cannot be made.

    // TrueType. Distance fields (not with an outline) are rendered at 50
    // points' worth of pixels whatever the size; the glyph collection is not
    // part of the key.
    static FontAtlas* getFontAtlasTTF(const TTFConfig& config);
    // Bitmap font; the image offset (pixels) is not part of the key.
    static FontAtlas* getFontAtlasFNT(const std::string& fontFileName, const Vec2& imageOffset = Vec2::ZERO);
    // Character map from a property list.
    static FontAtlas* getFontAtlasCharMap(const std::string& plistFile);
    // Character map from a texture (keyed by its GL name) or an image file;
    // item sizes in points.
    static FontAtlas* getFontAtlasCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap);
    static FontAtlas* getFontAtlasCharMap(const std::string& charMapFile, int itemWidth, int itemHeight,
                                          int startCharMap);

    // Gives one reference back: true when the atlas is cached (it leaves the
    // map when this was its last reference); false, and nothing released,
    // for null or an atlas the cache does not hold.
    static bool releaseFontAtlas(FontAtlas* atlas);

    // Asks every cached atlas to purge its pages (only TrueType atlases with
    // more than one page react: their labels rebuild from fresh atlases).
    static void purgeCachedData();

    // The key: the file name, the glyph tag ("_DYNAMIC_", "_NEHE_",
    // "_ASCII_", "_CUSTOM_"), "df" with distance fields, then the size.
    static std::string generateFontName(const std::string& fontFileName, int size, GlyphCollection theGlyphs,
                                        bool useDistanceField);

    // Number of cached atlases.
    static size_t getCachedAtlasCount();

private:
    // The atlas cached under `key` with one more reference; else the atlas
    // of the font `makeFont` answers (null: none), cached under `key`.
    template <typename MakeFont>
    static FontAtlas* findOrMake(const std::string& key, MakeFont makeFont);

    static std::unordered_map<std::string, FontAtlas*>& atlasMap();
};

} // namespace e2d
