#pragma once
// FontCharMap: the glyph source of character-map labels. A character map is
// an image cut into a grid of equal cells holding consecutive character
// codes from a first character, left to right and top to bottom; every
// cell becomes a letter of the atlas and the image its only page, so a
// label can show the map with all of its layout.
//
// Reference counted; a font lives inside its atlas. Main thread only.

#include "engine/text/Font.h"

#include <string>

namespace e2d {

class Texture2D;

class FontCharMap : public Font {
public:
    // From a property list ("textureFilename" relative to the list's folder,
    // "itemWidth" and "itemHeight" in pixels, "firstChar"); the item size is
    // divided by the content scale factor. Autoreleased; null when the image
    // does not load or an item side is not positive.
    static FontCharMap* create(const std::string& plistFile);
    // From an image file through the texture cache; item sizes in points.
    // Null when the image does not load or an item side is not positive.
    static FontCharMap* create(const std::string& charMapFile, int itemWidth, int itemHeight, int startCharMap);
    // From a texture (retained by the font and its atlas). Null for no
    // texture or an item side that is not positive.
    static FontCharMap* create(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap);

    // One letter per cell, the texture as page 0.
    FontAtlas* createFontAtlas() override;
    // Zeros: a character map has no kerning. Null for an empty text.
    std::unique_ptr<int[]> getHorizontalKerningForTextUTF16(const std::u16string& text,
                                                            int& outNumLetters) const override;

    Texture2D* getTexture() const { return _texture; }
    int getItemWidth() const { return _itemWidth; }
    int getItemHeight() const { return _itemHeight; }
    int getStartCharMap() const { return _mapStartChar; }

protected:
    FontCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap);
    ~FontCharMap() override;

private:
    Texture2D* _texture;
    int _mapStartChar;
    int _itemWidth;
    int _itemHeight;
};

} // namespace e2d
