/*
 * Draws items cut from a grid texture through a texture atlas that the node owns. Initialisation
 * makes the atlas, works out how many items fit per row and column, and picks the blending from
 * the texture's premultiplied alpha. The colour setters keep the requested colour apart from the
 * one handed to Node; while opacity-modify-RGB is on, Node's colour is premultiplied by the
 * displayed opacity, and setOpacity reapplies it. draw queues one quad command over the atlas's
 * leading quads.
 */
#include "engine/scene/AtlasNode.h"

#include "engine/core/Log.h"
#include "engine/render/GLProgramState.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureAtlas.h"
#include "engine/scene/detail/AutoreleaseIf.h"

#include <algorithm>

namespace e2d {

namespace {

constexpr const char* kAtlasProgram = "ShaderPositionTextureColor_noMVP";

// Whole items of `item` that fit into `length`; none for an empty item size.
int itemsThatFit(float length, int item)
{
    // A 256-point texture side with 24-point items gives 10 (10.67 truncated). A zero or negative
    // item size gives 0 rather than dividing by it.
    return item > 0 ? static_cast<int>(length / static_cast<float>(item)) : 0;
}

} // namespace

AtlasNode* AtlasNode::create(Texture2D* texture, int itemWidth, int itemHeight, ssize_t itemsToRender)
{
    auto* node = new AtlasNode();
    return detail::autoreleaseIf(node, node->initWithTexture(texture, itemWidth, itemHeight, itemsToRender));
}

AtlasNode::~AtlasNode()
{
    E2D_SAFE_RELEASE(_textureAtlas);
}

bool AtlasNode::initWithTexture(Texture2D* texture, int itemWidth, int itemHeight, ssize_t itemsToRender)
{
    if (!texture) {
        log("AtlasNode::initWithTexture: null texture");
        return false;
    }
    _itemWidth = itemWidth;
    _itemHeight = itemHeight;
    _colorUnmodified = Color3B::WHITE;
    _opacityModifyRGB = true;
    _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;

    TextureAtlas* atlas = TextureAtlas::create(texture, itemsToRender);
    if (!atlas) {
        return false;
    }
    setTextureAtlas(atlas);

    // This runs after setTextureAtlas because it reads the texture through the atlas.
    updateBlendFunc();
    _opacityModifyRGB = texture->hasPremultipliedAlpha();
    // Needs the item sizes set above and the atlas in place; a zero item size leaves its count at
    // 0.
    calculateMaxItems();
    _quadsToDraw = itemsToRender;

    setGLProgramState(GLProgramState::getOrCreateWithGLProgramName(kAtlasProgram));
    return true;
}

void AtlasNode::setTextureAtlas(TextureAtlas* textureAtlas)
{
    replaceLink(_textureAtlas, textureAtlas);
}

void AtlasNode::calculateMaxItems()
{
    const Texture2D* texture = getTexture();
    if (!texture) {
        _itemsPerRow = _itemsPerColumn = 0;
        return;
    }
    // With the content scale factor ignored, the counts follow the texture's size in pixels;
    // otherwise they follow its size in points.
    const Size size = _ignoreContentScaleFactor ? texture->getContentSizeInPixels() : texture->getContentSize();
    _itemsPerColumn = itemsThatFit(size.height, _itemHeight);
    _itemsPerRow = itemsThatFit(size.width, _itemWidth);
}

Texture2D* AtlasNode::getTexture() const
{
    return _textureAtlas ? _textureAtlas->getTexture() : nullptr;
}

void AtlasNode::setTexture(Texture2D* texture)
{
    if (!_textureAtlas) {
        return;
    }
    _textureAtlas->setTexture(texture);
    updateBlendFunc();
    _opacityModifyRGB = isPremultiplied(texture);
}

void AtlasNode::updateBlendFunc()
{
    const bool premultiplied = isPremultiplied(getTexture());
    _blendFunc = blendFuncFor(premultiplied);
    setOpacityModifyRGB(premultiplied);
}

// ---------------------------------------------------------------------------
// Colour

void AtlasNode::setColor(const Color3B& color)
{
    _colorUnmodified = color;
    Color3B premultiplied = color;
    if (_opacityModifyRGB) {
        // Integer arithmetic: red 200 at displayed opacity 128 becomes 200 * 128 / 255 = 100. The
        // product fits in an int, since it is at most 255 * 255.
        premultiplied.r = static_cast<uint8_t>(color.r * _displayedOpacity / 255);
        premultiplied.g = static_cast<uint8_t>(color.g * _displayedOpacity / 255);
        premultiplied.b = static_cast<uint8_t>(color.b * _displayedOpacity / 255);
    }
    Node::setColor(premultiplied);
}

const Color3B& AtlasNode::getColor() const
{
    // With premultiplication on, Node holds the scaled colour, so the requested colour comes from
    // _colorUnmodified.
    return _opacityModifyRGB ? _colorUnmodified : Node::getColor();
}

void AtlasNode::setOpacity(uint8_t opacity)
{
    Node::setOpacity(opacity);
    // The premultiplied colour follows the opacity.
    if (_opacityModifyRGB) {
        setColor(_colorUnmodified);
    }
}

void AtlasNode::setOpacityModifyRGB(bool modify)
{
    // The colour is read before the flag changes, so the requested colour is kept and then
    // reapplied under the new setting.
    const Color3B color = getColor();
    _opacityModifyRGB = modify;
    setColor(color);
}

// ---------------------------------------------------------------------------
// Drawing

void AtlasNode::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    const Texture2D* texture = getTexture();
    if (!texture || !_glProgramState) {
        return;
    }
    // Clamped to the atlas capacity, so the command never covers more quads than the atlas holds.
    const ssize_t quads = std::min(_quadsToDraw, _textureAtlas->getCapacity());
    _quadCommand.init(_globalZOrder, texture->getName(), _glProgramState, _blendFunc, _textureAtlas->getQuads(),
                      quads, transform, flags);
    renderer->addCommand(&_quadCommand);
}

} // namespace e2d
