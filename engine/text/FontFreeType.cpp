/*
 * Makes TrueType fonts on FreeType and renders their glyphs for FontAtlas. create checks the size,
 * builds the font (with a stroker when it is outlined), then calls createFontObject.
 * createFontObject reads the file's bytes into a cache shared by every font of that file name,
 * opens a face on those bytes and sets its size. The FreeType library is shared through a
 * shared_ptr, so each font keeps the library that made its face and stroker. getGlyphBitmap loads
 * a glyph, brings its coverage to one byte per pixel and, with an outline, blends glyph and border
 * into two-channel pixels. renderCharAt then copies the result into a 512 x 512 page buffer.
 */
#include "engine/text/FontFreeType.h"

#include "engine/core/Data.h"
#include "engine/core/Log.h"
#include "engine/core/StringUtils.h"
#include "engine/platform/FileUtils.h"
#include "engine/scene/Director.h"
#include "engine/text/DistanceTransform.h"
#include "engine/text/FontAtlas.h"
#include "engine/text/TTFConfig.h"

#include FT_BITMAP_H
#include FT_GLYPH_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace e2d {
namespace {

// The library the next font takes a share of; empty until one is needed and
// after shutdownFreeType. Each font keeps its own share, so a library lives
// until its last font goes.
std::shared_ptr<FT_LibraryRec_>& currentLibrary()
{
    static std::shared_ptr<FT_LibraryRec_> library;
    return library;
}

// The largest font file read (FreeType opens the face from its bytes in
// memory): the largest fonts, collections of CJK faces, are tens of
// megabytes.
constexpr size_t kMaxFontFileBytes = size_t(64) << 20;

// One font file's bytes and the number of fonts using them.
struct FontData {
    // FreeType faces read from these bytes. FT_New_Memory_Face does not copy its buffer, so the
    // bytes must stay until the last face made from them is done.
    Data bytes;
    // The number of fonts of this file name that hold the bytes. The destructor erases the entry
    // when the count falls to 0.
    int referenceCount = 0;
};

std::unordered_map<std::string, FontData>& fontDataCache()
{
    static std::unordered_map<std::string, FontData> cache = [] {
        std::unordered_map<std::string, FontData> map;
        map.max_load_factor(1.0f);
        return map;
    }();
    return cache;
}

// Load flags: render at once, never the auto-hinter; distance fields are
// rendered unhinted.
constexpr FT_Int32 kLoadFlags = FT_LOAD_RENDER | FT_LOAD_NO_AUTOHINT;
constexpr FT_Int32 kDistanceFieldLoadFlags = kLoadFlags | FT_LOAD_NO_HINTING;

// A stroked outline bigger than this a side is refused (a broken font or an
// absurd outline size would otherwise ask for any amount of memory).
constexpr long kMaxOutlineSide = 4096;

float contentScaleFactor()
{
    return Director::getInstance()->getContentScaleFactor();
}

// Copies `width` x `height` pixels of `bytesPerPixel` bytes into a page
// 512 pixels wide and high at (x, y), leaving out what falls outside it.
void copyIntoPage(unsigned char* page, int x, int y, const unsigned char* source, long width, long height,
                  int bytesPerPixel)
{
    if (!page || !source || x < 0 || y < 0) {
        return;
    }
    // Clipping example: a glyph 20 pixels wide placed at x 500 copies 12 columns. Rows are clipped
    // the same way against 512.
    const long columns = std::min(width, static_cast<long>(FontAtlas::CacheTextureWidth - x));
    const long rows = std::min(height, static_cast<long>(FontAtlas::CacheTextureHeight - y));
    if (columns <= 0 || rows <= 0) {
        return;
    }
    const size_t rowBytes = static_cast<size_t>(columns) * bytesPerPixel;
    for (long r = 0; r < rows; ++r) {
        // Source row r starts at r * width, so clipped columns are skipped in the source rather
        // than shifting the rows that follow.
        std::memcpy(page + (static_cast<size_t>(y + r) * FontAtlas::CacheTextureWidth + x) * bytesPerPixel,
                    source + static_cast<size_t>(r * width) * bytesPerPixel, rowBytes);
    }
}

} // namespace

