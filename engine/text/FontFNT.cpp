/*
 * Makes bitmap fonts from parsed .fnt configurations and turns them into atlases. Configurations
 * are cached by file name, and the cache retains each one once. Every font also retains the
 * configuration it uses, so purgeCachedData can drop the cache while fonts live on. create checks
 * that the font's image loads before making the font. createFontAtlas copies every definition into
 * the atlas, converting pixel rectangles to points, then adds the image as page 0.
 */
#include "engine/text/FontFNT.h"

#include "engine/core/Log.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Director.h"
#include "engine/text/FontAtlas.h"

#include <unordered_map>

namespace e2d {
namespace {

// File name as passed -> configuration (retained). Made on first use,
// deleted by FontFNT::purgeCachedData.
std::unique_ptr<std::unordered_map<std::string, BMFontConfiguration*>>& configurationCache()
{
    // The map is held through a unique_ptr so purgeCachedData can delete all of it, and the next
    // load makes a fresh one.
    static std::unique_ptr<std::unordered_map<std::string, BMFontConfiguration*>> cache;
    return cache;
}

} // namespace

BMFontConfiguration* FNTConfigLoadFile(const std::string& file)
{
    auto& cache = configurationCache();
    if (!cache) {
        cache = std::make_unique<std::unordered_map<std::string, BMFontConfiguration*>>();
    }
    const auto it = cache->find(file);
    if (it != cache->end()) {
        return it->second;
    }
    // A parse failure caches nothing, so the same file is parsed again on the next request.
    BMFontConfiguration* configuration = BMFontConfiguration::create(file);
    if (configuration) {
        // This is the cache's own reference, given back by purgeCachedData.
        configuration->retain();
        cache->emplace(file, configuration);
    }
    return configuration;
}

void FontFNT::purgeCachedData()
{
    auto& cache = configurationCache();
    if (!cache) {
        return;
    }
    for (auto& entry : *cache) {
        // Each entry was retained once when it was inserted, so one release per entry balances it.
        // A font still holding a configuration keeps it alive.
        entry.second->release();
    }
    cache.reset();
}

FontFNT* FontFNT::create(const std::string& fntFilePath, const Vec2& imageOffset)
{
    BMFontConfiguration* configuration = FNTConfigLoadFile(fntFilePath);
    if (!configuration) {
        return nullptr;
    }
    // The image is loaded here only so that a font whose image is missing is refused;
    // createFontAtlas takes it from the same cache later.
    if (!Director::getInstance()->getTextureCache()->addImage(configuration->getAtlasName())) {
        log("FontFNT: cannot load the image %s of %s", configuration->getAtlasName().c_str(), fntFilePath.c_str());
        return nullptr;
    }
    auto* font = new FontFNT(configuration, imageOffset);
    font->autorelease();
    return font;
}

FontFNT::FontFNT(BMFontConfiguration* configuration, const Vec2& imageOffset) : _configuration(configuration)
{
    _configuration->retain();
    const float scaleFactor = Director::getInstance()->getContentScaleFactor();
    // Converts pixels to points: an offset of (10, 4) at scale 2 becomes (5, 2).
    _imageOffset = Vec2(imageOffset.x / scaleFactor, imageOffset.y / scaleFactor);
}

FontFNT::~FontFNT()
{
    _configuration->release();
}

int FontFNT::getHorizontalKerningForChars(char16_t firstChar, char16_t secondChar) const
{
    return _configuration->getKerningAmount(firstChar, secondChar);
}

std::unique_ptr<int[]> FontFNT::getHorizontalKerningForTextUTF16(const std::u16string& text,
                                                                 int& outNumLetters) const
{
    outNumLetters = static_cast<int>(text.size());
    if (outNumLetters == 0) {
        return nullptr;
    }
    // A pair's kerning goes with its first letter.
    auto kernings = std::make_unique<int[]>(static_cast<size_t>(outNumLetters));
    // The loop stops one short because the last unit has no follower; it keeps the 0 that
    // make_unique gave it. "AV" gives [kern(A,V), 0].
    for (int i = 0; i + 1 < outNumLetters; ++i) {
        kernings[i] = getHorizontalKerningForChars(text[i], text[i + 1]);
    }
    return kernings;
}

FontAtlas* FontFNT::createFontAtlas()
{
    auto* atlas = new FontAtlas(*this);
    const std::set<uint32_t>* characterSet = _configuration->getCharacterSet();
    // These checks run before any letter is added. An atlas with no definitions or a zero line
    // height is released, and null is returned.
    if (_configuration->getFontDefs().empty() || !characterSet || characterSet->empty() ||
        _configuration->getCommonHeight() == 0) {
        log("FontFNT: %s defines no characters or no line height", _configuration->getAtlasName().c_str());
        atlas->release();
        return nullptr;
    }
    atlas->setCommonLineHeight(static_cast<float>(_configuration->getCommonHeight()));

    const float scaleFactor = Director::getInstance()->getContentScaleFactor();
    for (const BMFontDef& def : _configuration->getFontDefs()) {
        FontLetterDefinition letter;
        // Only the low 16 bits of a character id are kept, so an id above 0xFFFF becomes a 16-bit
        // unit.
        letter.letter = static_cast<char16_t>(def.charID & 0xFFFF);
        // The pixel origin is scaled to points, then the image offset is added: x = 64 at scale 2
        // with an offset of 5 gives 37.
        letter.U = def.rect.origin.x / scaleFactor + _imageOffset.x;
        letter.V = def.rect.origin.y / scaleFactor + _imageOffset.y;
        letter.width = def.rect.size.width / scaleFactor;
        letter.height = def.rect.size.height / scaleFactor;
        // Offsets and the advance are copied unscaled, in the file's pixels.
        letter.offsetX = def.xOffset;
        letter.offsetY = def.yOffset;
        letter.textureID = 0;
        letter.validDefinition = true;
        letter.xAdvance = def.xAdvance;
        atlas->addLetterDefinition(letter);
    }

    // The texture is looked up in the texture cache again, since the font keeps no pointer to it.
    // It can fail here if the cache no longer holds the image.
    Texture2D* texture = Director::getInstance()->getTextureCache()->addImage(_configuration->getAtlasName());
    if (!texture) {
        log("FontFNT: cannot load the image %s", _configuration->getAtlasName().c_str());
        atlas->release();
        return nullptr;
    }
    atlas->addTexture(texture, 0);
    return atlas;
}

} // namespace e2d
