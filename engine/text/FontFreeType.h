#pragma once
// FontFreeType: the glyph source of TrueType labels. It opens a font file
// with FreeType, renders single glyphs as 8-bit coverage bitmaps -- plain,
// with a stroked outline blended into a second channel, or as distance
// fields -- measures kerning, and writes glyphs into a font atlas's page.
//
// Font file bytes are read once and shared by every font of the same file
// (a use-counted cache); the FreeType library is made by the first font that
// needs it. shutdownFreeType lets the library go: fonts still alive keep the
// one they were made with until they die, and the next font makes a new one.
//
// A font lives inside the one atlas made from it (createFontAtlas hands the
// font's creation reference to the atlas). Main thread only.

#include "engine/core/Geometry.h"
#include "engine/text/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_STROKER_H

#include <memory>
#include <string>
#include <vector>

namespace e2d {

class FontFreeType : public Font {
public:
    // Spread of a distance-field glyph, pixels on each side.
    static constexpr int DistanceMapSpread = 3;

    // A font of the file at `fontSize` points, its glyph collection set,
    // distance fields or an outline of `outline` points (> 0) as asked. The
    // caller owns the creation reference (not autoreleased). Null (with a
    // log line) when the size or outline lies outside kMinFontSize ...
    // kMaxFontSize (TTFConfig.h), the file is missing or empty, FreeType
    // cannot open it or select its Unicode map, the size cannot be set, or
    // no stroker can be made.
    static FontFreeType* create(const std::string& fontName, int fontSize, GlyphCollection glyphs,
                                const char* customGlyphs, bool distanceFieldEnabled = false, int outline = 0);
    // Lets the FreeType library go (the director's reset calls it); the next
    // font makes a new one. Nothing when there is none.
    static void shutdownFreeType();
    // Fonts alive that share the cached bytes of the file; 0 when the file
    // is not cached.
    static int getCachedFontDataUseCount(const std::string& fontName);

    // A new atlas of this font with the glyph collection prepared (unless
    // dynamic). The atlas takes over the font's creation reference: call it
    // once. Null (and the font released) when the first page cannot be made.
    FontAtlas* createFontAtlas() override;
    // Kerning of each unit with the one before it (element 0 is 0); zeros
    // when the face has no kerning data. Null without a face or for an empty
    // text.
    std::unique_ptr<int[]> getHorizontalKerningForTextUTF16(const std::u16string& text,
                                                            int& outNumLetters) const override;
    // The face's line height, pixels.
    int getFontMaxHeight() const override;
    // The face's ascender, pixels.
    virtual int getFontAscender() const;

    // The glyph of `theChar`: its coverage bitmap (outWidth x outHeight, one
    // byte a pixel, or two with an outline: outline then glyph), its
    // rectangle (pixels; x the bearing, y the negative bearing measured down
    // from the baseline) and its advance (pixels; widened by twice the
    // outline). The bitmap belongs to the font and stays valid until the
    // next glyph is asked for. Null for a glyph with nothing to draw (a
    // space keeps its advance); null with a zero rectangle and advance when
    // the face has no such glyph or it cannot be rendered.
    unsigned char* getGlyphBitmap(char16_t theChar, long& outWidth, long& outHeight, Rect& outRect, int& xAdvance);
    // Kerning of the pair in pixels; 0 when either glyph is missing.
    int getHorizontalKerningForChars(char16_t firstChar, char16_t secondChar) const;

    // Copies a bitmap from getGlyphBitmap into a 512-pixel-wide page at
    // (posX, posY): as a distance field ((w + 6) x (h + 6) bytes), as two
    // channels with an outline, else as one. What falls outside the page is
    // not written.
    void renderCharAt(unsigned char* dest, int posX, int posY, const unsigned char* bitmap, long bitmapWidth,
                      long bitmapHeight) const;

    bool isDistanceFieldEnabled() const { return _distanceFieldEnabled; }
    // Pixels (the outline in points times the content scale factor).
    float getOutlineSize() const { return _outlineSize; }

protected:
    FontFreeType(bool distanceFieldEnabled, int outline);
    // Frees the stroker and the face and gives the file's cached bytes back.
    ~FontFreeType() override;

    // Opens the face from the file's cached bytes and sizes it.
    bool createFontObject(const std::string& fontName, int fontSize);
    // The glyph's outline stroked outwards, rendered anti-aliased; `outBox`
    // gets its grid-fitted box (26.6). Belongs to the font like the glyph
    // bitmap. Null when the glyph has no outline or stroking fails.
    unsigned char* getGlyphBitmapWithOutline(FT_UInt glyphIndex, FT_BBox& outBox);

private:
    // The slot's bitmap as 8-bit coverage rows of exactly its width: the
    // slot's own buffer when it already is, else a converted copy. Null
    // when it is empty or cannot be converted.
    unsigned char* coverageOf(const FT_Bitmap& bitmap);
    // Takes a share of the current FreeType library (made when there is
    // none); false when FreeType cannot be initialised.
    bool acquireLibrary();

    std::shared_ptr<FT_LibraryRec_> _library;
    FT_Face _fontRef = nullptr;
    FT_Stroker _stroker = nullptr;
    std::string _fontName;
    // The font counts among the users of the file's cached bytes.
    bool _holdsFontData = false;
    bool _distanceFieldEnabled = false;
    float _outlineSize = 0.0f;

    // Scratch buffers behind the bitmaps handed out.
    std::vector<unsigned char> _glyphBuffer;
    std::vector<unsigned char> _outlineBuffer;
    std::vector<unsigned char> _blendBuffer;
};

} // namespace e2d
