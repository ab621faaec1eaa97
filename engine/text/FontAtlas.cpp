/*
 * Packs glyphs of a FreeType font into 8-bit alpha pages, or two-byte AI88 pages when the font has
 * an outline, and keeps one letter definition per UTF-16 unit. prepareLetterDefinitions rasterises
 * each new unit into the CPU buffer _currentPageData, left to right in rows of _commonLineHeight,
 * and uploads only the rows it touched to the current page texture. When a row no longer fits, the
 * buffer is cleared and a fresh page is opened. Pages live in _atlasTextures by slot, each
 * retained once and released on replacement or in releaseTextures.
 */
#include "engine/text/FontAtlas.h"

#include "engine/core/EventDispatcher.h"
#include "engine/core/Log.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Director.h"
#include "engine/text/FontFreeType.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace e2d {

const char* const FontAtlas::CMD_PURGE_FONTATLAS = "__ge_PURGE_FONTATLAS";
const char* const FontAtlas::CMD_RESET_FONTATLAS = "__ge_RESET_FONTATLAS";

namespace {

constexpr int kPageWidth = FontAtlas::CacheTextureWidth;
constexpr int kPageHeight = FontAtlas::CacheTextureHeight;
constexpr int kPagePixels = kPageWidth * kPageHeight;

} // namespace

// The font is retained for the atlas's lifetime. Fonts other than FontFreeType get no page buffer
// here, and prepareLetterDefinitions refuses them.
FontAtlas::FontAtlas(Font& theFont) : _font(&theFont)
{
    _atlasTextures.max_load_factor(1.0f);
    _letterDefinitions.max_load_factor(1.0f);
    _font->retain();

    _fontFreeType = dynamic_cast<FontFreeType*>(_font);
    if (!_fontFreeType) {
        return; // the font adds its letters and page 0 itself
    }
    _commonLineHeight = static_cast<float>(_fontFreeType->getFontMaxHeight());
    _fontAscender = _fontFreeType->getFontAscender();
    if (_fontFreeType->isDistanceFieldEnabled()) {
        _letterPadding = 2.0f * FontFreeType::DistanceMapSpread;
    }
    _currentPageDataSize = kPagePixels;
    const float outline = _fontFreeType->getOutlineSize();
    if (outline > 0.0f) {
        _commonLineHeight += 2.0f * outline;
        // An outlined font needs two bytes per pixel, which makePage reads back as the AI88
        // format.
        _currentPageDataSize = kPagePixels * 2;
    }
    _currentPageData = std::make_unique<unsigned char[]>(static_cast<size_t>(_currentPageDataSize));

    if (Texture2D* page = makePage()) {
        addTexture(page, 0);
        page->release();
    }
}

// Releases the font first, then every page.
FontAtlas::~FontAtlas()
{
    _font->release();
    releaseTextures();
}

// Makes a texture from the whole current buffer. The caller owns its reference, which is why both
// callers release it after addTexture has retained it. Pages follow the filtering last chosen with
// setFiltering.
Texture2D* FontAtlas::makePage() const
{
    const bool outlined = _currentPageDataSize > kPagePixels;
    auto* texture = new Texture2D();
    if (!texture->initWithData(_currentPageData.get(), _currentPageDataSize,
                               outlined ? PixelFormat::AI88 : PixelFormat::A8, kPageWidth, kPageHeight,
                               Size(kPageWidth, kPageHeight))) {
        log("FontAtlas: cannot make a %d x %d glyph page", kPageWidth, kPageHeight);
        texture->release();
        return nullptr;
    }
    if (!_antialiasEnabled) {
        texture->setAliasTexParameters();
    }
    return texture;
}

void FontAtlas::addLetterDefinition(const FontLetterDefinition& letterDefinition)
{
    // A definition for an existing letter replaces the old one.
    _letterDefinitions[letterDefinition.letter] = letterDefinition;
}

// On a miss, only validDefinition in the output is touched, and it is set to false.
bool FontAtlas::getLetterDefinitionForChar(char16_t letterCharUTF16, FontLetterDefinition& letterDefinition) const
{
    const auto it = _letterDefinitions.find(letterCharUTF16);
    if (it == _letterDefinitions.end()) {
        letterDefinition.validDefinition = false;
        return false;
    }
    letterDefinition = it->second;
    return true;
}

// bytesPerPixel is 1 for A8 pages or 2 for AI88 pages, so with two bytes per pixel and startY 10,
// the upload starts 10 * kPageWidth * 2 bytes into the buffer.
void FontAtlas::uploadRows(int startY, int rows)
{
    // Never past the page's last row, however tall the line.
    rows = std::min(rows, kPageHeight - startY);
    Texture2D* page = getTexture(_currentPage);
    if (!page || rows <= 0) {
        return;
    }
    const int bytesPerPixel = _currentPageDataSize / kPagePixels;
    page->updateWithData(_currentPageData.get() + static_cast<size_t>(startY) * kPageWidth * bytesPerPixel, 0,
                         startY, kPageWidth, rows);
}

// Zeroing the buffer keeps the previous page's glyphs out of the new page, since only touched rows
// are uploaded later.
void FontAtlas::openNextPage()
{
    std::memset(_currentPageData.get(), 0, static_cast<size_t>(_currentPageDataSize));
    ++_currentPage;
    if (Texture2D* page = makePage()) {
        addTexture(page, _currentPage);
        page->release();
    }
}