FontFreeType* FontFreeType::create(const std::string& fontName, int fontSize, GlyphCollection glyphs,
                                   const char* customGlyphs, bool distanceFieldEnabled, int outline)
{
    // The outline is bounded by kMaxFontSize as well, which limits the stroker radius.
    if (!isFontSizeInRange(fontSize) || outline > kMaxFontSize) {
        log("FontFreeType: %s cannot be made at size %d with outline %d (sizes run %d to %d points)",
            fontName.c_str(), fontSize, outline, kMinFontSize, kMaxFontSize);
        return nullptr;
    }
    auto* font = new FontFreeType(distanceFieldEnabled, outline);
    // The constructor leaves the stroker null when FreeType cannot be set up. An outlined font
    // that cannot stroke is refused here instead of being drawn without its outline.
    if (outline > 0 && !font->_stroker) {
        log("FontFreeType: no stroker for the outline of %s", fontName.c_str());
        font->release();
        return nullptr;
    }
    // The collection is set before the face opens; createFontAtlas reads it back to rasterise a
    // fixed set of glyphs.
    font->setCurrentGlyphCollection(glyphs, customGlyphs);
    // On failure, release destroys the font. Its destructor gives back whatever createFontObject
    // reached, including the count in the font-data cache.
    if (!font->createFontObject(fontName, fontSize)) {
        font->release();
        return nullptr;
    }
    // The font is returned with its creation reference and is not autoreleased; createFontAtlas
    // gives that reference up once the atlas holds the font.
    return font;
}

void FontFreeType::shutdownFreeType()
{
    // Only the pointer used for the next font is dropped. Each font's own _library keeps its
    // library until that font is destroyed, and the next font made initialises a new library.
    currentLibrary().reset();
}

int FontFreeType::getCachedFontDataUseCount(const std::string& fontName)
{
    const auto it = fontDataCache().find(fontName);
    return it == fontDataCache().end() ? 0 : it->second.referenceCount;
}

FontFreeType::FontFreeType(bool distanceFieldEnabled, int outline) : _distanceFieldEnabled(distanceFieldEnabled)
{
    if (outline > 0) {
        // The outline in pixels: 2 points at scale 2 gives 4.
        _outlineSize = outline * contentScaleFactor();
        if (acquireLibrary() && FT_Stroker_New(_library.get(), &_stroker) == 0) {
            // The stroker radius is in 26.6 fixed point: 4 pixels times 64 gives 256.
            FT_Stroker_Set(_stroker, static_cast<FT_Fixed>(_outlineSize * 64), FT_STROKER_LINECAP_ROUND,
                           FT_STROKER_LINEJOIN_ROUND, 0);
        } else {
            _stroker = nullptr;
        }
    }
}

FontFreeType::~FontFreeType()
{
    if (_stroker) {
        FT_Stroker_Done(_stroker);
    }
    if (_fontRef) {
        FT_Done_Face(_fontRef);
    }
    if (_holdsFontData) {
        auto& cache = fontDataCache();
        const auto it = cache.find(_fontName);
        // This decrement pairs with the increment made in createFontObject whenever _holdsFontData
        // was set; the last font of a file erases its bytes.
        if (it != cache.end() && --it->second.referenceCount <= 0) {
            cache.erase(it);
        }
    }
    // _library goes after the face and stroker made with it.
}

bool FontFreeType::acquireLibrary()
{
    // A font that already has a library, taken in the constructor for its stroker, reuses it, so
    // the face and the stroker come from the same library.
    if (_library) {
        return true;
    }
    std::shared_ptr<FT_LibraryRec_>& library = currentLibrary();
    if (!library) {
        FT_Library made = nullptr;
        if (FT_Init_FreeType(&made) != 0) {
            log("FontFreeType: FreeType cannot be initialised");
            return false;
        }
        // The deleter shuts FreeType down when the last owner, this static or any font, lets go.
        library.reset(made, [](FT_Library done) { FT_Done_FreeType(done); });
    }
    _library = library;
    return true;
}

