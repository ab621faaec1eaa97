#pragma once
// Font: the base of the glyph sources behind font atlases. A glyph source
// knows its letters -- rasterised on demand from a TrueType file
// (FontFreeType), described up front by a bitmap-font file (FontFNT) or cut
// from a character-map grid (FontCharMap) -- and makes the FontAtlas that
// labels draw from. It also holds which glyphs an atlas prepares in advance
// (the glyph collection) and measures kerning.
//
// Fonts are reference counted; a font lives inside the one atlas made from
// it (the atlas retains it). Main thread only.

#include "engine/core/Ref.h"

#include <memory>
#include <string>

namespace e2d {

class FontAtlas;

// Which glyphs an atlas prepares when it is made.
enum class GlyphCollection : int {
    DYNAMIC = 0, // none: glyphs are made when a text needs them
    NEHE = 1,    // the 95 printable ASCII characters
    ASCII = 2,   // printable ASCII and U+00A1-U+00FE
    CUSTOM = 3,  // the custom glyph text
};

class Font : public Ref {
public:
    // The atlas of this font: a new atlas whose only reference the caller
    // owns, or null when it cannot be made.
    virtual FontAtlas* createFontAtlas() = 0;
    // One kerning (pixels) per UTF-16 unit of `text`; `outNumLetters` is set
    // to the text's length. Null for an empty text.
    virtual std::unique_ptr<int[]> getHorizontalKerningForTextUTF16(const std::u16string& text,
                                                                    int& outNumLetters) const = 0;
    // UTF-8 text of the glyphs to prepare in advance: the custom text when
    // one is set, else the printable-ASCII set (NEHE) or the extended set
    // (ASCII); null otherwise.
    virtual const char* getCurrentGlyphCollection() const;
    // Line height in pixels; 0 unless the source knows it.
    virtual int getFontMaxHeight() const { return 0; }

    // Stores the collection. For NEHE and ASCII any custom text is dropped;
    // for the others a given text is copied (null drops it).
    void setCurrentGlyphCollection(GlyphCollection glyphs, const char* customGlyphs = nullptr);
    GlyphCollection getGlyphCollection() const { return _usedGlyphs; }

    // The two built-in sets, UTF-8: 95 printable ASCII characters (U+0021 to
    // U+007E, then the space), and the 283-byte extended set (U+0022, U+0021,
    // U+0023 to U+007E, U+00A1 to U+00FE, then the space).
    static const char* const kGlyphASCII;
    static const char* const kGlyphNEHE;

protected:
    Font() = default;

    GlyphCollection _usedGlyphs = GlyphCollection::ASCII;
    bool _hasCustomGlyphs = false;
    std::string _customGlyphs;
};

} // namespace e2d
