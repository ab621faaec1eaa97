/*
 * Shows a sprite partially, as a pie sweep or a bar, by building its own vertex array whose
 * positions and texture coordinates are interpolated inside the sprite's quad. Setters that change
 * the shape discard the array; the next setPercentage regenerates it through updateRadial or
 * updateBar. The radial path rebuilds in full only when the number of passed corners changes, and
 * otherwise moves just the last vertex. draw queues a custom command whose onDraw sends the array
 * to GL with the sprite's texture and blend function. Colour and opacity are delegated to the
 * sprite and copied into every vertex by updateColor.
 */
#include "engine/scene/ProgressTimer.h"

#include "engine/core/Log.h"
#include "engine/render/GLProgram.h"
#include "engine/render/GLProgramState.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/detail/AutoreleaseIf.h"
#include "engine/scene/detail/ClientDraw.h"

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <new>

namespace e2d {

namespace {

constexpr float kTwoPi = 6.2831855f;
// Corners of the unit square, two bits (x, y) each, clockwise from the
// top-right: (1, 1), (1, 0), (0, 0), (0, 1).
constexpr unsigned int kCornerBits = 0x4b;
constexpr int kCorners = 4;
constexpr int kBarVertices = 4;
// Reversed bars draw two 4-vertex strips, one on each side of the bar.
constexpr int kReversedBarVertices = 8;

float clamp01(float value)
{
    return std::min(1.0f, std::max(0.0f, value));
}

} // namespace

ProgressTimer* ProgressTimer::create(Sprite* sprite)
{
    auto* timer = new (std::nothrow) ProgressTimer();
    // The nothrow new can yield null, and the && then skips init.
    return detail::autoreleaseIf(timer, timer && timer->initWithSprite(sprite));
}

ProgressTimer::~ProgressTimer()
{
    discardVertexData();
    E2D_SAFE_RELEASE(_sprite);
}

bool ProgressTimer::initWithSprite(Sprite* sprite)
{
    // _percentage already starts at 0, so this call changes nothing and generates no geometry;
    // init returns true even for a null sprite.
    setPercentage(0.0f);
    discardVertexData();
    setAnchorPoint(Vec2(0.5f, 0.5f));
    _type = Type::RADIAL;
    _reverseDirection = false;
    setMidpoint(Vec2(0.5f, 0.5f));
    setBarChangeRate(Vec2(1.0f, 1.0f));
    setSprite(sprite);
    setGLProgramState(GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTextureColor"));
    return true;
}

// --- settings ---------------------------------------------------------------------------------

void ProgressTimer::setPercentage(float percentage)
{
    // The test compares the raw input: setting 150 while at 100 passes it, clamps back to 100 and
    // regenerates again.
    if (_percentage != percentage) {
        _percentage = std::min(100.0f, std::max(0.0f, percentage));
        updateProgress();
    }
}

void ProgressTimer::setType(Type type)
{
    if (type != _type) {
        discardVertexData();
        _type = type;
    }
}

void ProgressTimer::setSprite(Sprite* sprite)
{
    if (sprite == _sprite) {
        return;
    }
    // After replaceLink, _sprite holds the new sprite, which the next line reads for the content
    // size.
    replaceLink(_sprite, sprite);
    setContentSize(_sprite ? _sprite->getContentSize() : Size::ZERO);
    discardVertexData();
}

void ProgressTimer::setReverseProgress(bool reverse)
{
    if (reverse != _reverseDirection) {
        _reverseDirection = reverse;
        discardVertexData();
    }
}

void ProgressTimer::setMidpoint(const Vec2& point)
{
    // Example: (1.5, −0.2) is stored as (1, 0).
    _midpoint.set(clamp01(point.x), clamp01(point.y));
}

void ProgressTimer::setColor(const Color3B& color)
{
    if (_sprite) {
        _sprite->setColor(color);
        // The vertex array copies the sprite's colour, so it is refreshed after the sprite
        // changes.
        updateColor();
    }
}

const Color3B& ProgressTimer::getColor() const
{
    return _sprite ? _sprite->getColor() : Node::getColor();
}

void ProgressTimer::setOpacity(uint8_t opacity)
{
    if (_sprite) {
        _sprite->setOpacity(opacity);
        updateColor();
    }
}

uint8_t ProgressTimer::getOpacity() const
{
    return _sprite ? _sprite->getOpacity() : Node::getOpacity();
}

// --- vertices ---------------------------------------------------------------------------------

void ProgressTimer::discardVertexData()
{
    std::free(_vertexData);
    _vertexData = nullptr;
    // A null _vertexData is what draw and onDraw test to skip drawing.
    _vertexDataCount = 0;
}

bool ProgressTimer::allocateVertexData(int count)
{
    discardVertexData();
    // calloc zeroes the vertices; positions are filled by setVertex and colours by updateColor.
    _vertexData = static_cast<ColorVertex2D*>(std::calloc(static_cast<size_t>(count), sizeof(ColorVertex2D)));
    if (!_vertexData) {
        e2d::log("ProgressTimer: out of memory for %d vertices", count);
        return false;
    }
    _vertexDataCount = count;
    return true;
}

Vec2 ProgressTimer::vertexFromAlphaPoint(const Vec2& alpha) const
{
    if (!_sprite) {
        return Vec2::ZERO;
    }
    const VertexQuad& quad = _sprite->getQuad();
    const Vec2 min(quad.bl.position.x, quad.bl.position.y);
    const Vec2 max(quad.tr.position.x, quad.tr.position.y);
    // Example: bl (0, 0), tr (100, 50) and alpha (0.5, 0.25) give (50, 12.5).
    return Vec2(min.x * (1.0f - alpha.x) + max.x * alpha.x, min.y * (1.0f - alpha.y) + max.y * alpha.y);
}

Tex2F ProgressTimer::textureCoordFromAlphaPoint(Vec2 alpha) const
{
    if (!_sprite) {
        return Tex2F(0.0f, 0.0f);
    }
    const VertexQuad& quad = _sprite->getQuad();
    const Tex2F& min = quad.bl.texCoord;
    const Tex2F& max = quad.tr.texCoord;
    // A frame stored rotated in its sheet runs its axes the other way.
    if (_sprite->isTextureRectRotated()) {
        std::swap(alpha.x, alpha.y);
    }
    return Tex2F(min.u * (1.0f - alpha.x) + max.u * alpha.x, min.v * (1.0f - alpha.y) + max.v * alpha.y);
}

Vec2 ProgressTimer::boundaryTexCoord(int index) const
{
    if (index < 0 || index >= kCorners) {
        return Vec2::ZERO;
    }
    // Reads bit n of the corner table as 0 or 1. Forward, corner i takes x from bit 2i+1 and y
    // from bit 2i; reversed, it reads the same pairs from the high bits downward, walking the
    // corners the other way.
    auto bit = [](int n) { return static_cast<float>((kCornerBits >> n) & 1u); };
    if (_reverseDirection) {
        return Vec2(bit(7 - index * 2), bit(7 - (index * 2 + 1)));
    }
    return Vec2(bit(index * 2 + 1), bit(index * 2));
}

void ProgressTimer::setVertex(int index, const Vec2& alpha)
{
    _vertexData[index].position = vertexFromAlphaPoint(alpha);
    _vertexData[index].texCoord = textureCoordFromAlphaPoint(alpha);
}

void ProgressTimer::updateColor()
{
    if (!_sprite || !_vertexData) {
        return;
    }
    // The top-left corner stands in for the whole sprite, so a gradient on the sprite's quad is
    // not reproduced.
    const Color4B color = _sprite->getQuad().tl.color;
    for (int i = 0; i < _vertexDataCount; ++i) {
        _vertexData[i].color = color;
    }
}

void ProgressTimer::updateProgress()
{
    if (_type == Type::RADIAL) {
        updateRadial();
    } else {
        updateBar();
    }
}

void ProgressTimer::updateRadial()
{
    if (!_sprite) {
        return;
    }
    const float alpha = _percentage / 100.0f;
    // Example: 25% clockwise gives 0.75 × 2π. A 270° counter-clockwise turn of 12 o'clock lands at
    // 3 o'clock, which is a quarter of the circle swept clockwise.
    const float angle = kTwoPi * (_reverseDirection ? alpha : 1.0f - alpha);

    // The sweep's edge: 12 o'clock turned about the midpoint (positive angles
    // turn counter-clockwise, so the swept part grows clockwise).
    const Vec2 topMid(_midpoint.x, 1.0f);
    const Vec2 percentagePt = topMid.rotateByAngle(_midpoint, angle);

    int index = 0;
    Vec2 hit;
    // The exact ends skip the search. At 0 the fan is midpoint, top-middle, top-middle (empty). At
    // 1 it passes all four corners and closes at the top-middle.
    if (alpha == 0.0f) {
        hit = topMid;
        index = 0;
    } else if (alpha == 1.0f) {
        hit = topMid;
        index = 4;
    } else {
        // Find the edge of the square the sweep's edge leaves through; the
        // top edge is split at 12 o'clock into its first (i = 0) and last
        // (i = 4) part.
        float minT = FLT_MAX;
        for (int i = 0; i <= kCorners; ++i) {
            Vec2 edgeA = boundaryTexCoord(i % kCorners);
            Vec2 edgeB = boundaryTexCoord((i + kCorners - 1) % kCorners);
            if (i == 0) {
                // Edge 0 runs from corner 0 only as far as the 12 o'clock point: lerping from
                // corner 3 by 1 − midpoint.x lands at x = midpoint.x on the top edge.
                edgeB = edgeA.lerp(edgeB, 1.0f - _midpoint.x);
            } else if (i == kCorners) {
                edgeA = edgeA.lerp(edgeB, 1.0f - _midpoint.x);
            }
            float s = 0.0f;
            float t = 0.0f;
            if (Vec2::isLineIntersect(edgeA, edgeB, _midpoint, percentagePt, &s, &t)) {
                // The two top-edge halves accept only a hit inside their segment (s in 0 … 1). For
                // every edge, the nearest hit ahead of the midpoint (smallest t ≥ 0) wins.
                if ((i == 0 || i == kCorners) && !(0.0f <= s && s <= 1.0f)) {
                    continue;
                }
                if (t >= 0.0f && t < minT) {
                    minT = t;
                    index = i;
                }
            }
        }
        hit = _midpoint + (percentagePt - _midpoint) * minT;
    }

    // Rebuild in full only when the number of passed corners changed.
    const int count = index + 3;
    bool rebuilt = false;
    if (_vertexDataCount != count) {
        discardVertexData();
    }
    if (!_vertexData) {
        if (!allocateVertexData(count)) {
            return;
        }
        rebuilt = true;
    }
    // Colour is set before positions so a freshly allocated array is fully coloured.
    updateColor();

    if (rebuilt) {
        setVertex(0, _midpoint);
        setVertex(1, topMid);
        for (int i = 0; i < index; ++i) {
            setVertex(i + 2, boundaryTexCoord(i));
        }
    }
    // Only the moving edge changes while the corner count stays the same.
    setVertex(_vertexDataCount - 1, hit);
}

void ProgressTimer::updateBar()
{
    if (!_sprite) {
        return;
    }
    const float alpha = _percentage / 100.0f;
    // A rate of 1 grows an axis from nothing to full; 0 keeps it full. Example: rate (1, 0) at 50%
    // gives offset (0.25, 0.5).
    const Vec2 offset = Vec2((1.0f - _barChangeRate.x) + alpha * _barChangeRate.x,
                             (1.0f - _barChangeRate.y) + alpha * _barChangeRate.y) *
                        0.5f;
    Vec2 min = _midpoint - offset;
    Vec2 max = _midpoint + offset;

    // Slide the bar back inside the unit square, axis by axis.
    auto slideInside = [](float& low, float& high) {
        if (low < 0.0f) {
            high -= low;
            low = 0.0f;
        }
        if (high > 1.0f) {
            low -= high - 1.0f;
            high = 1.0f;
        }
    };
    // Continuing the example with midpoint (0, 0.5): min (−0.25, 0) and max (0.25, 1) slide to x 0
    // … 0.5.
    slideInside(min.x, max.x);
    slideInside(min.y, max.y);

    if (!_reverseDirection) {
        // An array of another size, such as one left by the reversed form, is replaced.
        if (_vertexDataCount != kBarVertices && !allocateVertexData(kBarVertices)) {
            return;
        }
        // Strip order is top-left, bottom-left, top-right, bottom-right, giving two triangles.
        setVertex(0, Vec2(min.x, max.y));
        setVertex(1, Vec2(min.x, min.y));
        setVertex(2, Vec2(max.x, max.y));
        setVertex(3, Vec2(max.x, min.y));
    } else {
        if (_vertexDataCount != kReversedBarVertices) {
            if (!allocateVertexData(kReversedBarVertices)) {
                return;
            }
            // The sprite's outer edges, written once.
            setVertex(0, Vec2(0.0f, 1.0f));
            setVertex(1, Vec2(0.0f, 0.0f));
            setVertex(6, Vec2(1.0f, 1.0f));
            setVertex(7, Vec2(1.0f, 0.0f));
        }
        setVertex(2, Vec2(min.x, max.y));
        setVertex(3, Vec2(min.x, min.y));
        setVertex(4, Vec2(max.x, max.y));
        setVertex(5, Vec2(max.x, min.y));
    }
    updateColor();
}

// --- drawing ----------------------------------------------------------------------------------

void ProgressTimer::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    if (!_vertexData || !_sprite) {
        return;
    }
    _customCommand.init(_globalZOrder, transform, flags);
    // The lambda captures `this`; the command is a member, so it lives as long as the node.
    _customCommand.func = [this, transform, flags] { onDraw(transform, flags); };
    renderer->addCommand(&_customCommand);
}

void ProgressTimer::onDraw(const Mat4& transform, uint32_t /*flags*/)
{
    GLProgram* program = getGLProgram();
    if (!program || !_vertexData || !_sprite) {
        return;
    }
    Texture2D* texture = _sprite->getTexture();
    detail::beginTexturedClientDraw(program, transform, _sprite->getBlendFunc(), texture ? texture->getName() : 0);
    setColorVertex2DAttribPointers(_vertexData);

    if (_type == Type::RADIAL) {
        glDrawArrays(GL_TRIANGLE_FAN, 0, _vertexDataCount);
        detail::countDrawCall(_vertexDataCount);
    } else if (!_reverseDirection || _vertexDataCount != kReversedBarVertices) {
        glDrawArrays(GL_TRIANGLE_STRIP, 0, _vertexDataCount);
        detail::countDrawCall(_vertexDataCount);
    } else {
        // Two strips: left of the bar, and right of it.
        glDrawArrays(GL_TRIANGLE_STRIP, 0, _vertexDataCount / 2);
        // Starting at vertex 4 (half of the 8) draws the strip right of the bar.
        glDrawArrays(GL_TRIANGLE_STRIP, 4, _vertexDataCount / 2);
        detail::countDrawCall(_vertexDataCount, 2);
    }
}


} // namespace e2d
