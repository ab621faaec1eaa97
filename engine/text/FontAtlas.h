#pragma once
// FontAtlas: the shared glyph store of one font at one size -- a table of
// letter definitions keyed by UTF-16 code unit and the texture pages that
// hold the glyph images. Labels draw their letters as quads cut from the
// pages.
//
// A TrueType atlas fills 512 x 512 pages on demand: A8 pages (glyph
// coverage), or AI88 pages when the font has an outline (byte 0 the outline,
// byte 1 the glyph). Glyphs go in rows one line height apart with a 1-pixel
// gap after each; a page that fills up is uploaded and the next one opened.
// The CPU copy of the page being filled stays with the atlas. Bitmap-font
// and character-map atlases get every letter and their one page from their
// font when it makes them.
//
// Atlases are reference counted and shared through FontAtlasCache; the atlas
// retains its font and every page. Main thread only (it makes GL textures).

#include "engine/core/Ref.h"

#include <sys/types.h>

#include <memory>
#include <string>
#include <unordered_map>

namespace e2d {

class Font;
class FontFreeType;
class Texture2D;

// Where one letter lies in its page and how it is placed on the line.
struct FontLetterDefinition {
    char16_t letter = 0;
    // Top-left corner of the glyph in its page, points.
    float U = 0.0f;
    float V = 0.0f;
    // Size of the glyph rectangle, points.
    float width = 0.0f;
    float height = 0.0f;
    // Placement of the rectangle relative to the pen, pixels (y downwards
    // from the line's top).
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    // Page index.
    int textureID = 0;
    // The letter can be drawn.
    bool validDefinition = false;
    // Pen advance after the letter, pixels.
    int xAdvance = 0;
};

class FontAtlas : public Ref {
public:
    // The custom events by which an atlas asks the labels using it to drop
    // it and rebuild; each carries the atlas as user data.
    static const char* const CMD_PURGE_FONTATLAS;
    static const char* const CMD_RESET_FONTATLAS;

    // Side of a TrueType page, pixels.
    static constexpr int CacheTextureWidth = 512;
    static constexpr int CacheTextureHeight = 512;

    // Retains the font. For a TrueType font also opens page 0 (empty) with
    // the font's line height (widened by twice the outline) and ascender.
    explicit FontAtlas(Font& theFont);
    // Releases the font and every page.
    ~FontAtlas() override;

    // Stores a definition under its letter, replacing an older one.
    void addLetterDefinition(const FontLetterDefinition& letterDefinition);
    // True and a copy of the letter's definition when the atlas has one
    // (valid or not); otherwise false with only the out definition's valid
    // flag cleared.
    bool getLetterDefinitionForChar(char16_t letterCharUTF16, FontLetterDefinition& letterDefinition) const;

    // Rasterises every unit of the text that has no definition yet into the
    // pages and uploads the rows that changed. False for fonts other than
    // TrueType, which have all their letters already.
    bool prepareLetterDefinitions(const std::u16string& utf16String);

    // Retains `texture` and stores it as page `slot`, releasing a different
    // texture that held the slot.
    void addTexture(Texture2D* texture, int slot);
    // The page's texture; null for a page the atlas does not have.
    Texture2D* getTexture(int slot) const;
    // Every page by index (each retained once by the atlas).
    const std::unordered_map<ssize_t, Texture2D*>& getTextures() const { return _atlasTextures; }

    // Pixels.
    float getCommonLineHeight() const { return _commonLineHeight; }
    void setCommonLineHeight(float newHeight) { _commonLineHeight = newHeight; }

    Font* getFont() const { return _font; }

    // A TrueType atlas with more than one page sends CMD_PURGE_FONTATLAS and
    // then CMD_RESET_FONTATLAS through the director's event dispatcher: its
    // labels give it back and rebuild from a fresh atlas. The atlas may be
    // gone when this returns. Other atlases: nothing.
    void purgeTexturesAtlas();
    // Releases every page and empties the page table.
    void releaseTextures();

    // Filtering of the pages made from now on (and of the pages already
    // made): linear (the default) or nearest.
    void setAntiAliasTexParameters();
    void setAliasTexParameters();

private:
    // A new page texture of the current page's pixels (the caller owns the
    // reference); null when the texture cannot be made.
    Texture2D* makePage() const;
    // Uploads `rows` rows of the current page from row `startY`.
    void uploadRows(int startY, int rows);
    // Opens the next page: the buffer is zeroed and a new texture stored.
    void openNextPage();
    // Sets the filtering of new pages and of every page made.
    void setFiltering(bool antialias);

    std::unordered_map<ssize_t, Texture2D*> _atlasTextures;
    std::unordered_map<char16_t, FontLetterDefinition> _letterDefinitions;
    float _commonLineHeight = 0.0f;
    Font* _font = nullptr;
    // The font when it is TrueType: the atlas fills its pages from it.
    FontFreeType* _fontFreeType = nullptr;

    int _currentPage = 0;
    std::unique_ptr<unsigned char[]> _currentPageData;
    int _currentPageDataSize = 0;
    float _currentPageOrigX = 0.0f;
    float _currentPageOrigY = 0.0f;
    float _letterPadding = 0.0f;
    int _fontAscender = 0;
    bool _antialiasEnabled = true;
};

} // namespace e2d