// Returns false only for fonts that are not FreeType. Units already defined are skipped, so a
// repeated letter is rasterised once.
bool FontAtlas::prepareLetterDefinitions(const std::u16string& utf16String)
{
    if (!_fontFreeType) {
        return false;
    }
    const float scaleFactor = Director::getInstance()->getContentScaleFactor();
    const float offsetAdjust = _letterPadding / 2.0f;
    int startY = static_cast<int>(_currentPageOrigY);
    bool added = false;

    for (const char16_t unit : utf16String) {
        if (_letterDefinitions.find(unit) != _letterDefinitions.end()) {
            continue;
        }
        added = true;

        long bitmapWidth = 0;
        long bitmapHeight = 0;
        Rect rect;
        int xAdvance = 0;
        const unsigned char* bitmap = _fontFreeType->getGlyphBitmap(unit, bitmapWidth, bitmapHeight, rect, xAdvance);

        FontLetterDefinition definition;
        definition.letter = unit;
        definition.xAdvance = xAdvance;
        // A glyph wider than a page could never be placed, so it is treated like a letter without
        // an image.
        if (bitmap && rect.size.width + _letterPadding > kPageWidth) {
            log("FontAtlas: glyph U+%04X is %d pixels wide, more than a %d-pixel page; skipped",
                static_cast<unsigned>(unit), static_cast<int>(rect.size.width + _letterPadding), kPageWidth);
            bitmap = nullptr;
        }
        if (!bitmap) {
            // No glyph image (a space has only its advance): nothing to draw.
            definition.validDefinition = xAdvance != 0;
            // Letters without images still move the pen one column.
            _currentPageOrigX += 1;
            _letterDefinitions[unit] = definition;
            continue;
        }

        definition.validDefinition = true;
        definition.width = rect.size.width + _letterPadding;
        definition.height = rect.size.height + _letterPadding;
        definition.offsetX = rect.origin.x + offsetAdjust;
        definition.offsetY = static_cast<float>(_fontAscender) + rect.origin.y - offsetAdjust;

        // Wrapping happens before drawing, so a glyph never straddles the right edge.
        if (_currentPageOrigX + definition.width > kPageWidth) {
            // Next row; when no further row fits, the page is done.
            _currentPageOrigY += _commonLineHeight;
            _currentPageOrigX = 0;
            // The rest of the finished page is uploaded before its buffer is cleared. Later
            // uploads then start from row 0 of the new page.
            if (_currentPageOrigY + _commonLineHeight >= kPageHeight) {
                uploadRows(startY, kPageHeight - startY);
                startY = 0;
                _currentPageOrigY = 0;
                openNextPage();
            }
        }
        _fontFreeType->renderCharAt(_currentPageData.get(), static_cast<int>(_currentPageOrigX),
                                    static_cast<int>(_currentPageOrigY), bitmap, bitmapWidth, bitmapHeight);

        definition.U = _currentPageOrigX;
        definition.V = _currentPageOrigY;
        definition.textureID = _currentPage;
        // One empty column between glyphs.
        _currentPageOrigX += definition.width + 1;

        // Positions are packed in pixels but stored in points. With a scale factor of 2, a glyph
        // 20 pixels wide at U 40 is stored as width 10 at U 20.
        definition.width /= scaleFactor;
        definition.height /= scaleFactor;
        definition.U /= scaleFactor;
        definition.V /= scaleFactor;
        _letterDefinitions[unit] = definition;
    }

    if (added) {
        // Covers every row from startY through the current row. For example, startY 0, origin row
        // 40 and line height 20.5 give ceil(60.5) = 61 rows, which uploadRows clamps to the page.
        uploadRows(startY, static_cast<int>(std::ceil(_currentPageOrigY - static_cast<float>(startY) + _commonLineHeight)));
    }
    return true;
}

// Retaining before releasing keeps a texture alive when it is added again to its own slot. A null
// texture empties the slot.
void FontAtlas::addTexture(Texture2D* texture, int slot)
{
    if (texture) {
        texture->retain();
    }
    Texture2D*& entry = _atlasTextures[slot];
    if (entry) {
        entry->release();
    }
    entry = texture;
}

Texture2D* FontAtlas::getTexture(int slot) const
{
    const auto it = _atlasTextures.find(slot);
    return it == _atlasTextures.end() ? nullptr : it->second;
}

// Only FreeType atlases with more than one page send the two events, and both carry this atlas's
// address as their data.
void FontAtlas::purgeTexturesAtlas()
{
    if (_fontFreeType && _atlasTextures.size() > 1) {
        EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
        // The labels' answer to the first event may destroy this atlas: from
        // here on it is only a value to compare with.
        void* self = this;
        dispatcher->dispatchCustomEvent(CMD_PURGE_FONTATLAS, self);
        dispatcher->dispatchCustomEvent(CMD_RESET_FONTATLAS, self);
    }
}

void FontAtlas::releaseTextures()
{
    for (auto& page : _atlasTextures) {
        if (page.second) {
            page.second->release();
        }
    }
    _atlasTextures.clear();
}

void FontAtlas::setAntiAliasTexParameters()
{
    setFiltering(true);
}

void FontAtlas::setAliasTexParameters()
{
    setFiltering(false);
}

// The flag is kept so that pages made later by makePage get the same filtering.
void FontAtlas::setFiltering(bool antialias)
{
    _antialiasEnabled = antialias;
    for (auto& page : _atlasTextures) {
        if (page.second && antialias) {
            page.second->setAntiAliasTexParameters();
        } else if (page.second) {
            page.second->setAliasTexParameters();
        }
    }
}

} // namespace e2d