bool FontFreeType::createFontObject(const std::string& fontName, int fontSize)
{
    _fontName = fontName;

    auto& cache = fontDataCache();
    auto it = cache.find(fontName);
    if (it != cache.end()) {
        // Another font of the same file name already holds the bytes, so only the count goes up
        // and the file is not read again.
        ++it->second.referenceCount;
    } else {
        it = cache.emplace(fontName, FontData{}).first;
        it->second.referenceCount = 1;
        // The read is limited to kMaxFontFileBytes. If the read fails, a null entry stays cached
        // with this count and is erased when the count falls to 0.
        it->second.bytes = FileUtils::getInstance()->getDataFromFile(fontName, kMaxFontFileBytes);
    }
    // This is set before any failure below, so the destructor always gives this count back.
    _holdsFontData = true;
    const Data& bytes = it->second.bytes;
    if (bytes.isNull()) {
        log("FontFreeType: cannot read the font file %s", fontName.c_str());
        return false;
    }

    if (!acquireLibrary()) {
        return false;
    }
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(_library.get(), bytes.getBytes(), static_cast<FT_Long>(bytes.getSize()), 0, &face) != 0) {
        log("FontFreeType: %s is not a font FreeType can open", fontName.c_str());
        return false;
    }
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
        log("FontFreeType: %s has no Unicode character map", fontName.c_str());
        FT_Done_Face(face);
        return false;
    }
    // In range (create checked it), so the 26.6 size fits whatever the scale.
    const auto size = static_cast<FT_F26Dot6>(static_cast<double>(fontSize) * 64 * contentScaleFactor());
    // The size is in 26.6 units at 72 dpi, so one point is one pixel before the content scale. 24
    // points at scale 2 gives 24 * 64 * 2 = 3072, a 48-pixel em.
    if (FT_Set_Char_Size(face, size, size, 72, 72) != 0) {
        log("FontFreeType: %s cannot be set to size %d", fontName.c_str(), fontSize);
        FT_Done_Face(face);
        return false;
    }
    // Only a face that is fully set up is stored; each failure branch above closes its own face.
    _fontRef = face;
    return true;
}

FontAtlas* FontFreeType::createFontAtlas()
{
    auto* atlas = new FontAtlas(*this);
    // For a TrueType font the atlas constructor opens page 0. A missing page means that texture
    // could not be made.
    if (!atlas->getTexture(0)) {
        log("FontFreeType: no first atlas page for %s", _fontName.c_str());
        atlas->release();
        // The creation reference from create is given up on both paths. Here the atlas's release
        // has already dropped its hold on the font, so this release destroys the font.
        release();
        return nullptr;
    }
    // Fixed collections are rasterised up front; DYNAMIC atlases add glyphs as labels ask for them
    // through prepareLetterDefinitions.
    if (_usedGlyphs != GlyphCollection::DYNAMIC) {
        if (const char* glyphs = getCurrentGlyphCollection()) {
            std::u16string utf16;
            // Text that is not valid UTF-8 leaves the atlas without preloaded letters; it does not
            // fail.
            if (StringUtils::UTF8ToUTF16(glyphs, utf16)) {
                atlas->prepareLetterDefinitions(utf16);
            }
        }
    }
    // The atlas holds the font now.
    release();
    return atlas;
}

std::unique_ptr<int[]> FontFreeType::getHorizontalKerningForTextUTF16(const std::u16string& text,
                                                                      int& outNumLetters) const
{
    if (!_fontRef) {
        return nullptr;
    }
    outNumLetters = static_cast<int>(text.size());
    if (outNumLetters == 0) {
        return nullptr;
    }
    auto kernings = std::make_unique<int[]>(static_cast<size_t>(outNumLetters));
    // Without a kerning table the array stays all zeros.
    if (FT_HAS_KERNING(_fontRef)) {
        for (int i = 0; i + 1 < outNumLetters; ++i) {
            // Here a pair's kerning goes with its second unit: "AV" gives [0, kern(A,V)], and
            // entry 0 is always 0.
            kernings[i + 1] = getHorizontalKerningForChars(text[i], text[i + 1]);
        }
    }
    return kernings;
}

