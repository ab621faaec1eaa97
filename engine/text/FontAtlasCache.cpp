/*
 * Shares font atlases through one process-wide map from a key string to an atlas. Each getter
 * builds its key with generateFontName, plus any extra options, and hands it to findOrMake.
 * findOrMake either adds a reference to the cached atlas, or runs a lambda that makes the font and
 * then asks that font for its atlas. The map keeps no reference of its own, so releaseFontAtlas
 * decides when an entry leaves. purgeCachedData walks a snapshot of the map because purging can
 * shrink it.
 */
#include "engine/text/FontAtlasCache.h"

#include "engine/core/StringUtils.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Director.h"
#include "engine/text/FontAtlas.h"
#include "engine/text/FontCharMap.h"
#include "engine/text/FontFNT.h"
#include "engine/text/FontFreeType.h"

#include <vector>

namespace e2d {
namespace {

// Distance-field atlases are rendered at this many points' worth of pixels.
constexpr float kDistanceFieldFontSize = 50.0f;

} // namespace

std::unordered_map<std::string, FontAtlas*>& FontAtlasCache::atlasMap()
{
    // The map is built on the first call, and a load factor of 1 keeps at least as many buckets as
    // entries.
    static std::unordered_map<std::string, FontAtlas*> map = [] {
        std::unordered_map<std::string, FontAtlas*> atlases;
        atlases.max_load_factor(1.0f);
        return atlases;
    }();
    return map;
}

std::string FontAtlasCache::generateFontName(const std::string& fontFileName, int size, GlyphCollection theGlyphs,
                                             bool useDistanceField)
{
    std::string name = fontFileName;
    switch (theGlyphs) {
    case GlyphCollection::DYNAMIC:
        name += "_DYNAMIC_";
        break;
    case GlyphCollection::NEHE:
        name += "_NEHE_";
        break;
    case GlyphCollection::ASCII:
        name += "_ASCII_";
        break;
    case GlyphCollection::CUSTOM:
        name += "_CUSTOM_";
        break;
    default:
        break;
    }
    if (useDistanceField) {
        name += "df";
    }
    // For example, "a.ttf" at size 24 with DYNAMIC and no distance field gives "a.ttf_DYNAMIC_24";
    // with a distance field at size 25 it gives "a.ttf_DYNAMIC_df25".
    return name + std::to_string(size);
}

size_t FontAtlasCache::getCachedAtlasCount()
{
    return atlasMap().size();
}

template <typename MakeFont>
FontAtlas* FontAtlasCache::findOrMake(const std::string& key, MakeFont makeFont)
{
    auto& map = atlasMap();
    const auto it = map.find(key);
    if (it != map.end()) {
        // A hit hands out one more reference, and the caller gives it back through
        // releaseFontAtlas.
        it->second->retain();
        return it->second;
    }
    Font* font = makeFont();
    // When no font or no atlas can be made, nothing is cached, so the next request with the same
    // key tries again.
    FontAtlas* atlas = font ? font->createFontAtlas() : nullptr;
    if (atlas) {
        map[key] = atlas; // the creation reference is the caller's
    }
    return atlas;
}

FontAtlas* FontAtlasCache::getFontAtlasTTF(const TTFConfig& config)
{
    // An outline turns distance fields off, so an outlined font is rendered as ordinary coverage.
    const bool useDistanceField = config.distanceFieldEnabled && config.outlineSize <= 0;
    int fontSize = config.fontSize;
    if (useDistanceField) {
        // At content scale 2 this gives 50 / 2 = 25, so every distance-field request for this file
        // shares one atlas whatever size was asked for. The cast truncates, so scale 3 gives 16.
        fontSize = static_cast<int>(kDistanceFieldFontSize / Director::getInstance()->getContentScaleFactor());
    }
    // For example, "a.ttf" at size 24 with outline 2 gives "a.ttf_DYNAMIC_24_outline_2". The tag
    // is always DYNAMIC, so configurations that differ only in their glyph collection share one
    // atlas.
    const std::string key = generateFontName(config.fontFilePath, fontSize, GlyphCollection::DYNAMIC,
                                             useDistanceField) +
                            "_outline_" + std::to_string(config.outlineSize);
    return findOrMake(key, [&] {
        return FontFreeType::create(config.fontFilePath, fontSize, config.glyphs, config.customGlyphs,
                                    useDistanceField, config.outlineSize);
    });
}

FontAtlas* FontAtlasCache::getFontAtlasFNT(const std::string& fontFileName, const Vec2& imageOffset)
{
    const std::string key = generateFontName(fontFileName, 0, GlyphCollection::CUSTOM, false);
    return findOrMake(key, [&] { return FontFNT::create(fontFileName, imageOffset); });
}

FontAtlas* FontAtlasCache::getFontAtlasCharMap(const std::string& plistFile)
{
    const std::string key = generateFontName(plistFile, 0, GlyphCollection::CUSTOM, false);
    return findOrMake(key, [&] { return FontCharMap::create(plistFile); });
}

FontAtlas* FontAtlasCache::getFontAtlasCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap)
{
    if (!texture) {
        return nullptr;
    }
    // The texture enters the key through its GL name together with the cell layout, so two
    // requests for the same texture and layout share one atlas.
    const std::string name = StringUtils::format("name:%u_%d_%d_%d", texture->getName(), itemWidth, itemHeight,
                                                 startCharMap);
    const std::string key = generateFontName(name, 0, GlyphCollection::CUSTOM, false);
    return findOrMake(key, [&] { return FontCharMap::create(texture, itemWidth, itemHeight, startCharMap); });
}

FontAtlas* FontAtlasCache::getFontAtlasCharMap(const std::string& charMapFile, int itemWidth, int itemHeight,
                                               int startCharMap)
{
    // The whole file name goes into the key: two long paths that share a
    // beginning are still two maps.
    const std::string name = "name:" + charMapFile + StringUtils::format("_%d_%d_%d", itemWidth, itemHeight,
                                                                         startCharMap);
    const std::string key = generateFontName(name, 0, GlyphCollection::CUSTOM, false);
    return findOrMake(key, [&] { return FontCharMap::create(charMapFile, itemWidth, itemHeight, startCharMap); });
}

bool FontAtlasCache::releaseFontAtlas(FontAtlas* atlas)
{
    if (!atlas) {
        return false;
    }
    auto& map = atlasMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (it->second == atlas) {
            // The entry is erased before the release: when this is the last reference, the release
            // destroys the atlas, and the map must not keep a pointer to it.
            if (atlas->getReferenceCount() == 1) {
                map.erase(it);
            }
            atlas->release();
            return true;
        }
    }
    return false;
}

void FontAtlasCache::purgeCachedData()
{
    // Labels answer a purge by giving their atlas back, which can take
    // entries out of the map (and atlases out of existence) during the walk:
    // walk a list taken first, and skip what has left the map since.
    std::vector<FontAtlas*> atlases;
    atlases.reserve(atlasMap().size());
    for (const auto& entry : atlasMap()) {
        atlases.push_back(entry.second);
    }
    for (FontAtlas* atlas : atlases) {
        bool cached = false;
        for (const auto& entry : atlasMap()) {
            // The map is searched again for each atlas. An atlas destroyed by an earlier purge in
            // this walk is no longer in the map, so its pointer is never used.
            cached = cached || entry.second == atlas;
        }
        if (cached) {
            atlas->purgeTexturesAtlas();
        }
    }
}

} // namespace e2d
