/*
 * Builds a character-map label's quads from its string. initWithString sets up the atlas node with
 * room for the text, records the first character and calls setString. setString grows the atlas
 * when needed, stores the text, rebuilds the quads through updateAtlasValues, then sets the
 * content size and the number of quads drawn. updateAtlasValues maps each byte to a grid cell,
 * computes that cell's texture coordinates and places its quad one item width right of the
 * previous one, while updateColor only rewrites the colours of quads already built. Without an
 * atlas, setString only stores the text and the other updates do nothing.
 */
#include "engine/text/LabelAtlas.h"

#include "engine/core/StringUtils.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureAtlas.h"
#include "engine/scene/Director.h"
#include "engine/scene/detail/AutoreleaseIf.h"

#include <algorithm>

namespace e2d {

LabelAtlas* LabelAtlas::create()
{
    auto* label = new LabelAtlas();
    label->autorelease();
    return label;
}

LabelAtlas* LabelAtlas::create(const std::string& text, Texture2D* texture, int itemWidth, int itemHeight,
                               int startCharMap)
{
    auto* label = new LabelAtlas();
    return detail::autoreleaseIf(label, label->initWithString(text, texture, itemWidth, itemHeight, startCharMap));
}

bool LabelAtlas::initWithString(const std::string& text, Texture2D* texture, int itemWidth, int itemHeight,
                                int startCharMap)
{
    // The capacity starts at the text's byte count, so the setString call below needs no resize;
    // an empty text asks for a capacity of zero.
    if (!AtlasNode::initWithTexture(texture, itemWidth, itemHeight, static_cast<ssize_t>(text.size()))) {
        return false;
    }
    // Must be set before setString, because updateAtlasValues subtracts it from every byte to find
    // the cell.
    _mapStartChar = startCharMap;
    setString(text);
    return true;
}

std::string LabelAtlas::getDescription() const
{
    return StringUtils::format("<LabelAtlas | Tag = %d, Label = '%s'>", _tag, _string.c_str());
}

void LabelAtlas::setString(const std::string& label)
{
    if (!_textureAtlas) {
        // Not initialised: nothing to draw the text with.
        _string = label;
        return;
    }
    const auto length = static_cast<ssize_t>(label.size());
    // Capacity only grows; a shorter text keeps the larger atlas and the extra quads are not drawn
    // because _quadsToDraw follows the length.
    if (length > _textureAtlas->getCapacity()) {
        _textureAtlas->resizeCapacity(length);
    }
    _string = label;
    updateAtlasValues();
    // For example 5 bytes with item width 16 and height 24 give a content size of 80 x 24, even
    // when the atlas could not grow to hold all 5 quads.
    setContentSize(Size(static_cast<float>(length * _itemWidth), static_cast<float>(_itemHeight)));
    // If resizeCapacity failed, the capacity stays below the length and only the quads actually
    // built are drawn.
    _quadsToDraw = std::min(length, _textureAtlas->getCapacity());
}

void LabelAtlas::updateAtlasValues()
{
    // The cell row and column come from dividing by _itemsPerRow, so a zero count must stop here.
    if (_itemsPerRow == 0 || !_textureAtlas) {
        return;
    }
    const Texture2D* texture = _textureAtlas->getTexture();
    const auto textureWide = static_cast<float>(texture->getPixelsWide());
    const auto textureHigh = static_cast<float>(texture->getPixelsHigh());
    // Cell size in texture pixels: with a content scale factor of 2, a 16-point item covers 32
    // texture pixels, while the vertex positions below stay in points.
    const float scale = _ignoreContentScaleFactor ? 1.0f : Director::getInstance()->getContentScaleFactor();
    const float itemWidthInPixels = _itemWidth * scale;
    const float itemHeightInPixels = _itemHeight * scale;

    // A text longer than the atlas (its growth failed) shows what fits.
    const ssize_t count = std::min(static_cast<ssize_t>(_string.size()), _textureAtlas->getCapacity());
    VertexQuad* quads = _textureAtlas->getQuads();
    const Color4B color(_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity);
    const auto w = static_cast<float>(_itemWidth);
    const auto h = static_cast<float>(_itemHeight);

    for (ssize_t i = 0; i < count; ++i) {
        // Byte minus first character, wrapped to 0..255: with startCharMap '0' (48) the byte '7'
        // gives cell 7, so row 0, column 7 at 10 items per row; a space (32) gives 240.
        const auto cell = static_cast<uint8_t>(static_cast<uint8_t>(_string[static_cast<size_t>(i)]) - _mapStartChar);
        const int row = cell / _itemsPerRow;
        const int column = cell % _itemsPerRow;

        // Texture coordinates are fractions of the texture: column 7 with 32-pixel cells on a
        // 512-pixel texture gives left 224/512 = 0.4375 and right 0.5.
        const float left = column * itemWidthInPixels / textureWide;
        const float right = left + itemWidthInPixels / textureWide;
        const float top = row * itemHeightInPixels / textureHigh;
        const float bottom = top + itemHeightInPixels / textureHigh;

        VertexQuad& quad = quads[i];
        const auto x = static_cast<float>(i);
        // Quad i spans x from i*w to (i+1)*w and y from 0 to h; the top vertices take the smaller
        // v, the top of the cell in the texture.
        quad.tl = {Vec3(x * w, h, 0.0f), color, Tex2F(left, top)};
        quad.bl = {Vec3(x * w, 0.0f, 0.0f), color, Tex2F(left, bottom)};
        quad.tr = {Vec3((x + 1) * w, h, 0.0f), color, Tex2F(right, top)};
        quad.br = {Vec3((x + 1) * w, 0.0f, 0.0f), color, Tex2F(right, bottom)};
    }

    // Only when quads were written is the atlas marked dirty and its total raised; the total never
    // shrinks here, so drawing is limited by _quadsToDraw instead.
    if (count > 0) {
        _textureAtlas->setDirty(true);
        const ssize_t total = _textureAtlas->getTotalQuads();
        if (count > total) {
            _textureAtlas->increaseTotalQuadsWith(count - total);
        }
    }
}

void LabelAtlas::updateColor()
{
    if (!_textureAtlas) {
        return;
    }
    // With opacity-modify-RGB the atlas node's colour is premultiplied by the
    // opacity already; multiplying again would darken the label twice.
    const Color4B color(_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity);
    // Bounded by the atlas's total quad count, so only quads counted by updateAtlasValues are
    // recoloured; an empty string changes nothing.
    const ssize_t count = std::min(static_cast<ssize_t>(_string.size()), _textureAtlas->getTotalQuads());
    VertexQuad* quads = _textureAtlas->getQuads();
    for (ssize_t i = 0; i < count; ++i) {
        quads[i].tl.color = quads[i].bl.color = quads[i].tr.color = quads[i].br.color = color;
    }
}

} // namespace e2d