int FontFreeType::getHorizontalKerningForChars(char16_t firstChar, char16_t secondChar) const
{
    if (!_fontRef) {
        return 0;
    }
    const FT_UInt first = FT_Get_Char_Index(_fontRef, firstChar);
    const FT_UInt second = FT_Get_Char_Index(_fontRef, secondChar);
    // Index 0 means the font has no glyph for that unit, so such a pair gets no kerning.
    if (first == 0 || second == 0) {
        return 0;
    }
    FT_Vector kerning;
    if (FT_Get_Kerning(_fontRef, first, second, FT_KERNING_DEFAULT, &kerning) != 0) {
        return 0;
    }
    // Converts 26.6 units to whole pixels: -128 gives -2.
    return static_cast<int>(kerning.x >> 6);
}

int FontFreeType::getFontMaxHeight() const
{
    // The line height of the face at its set size, converted from 26.6 units to pixels.
    return _fontRef ? static_cast<int>(_fontRef->size->metrics.height >> 6) : 0;
}

int FontFreeType::getFontAscender() const
{
    // Converts from 26.6 units by division, which truncates toward zero.
    return _fontRef ? static_cast<int>(_fontRef->size->metrics.ascender / 64) : 0;
}

unsigned char* FontFreeType::coverageOf(const FT_Bitmap& bitmap)
{
    // An empty bitmap, as for a space, gives null: there are no pixels to place.
    if (!bitmap.buffer || bitmap.width == 0 || bitmap.rows == 0) {
        return nullptr;
    }
    if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.num_grays == 256 &&
        bitmap.pitch == static_cast<int>(bitmap.width)) {
        // The bitmap is already one full-range byte per pixel with unpadded rows, so it is used in
        // place without copying.
        return bitmap.buffer;
    }
    // Embedded bitmaps may be 1-, 2- or 4-bit, or padded: bring them to one
    // byte of full-range coverage a pixel, rows of exactly the width.
    FT_Bitmap converted;
    FT_Bitmap_Init(&converted);
    // Alignment 1 asks for unpadded rows. The result must keep the same size and have at least two
    // levels, so the scaling below never divides by zero.
    if (FT_Bitmap_Convert(_library.get(), &bitmap, &converted, 1) != 0 || converted.width != bitmap.width ||
        converted.rows != bitmap.rows || converted.num_grays < 2) {
        FT_Bitmap_Done(_library.get(), &converted);
        return nullptr;
    }
    // A 2-bit bitmap has 4 grays, so levels is 3 and a value of 2 becomes 2 * 255 / 3 = 170. A
    // 1-bit value of 1 becomes 255.
    const int levels = converted.num_grays - 1;
    _glyphBuffer.resize(static_cast<size_t>(converted.width) * converted.rows);
    for (unsigned r = 0; r < converted.rows; ++r) {
        const unsigned char* row = converted.buffer + static_cast<ptrdiff_t>(r) * converted.pitch;
        for (unsigned c = 0; c < converted.width; ++c) {
            _glyphBuffer[static_cast<size_t>(r) * converted.width + c] =
                static_cast<unsigned char>(std::min(255, row[c] * 255 / levels));
        }
    }
    FT_Bitmap_Done(_library.get(), &converted);
    // The pointer stays valid until the next call that writes _glyphBuffer.
    return _glyphBuffer.data();
}

