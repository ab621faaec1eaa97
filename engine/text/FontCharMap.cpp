/*
 * Builds character-map fonts from a property list, an image file or a texture, and turns them into
 * atlases of grid cells. Each path narrows into the texture overload. The property-list path reads
 * the image name and cell size, converts pixels to points, and hands over to the image path, which
 * loads the image through the director's texture cache. The font retains its texture for its whole
 * life, and createFontAtlas gives the same texture to the atlas as page 0.
 */
#include "engine/text/FontCharMap.h"

#include "engine/core/Log.h"
#include "engine/core/Value.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Director.h"
#include "engine/text/FontAtlas.h"

namespace e2d {
namespace {

// A missing key reads as 0. A missing item size therefore fails the check below, and a missing
// first character starts the map at 0.
int intValue(const ValueMap& dict, const char* key)
{
    const auto it = dict.find(key);
    return it == dict.end() ? 0 : it->second.asInt();
}

} // namespace

FontCharMap* FontCharMap::create(const std::string& plistFile)
{
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(plistFile);
    const size_t slash = fullPath.rfind('/');
    // The image name in the list is relative to the list's folder: "/data/digits.plist" gives the
    // folder "/data/".
    const std::string folder = (slash == std::string::npos ? fullPath : fullPath.substr(0, slash)) + "/";

    const ValueMap dict = FileUtils::getInstance()->getValueMapFromFile(fullPath);
    const auto name = dict.find("textureFilename");
    const std::string image = folder + (name == dict.end() ? std::string() : name->second.asString());

    const float scaleFactor = Director::getInstance()->getContentScaleFactor();
    // Converts pixels to points: an itemWidth of 64 at content scale 2 gives 32. The cast
    // truncates, so a width of 1 at scale 2 gives 0 and is refused.
    const int width = static_cast<int>(intValue(dict, "itemWidth") / scaleFactor);
    const int height = static_cast<int>(intValue(dict, "itemHeight") / scaleFactor);
    const int startChar = intValue(dict, "firstChar");
    if (width <= 0 || height <= 0) {
        log("FontCharMap: %s gives an item size of %d x %d", plistFile.c_str(), width, height);
        return nullptr;
    }
    return create(image, width, height, startChar);
}

FontCharMap* FontCharMap::create(const std::string& charMapFile, int itemWidth, int itemHeight, int startCharMap)
{
    if (itemWidth <= 0 || itemHeight <= 0) {
        log("FontCharMap: %s with an item size of %d x %d", charMapFile.c_str(), itemWidth, itemHeight);
        return nullptr;
    }
    Texture2D* texture = Director::getInstance()->getTextureCache()->addImage(charMapFile);
    if (!texture) {
        log("FontCharMap: cannot load the image %s", charMapFile.c_str());
        return nullptr;
    }
    return create(texture, itemWidth, itemHeight, startCharMap);
}

FontCharMap* FontCharMap::create(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap)
{
    if (!texture || itemWidth <= 0 || itemHeight <= 0) {
        log("FontCharMap: no texture, or an item size of %d x %d", itemWidth, itemHeight);
        return nullptr;
    }
    // The font starts with one reference and is autoreleased, so it survives only if something
    // retains it, such as the atlas made from it.
    auto* font = new FontCharMap(texture, itemWidth, itemHeight, startCharMap);
    font->autorelease();
    return font;
}

FontCharMap::FontCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap)
    : _texture(texture), _mapStartChar(startCharMap), _itemWidth(itemWidth), _itemHeight(itemHeight)
{
    _texture->retain();
}

FontCharMap::~FontCharMap()
{
    _texture->release();
}

std::unique_ptr<int[]> FontCharMap::getHorizontalKerningForTextUTF16(const std::u16string& text,
                                                                     int& outNumLetters) const
{
    outNumLetters = static_cast<int>(text.size());
    if (outNumLetters == 0) {
        return nullptr;
    }
    // make_unique value-initialises the array, so every entry is 0.
    return std::make_unique<int[]>(static_cast<size_t>(outNumLetters));
}

FontAtlas* FontCharMap::createFontAtlas()
{
    auto* atlas = new FontAtlas(*this);

    const Size contentSize = _texture->getContentSize();
    const auto itemWidth = static_cast<float>(_itemWidth);
    const auto itemHeight = static_cast<float>(_itemHeight);
    // Only whole cells count: a 100 x 40 image with 16 x 16 cells gives 6 columns and 2 rows, and
    // the partial cells at the right and bottom get no letter.
    const int columns = static_cast<int>(contentSize.width / itemWidth);
    const int rows = static_cast<int>(contentSize.height / itemHeight);
    atlas->setCommonLineHeight(itemHeight);

    // The advance is in pixels while the cell size is in points: a 16-point cell at scale 2
    // advances 32 pixels.
    const int advance = static_cast<int>(itemWidth * Director::getInstance()->getContentScaleFactor());
    FontLetterDefinition letter;
    letter.width = itemWidth;
    letter.height = itemHeight;
    letter.validDefinition = true;
    letter.xAdvance = advance;
    // Cells run left to right from the top row of the image.
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            // Cells are numbered from the first character. With a start of 48 and 6 columns, row 1
            // column 2 is 48 + 8 = 56. The char16_t cast keeps only the low 16 bits.
            letter.letter = static_cast<char16_t>(static_cast<unsigned>(_mapStartChar) +
                                                 static_cast<unsigned>(row * columns + column));
            letter.U = column * itemWidth;
            letter.V = row * itemHeight;
            atlas->addLetterDefinition(letter);
        }
    }
    // addTexture retains the texture, so the atlas and the font each hold a reference to it.
    atlas->addTexture(_texture, 0);
    return atlas;
}

} // namespace e2d
