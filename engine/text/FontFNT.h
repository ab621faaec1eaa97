#pragma once
// FontFNT: the glyph source of bitmap-font labels. Its configuration (a
// parsed .fnt file, shared through FNTConfigLoadFile's cache) describes
// every character up front, and its atlas has every letter and one page:
// the font's image, taken through the director's texture cache. An image
// offset (points) moves every letter within that image.
//
// Reference counted; a font lives inside its atlas. Main thread only.

#include "engine/core/Vec2.h"
#include "engine/text/BMFontConfiguration.h"
#include "engine/text/Font.h"

#include <string>

namespace e2d {

// The cached configuration of the file (keyed by the name as passed), or a
// new one parsed and cached; null when parsing fails.
BMFontConfiguration* FNTConfigLoadFile(const std::string& file);

class FontFNT : public Font {
public:
    // Autoreleased font of the file, its image loaded; null when the file
    // cannot be parsed or its image cannot be loaded. `imageOffset` is in
    // pixels.
    static FontFNT* create(const std::string& fntFilePath, const Vec2& imageOffset = Vec2::ZERO);
    // Releases every cached configuration and the cache (the director's
    // reset calls it); fonts keep the configuration they hold.
    static void purgeCachedData();

    // An atlas of every character with the image as page 0; null when the
    // file defines no character or no line height, or the image is gone.
    FontAtlas* createFontAtlas() override;
    // Kerning of each unit with the one after it (the last is 0); null for
    // an empty text.
    std::unique_ptr<int[]> getHorizontalKerningForTextUTF16(const std::u16string& text,
                                                            int& outNumLetters) const override;
    // Pixels; 0 when the pair has no kerning.
    int getHorizontalKerningForChars(char16_t firstChar, char16_t secondChar) const;

    BMFontConfiguration* getConfiguration() const { return _configuration; }

protected:
    FontFNT(BMFontConfiguration* configuration, const Vec2& imageOffset);
    ~FontFNT() override;

private:
    BMFontConfiguration* _configuration;
    // Points.
    Vec2 _imageOffset;
};

} // namespace e2d