unsigned char* FontFreeType::getGlyphBitmap(char16_t theChar, long& outWidth, long& outHeight, Rect& outRect,
                                            int& xAdvance)
{
    // Every failure clears the rect size and the advance; outWidth and outHeight keep whatever was
    // last written to them.
    auto fail = [&]() -> unsigned char* {
        outRect.size.width = 0;
        outRect.size.height = 0;
        xAdvance = 0;
        return nullptr;
    };
    if (!_fontRef) {
        return fail();
    }
    const FT_UInt glyphIndex = FT_Get_Char_Index(_fontRef, theChar);
    if (glyphIndex == 0) {
        return fail();
    }
    if (FT_Load_Glyph(_fontRef, glyphIndex, _distanceFieldEnabled ? kDistanceFieldLoadFlags : kLoadFlags) != 0) {
        return fail();
    }

    const FT_GlyphSlot slot = _fontRef->glyph;
    const FT_Glyph_Metrics& metrics = slot->metrics;
    outRect.origin.x = static_cast<float>(metrics.horiBearingX >> 6);
    // The upward bearing is negated so y runs downwards: a bearing of 12 pixels gives -12.
    outRect.origin.y = static_cast<float>(-(metrics.horiBearingY >> 6));
    outRect.size.width = static_cast<float>(metrics.width >> 6);
    outRect.size.height = static_cast<float>(metrics.height >> 6);
    // The advance and metrics are cut from 26.6 units to whole pixels.
    xAdvance = static_cast<int>(metrics.horiAdvance >> 6);
    outWidth = slot->bitmap.width;
    outHeight = slot->bitmap.rows;
    // This is null for an empty glyph or a failed conversion, while the rect and the advance stay
    // filled.
    unsigned char* glyph = coverageOf(slot->bitmap);

    if (_outlineSize <= 0.0f) {
        return glyph;
    }

    // The outline widens the glyph on both sides: an advance of 10 with a 4-pixel outline becomes
    // 18.
    xAdvance = static_cast<int>(xAdvance + 2 * _outlineSize);
    if (!glyph) {
        // Nothing to outline (a space): it keeps its widened advance.
        return nullptr;
    }
    // Loading the outline replaces the slot's bitmap: keep a copy.
    const long glyphWidth = outWidth;
    const long glyphHeight = outHeight;
    // coverageOf may already have written the pixels into _glyphBuffer. Otherwise they are still
    // in the slot and are copied out before the outline load overwrites them.
    if (glyph != _glyphBuffer.data()) {
        _glyphBuffer.assign(glyph, glyph + glyphWidth * glyphHeight);
    }
    FT_BBox box;
    const unsigned char* outline = getGlyphBitmapWithOutline(glyphIndex, box);
    if (!outline) {
        // A glyph with no vector outline, or one whose stroke is too large, fails and is not drawn
        // at all.
        return fail();
    }
    const long outlineWidth = (box.xMax - box.xMin) >> 6;
    const long outlineHeight = (box.yMax - box.yMin) >> 6;

    // Two channels: the outline in byte 0, the glyph in byte 1, each
    // centred in the larger of the two.
    const long blendWidth = std::max(outlineWidth, glyphWidth);
    const long blendHeight = std::max(outlineHeight, glyphHeight);
    // Example: a 10 x 12 glyph with an 18 x 20 outline gives an 18 x 20 blend, with the glyph at
    // (4, 4). Integer halving puts an odd leftover pixel at the right and bottom.
    _blendBuffer.assign(static_cast<size_t>(blendWidth * blendHeight * 2), 0);
    const long outlineX = (blendWidth - outlineWidth) / 2;
    const long outlineY = (blendHeight - outlineHeight) / 2;
    for (long r = 0; r < outlineHeight; ++r) {
        for (long c = 0; c < outlineWidth; ++c) {
            _blendBuffer[static_cast<size_t>(((outlineY + r) * blendWidth + outlineX + c) * 2)] =
                outline[r * outlineWidth + c];
        }
    }
    const long glyphX = (blendWidth - glyphWidth) / 2;
    const long glyphY = (blendHeight - glyphHeight) / 2;
    for (long r = 0; r < glyphHeight; ++r) {
        for (long c = 0; c < glyphWidth; ++c) {
            _blendBuffer[static_cast<size_t>(((glyphY + r) * blendWidth + glyphX + c) * 2 + 1)] =
                _glyphBuffer[static_cast<size_t>(r * glyphWidth + c)];
        }
    }
    // The rect takes the blended size; its origin keeps the bearing of the unstroked glyph.
    outRect.size.width = static_cast<float>(blendWidth);
    outRect.size.height = static_cast<float>(blendHeight);
    outWidth = blendWidth;
    outHeight = blendHeight;
    return _blendBuffer.data();
}

