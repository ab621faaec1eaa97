#pragma once
// AtlasNode: draws a row of equally sized items cut from one texture laid out
// as a grid (a character map: digits, letters or icons in cells of fixed
// width and height). It owns a texture atlas whose quads a subclass fills in
// updateAtlasValues, and draws the first quads-to-draw of them with one quad
// command. The character-map label is built on it.
//
// Item sizes are in points, or in pixels when the node ignores the content
// scale factor. Main thread only.

#include "engine/core/Color.h"
#include "engine/render/QuadCommand.h"
#include "engine/scene/Node.h"
#include "engine/scene/TextureProtocol.h"

#include <sys/types.h>

namespace e2d {

class Texture2D;
class TextureAtlas;

class AtlasNode : public Node, public TextureProtocol {
public:
    // Autoreleased; null when the atlas cannot be made.
    static AtlasNode* create(Texture2D* texture, int itemWidth, int itemHeight, ssize_t itemsToRender);

    ~AtlasNode() override;

    // An atlas of `itemsToRender` quads on the texture, white, blending from
    // the texture. False when the atlas cannot be made.
    virtual bool initWithTexture(Texture2D* texture, int itemWidth, int itemHeight, ssize_t itemsToRender);

    // Fills the atlas quads from the node's content; nothing here.
    virtual void updateAtlasValues() {}

    Texture2D* getTexture() const override;
    void setTexture(Texture2D* texture) override;
    void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }

    // Queues the first quads-to-draw quads of the atlas.
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

    // With opacity-modify-RGB the node's colour is the requested colour
    // premultiplied by the displayed opacity; getColor answers the requested one.
    void setOpacity(uint8_t opacity) override;
    const Color3B& getColor() const override;
    void setColor(const Color3B& color) override;
    void setOpacityModifyRGB(bool modify) override;
    bool isOpacityModifyRGB() const override { return _opacityModifyRGB; }

    // Item counts use the texture's size in pixels (from the next calculation).
    void setIgnoreContentScaleFactor(bool ignore) { _ignoreContentScaleFactor = ignore; }
    bool isIgnoreContentScaleFactor() const { return _ignoreContentScaleFactor; }

    TextureAtlas* getTextureAtlas() const { return _textureAtlas; }
    void setTextureAtlas(TextureAtlas* textureAtlas);
    ssize_t getQuadsToDraw() const { return _quadsToDraw; }
    void setQuadsToDraw(ssize_t quadsToDraw) { _quadsToDraw = quadsToDraw; }
    int getItemsPerRow() const { return _itemsPerRow; }
    int getItemsPerColumn() const { return _itemsPerColumn; }
    int getItemWidth() const { return _itemWidth; }
    int getItemHeight() const { return _itemHeight; }

protected:
    AtlasNode() = default;

    // Items per row and column from the texture's size and the item size.
    void calculateMaxItems();
    // Blending and opacity-modify-RGB from the texture's premultiplied alpha.
    void updateBlendFunc();

    int _itemsPerRow = 0;
    int _itemsPerColumn = 0;
    int _itemWidth = 0;
    int _itemHeight = 0;
    Color3B _colorUnmodified{0, 0, 0};
    TextureAtlas* _textureAtlas = nullptr; // owned
    bool _opacityModifyRGB = false;
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    ssize_t _quadsToDraw = 0;
    bool _ignoreContentScaleFactor = false;
    QuadCommand _quadCommand;
};

} // namespace e2d