unsigned char* FontFreeType::getGlyphBitmapWithOutline(FT_UInt glyphIndex, FT_BBox& outBox)
{
    // NO_BITMAP skips embedded bitmaps and loads the vector outline the stroker needs; this load
    // replaces the slot's bitmap.
    if (!_stroker || FT_Load_Glyph(_fontRef, glyphIndex, FT_LOAD_NO_BITMAP) != 0 ||
        _fontRef->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
        return nullptr;
    }
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(_fontRef->glyph, &glyph) != 0) {
        return nullptr;
    }
    // The border outside the glyph; the unstroked glyph is replaced.
    FT_Glyph_StrokeBorder(&glyph, _stroker, 0, 1);
    if (glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
        FT_Done_Glyph(glyph);
        return nullptr;
    }
    FT_Outline* outline = &reinterpret_cast<FT_OutlineGlyph>(glyph)->outline;
    // The grid-fitted box has its corners on whole pixels, so the shifts by 6 lose nothing.
    FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_GRIDFIT, &outBox);
    const long width = (outBox.xMax - outBox.xMin) >> 6;
    const long rows = (outBox.yMax - outBox.yMin) >> 6;
    if (width < 0 || rows < 0 || width > kMaxOutlineSide || rows > kMaxOutlineSide) {
        log("FontFreeType: outline of glyph %u of %s is %ld x %ld pixels; not drawn", glyphIndex, _fontName.c_str(),
            width, rows);
        FT_Done_Glyph(glyph);
        return nullptr;
    }
    // The one extra byte keeps data() non-null even for an empty box, so a zero-size outline still
    // returns a buffer and the blend copies nothing from it.
    _outlineBuffer.assign(static_cast<size_t>(width * rows) + 1, 0);
    if (width > 0 && rows > 0) {
        FT_Bitmap bitmap;
        FT_Bitmap_Init(&bitmap);
        bitmap.buffer = _outlineBuffer.data();
        bitmap.width = static_cast<unsigned>(width);
        bitmap.rows = static_cast<unsigned>(rows);
        bitmap.pitch = static_cast<int>(width);
        bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
        bitmap.num_grays = 256;
        // Moves the box's lower-left corner to the bitmap origin so the whole border lands inside
        // the bitmap.
        FT_Outline_Translate(outline, -outBox.xMin, -outBox.yMin);
        FT_Outline_Get_Bitmap(_library.get(), outline, &bitmap);
    }
    FT_Done_Glyph(glyph);
    return _outlineBuffer.data();
}

void FontFreeType::renderCharAt(unsigned char* dest, int posX, int posY, const unsigned char* bitmap,
                                long bitmapWidth, long bitmapHeight) const
{
    if (_distanceFieldEnabled) {
        // The distance map is DistanceMapSpread pixels wider on each side, as the size passed to
        // the copy shows.
        const std::unique_ptr<unsigned char[]> map = makeDistanceMap(bitmap, bitmapWidth, bitmapHeight);
        copyIntoPage(dest, posX, posY, map.get(), bitmapWidth + 2 * DistanceMapSpread,
                     bitmapHeight + 2 * DistanceMapSpread, 1);
    } else if (_outlineSize > 0.0f) {
        // Two bytes per pixel: the outline and the glyph channels built by getGlyphBitmap.
        copyIntoPage(dest, posX, posY, bitmap, bitmapWidth, bitmapHeight, 2);
    } else {
        copyIntoPage(dest, posX, posY, bitmap, bitmapWidth, bitmapHeight, 1);
    }
}

} // namespace e2d
