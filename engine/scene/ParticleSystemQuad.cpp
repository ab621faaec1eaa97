/*
 * Builds the drawable form of a particle system in which each particle slot owns one textured,
 * coloured quad in a calloc'd array sized to the capacity. Initialisation runs the base setup,
 * allocates the quads, gives every quad texture coordinates and picks the program state. On each
 * update the base class calls updateQuadWithParticle for every live particle, and draw then queues
 * the first _particleIdx quads as a single quad command. Texture changes rewrite the texture
 * coordinates of every slot. Capacity changes may reallocate both the particle and quad arrays,
 * and they always restart the system.
 */
#include "engine/scene/ParticleSystemQuad.h"

#include "engine/core/Log.h"
#include "engine/core/StringUtils.h"
#include "engine/render/GLProgramState.h"
#include "engine/render/RenderHost.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/detail/AutoreleaseIf.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace e2d {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr const char* kProgram = "ShaderPositionTextureColor_noMVP";

// A colour channel (nominally 0 … 1) as a byte, cut toward zero; values that
// drifted outside are held to the byte's range.
uint8_t channelByte(float value)
{
    // Example: 0.25 × 255 = 63.75 becomes 63; −0.1 becomes 0 and 1.2 becomes 255.
    return static_cast<uint8_t>(std::min(255.0f, std::max(0.0f, value * 255.0f)));
}

} // namespace

ParticleSystemQuad* ParticleSystemQuad::create(const std::string& filename)
{
    // The nothrow new yields null on allocation failure, and the && then skips init, so the
    // failure reaches autoreleaseIf as false.
    auto* system = new (std::nothrow) ParticleSystemQuad();
    return detail::autoreleaseIf(system, system && system->initWithFile(filename));
}

ParticleSystemQuad* ParticleSystemQuad::create()
{
    auto* system = new (std::nothrow) ParticleSystemQuad();
    return detail::autoreleaseIf(system, system && system->init());
}

ParticleSystemQuad* ParticleSystemQuad::createWithTotalParticles(int count)
{
    auto* system = new (std::nothrow) ParticleSystemQuad();
    return detail::autoreleaseIf(system, system && system->initWithTotalParticles(count));
}

ParticleSystemQuad::~ParticleSystemQuad()
{
    // The quads come from calloc/realloc, so they are released with free, not delete.
    std::free(_quads);
    _quads = nullptr;
}

std::string ParticleSystemQuad::getDescription() const
{
    return StringUtils::format("<ParticleSystemQuad | Tag = %d, Total Particles = %d>", _tag, _totalParticles);
}

bool ParticleSystemQuad::initWithTotalParticles(int count)
{
    // The base init runs first because it sets _totalParticles, which allocateMemory sizes the
    // array by; updateTexCoords must follow allocation because it writes every quad.
    if (!ParticleSystem::initWithTotalParticles(count) || !allocateMemory()) {
        return false;
    }
    updateTexCoords();
    setGLProgramState(GLProgramState::getOrCreateWithGLProgramName(kProgram));
    return true;
}

bool ParticleSystemQuad::allocateMemory()
{
    // Any previous array is dropped first; calloc zeroes the new one, so unwritten slots hold zero
    // positions and colours.
    std::free(_quads);
    // One spare slot keeps an empty system's array non-null.
    _quads = static_cast<VertexQuad*>(std::calloc(static_cast<size_t>(_totalParticles) + 1, sizeof(VertexQuad)));
    if (!_quads) {
        e2d::log("ParticleSystemQuad: out of memory for %d quads", _totalParticles);
        return false;
    }
    return true;
}

// --- texture ----------------------------------------------------------------------------------

void ParticleSystemQuad::setTexture(Texture2D* texture)
{
    if (!texture) {
        ParticleSystem::setTexture(nullptr);
        return;
    }
    const Size& size = texture->getContentSize();
    setTextureWithRect(texture, Rect(0, 0, size.width, size.height));
}

void ParticleSystemQuad::setTextureWithRect(Texture2D* texture, const Rect& rect)
{
    // The base texture is replaced only when none is set or the GL name differs. A null texture
    // with one already set keeps the current texture, but the coordinates are still recomputed
    // from `rect`.
    if (!_texture || (texture && texture->getName() != _texture->getName())) {
        ParticleSystem::setTexture(texture);
    }
    initTexCoordsWithRect(rect);
}

void ParticleSystemQuad::setDisplayFrame(SpriteFrame* spriteFrame)
{
    if (!spriteFrame) {
        return;
    }
    // A rotated frame's rectangle would need swapped axes in initTexCoordsWithRect, which it never
    // does.
    if (spriteFrame->isRotated()) {
        e2d::log("ParticleSystemQuad: a sprite frame stored rotated cannot texture particles");
        return;
    }
    setTextureWithRect(spriteFrame->getTexture(), spriteFrame->getRect());
}

void ParticleSystemQuad::updateTexCoords()
{
    if (_texture) {
        const Size& size = _texture->getContentSize();
        initTexCoordsWithRect(Rect(0, 0, size.width, size.height));
    }
}

void ParticleSystemQuad::initTexCoordsWithRect(const Rect& rect)
{
    // The rectangle in pixels, as a fraction of the texture's pixels (rows
    // run downward, so the quad's top edge takes the smaller v).
    const float scale = RenderHost::get()->getContentScaleFactor();
    const Rect pixels(rect.origin.x * scale, rect.origin.y * scale, rect.size.width * scale,
                      rect.size.height * scale);
    // Without a texture, the divisors are the rect's own size in points rather than texture
    // pixels.
    float wide = rect.size.width;
    float high = rect.size.height;
    if (_texture) {
        wide = static_cast<float>(_texture->getPixelsWide());
        high = static_cast<float>(_texture->getPixelsHigh());
    }
    // Example: rect (0, 0, 32, 32) at scale 2 on a 128 × 128 texture gives pixels (0, 0, 64, 64),
    // so left 0, right 0.5, top 0 and bottom 0.5.
    const float left = pixels.origin.x / wide;
    const float bottom0 = pixels.origin.y / high;
    const float right = left + pixels.size.width / wide;
    const float top = bottom0;
    const float bottom = bottom0 + pixels.size.height / high;

    // Every slot is written, live or not, so any slot a new particle takes already has the current
    // coordinates.
    for (int i = 0; i < _totalParticles; ++i) {
        VertexQuad& quad = _quads[i];
        quad.tl.texCoord = Tex2F(left, top);
        quad.bl.texCoord = Tex2F(left, bottom);
        quad.tr.texCoord = Tex2F(right, top);
        quad.br.texCoord = Tex2F(right, bottom);
    }
}

// --- quads ------------------------------------------------------------------------------------

void ParticleSystemQuad::updateQuadWithParticle(Particle* particle, const Vec2& newPosition)
{
    // _particleIdx picks the slot; draw later sends exactly the first _particleIdx quads.
    VertexQuad& quad = _quads[_particleIdx];

    const Color4F& c = particle->color;
    // With _opacityModifyRGB the colour is premultiplied: r 0.5 and a 0.5 give r byte 63 and a
    // byte 127.
    const Color4B color = _opacityModifyRGB
                              ? Color4B(channelByte(c.r * c.a), channelByte(c.g * c.a), channelByte(c.b * c.a),
                                        channelByte(c.a))
                              : Color4B(channelByte(c.r), channelByte(c.g), channelByte(c.b), channelByte(c.a));
    quad.bl.color = quad.br.color = quad.tl.color = quad.tr.color = color;

    const float x = newPosition.x;
    const float y = newPosition.y;
    const float h = particle->size / 2.0f;
    if (particle->rotation != 0.0f) {
        // A positive rotation turns the square clockwise.
        const float r = particle->rotation * kDegreesToRadians;
        const float cr = std::cos(r);
        // Using sin(−r) reverses the usual counter-clockwise turn. At 90° with h = 1, cr ≈ 0 and
        // sr = −1, so the bottom-left corner (−1, −1) lands at (−1, +1), the top-left.
        const float sr = std::sin(-r);
        const float x1 = -h, y1 = -h, x2 = h, y2 = h;
        quad.bl.position = Vec3(x + x1 * cr - y1 * sr, y + x1 * sr + y1 * cr, 0.0f);
        quad.br.position = Vec3(x + x2 * cr - y1 * sr, y + x2 * sr + y1 * cr, 0.0f);
        quad.tr.position = Vec3(x + x2 * cr - y2 * sr, y + x2 * sr + y2 * cr, 0.0f);
        quad.tl.position = Vec3(x + x1 * cr - y2 * sr, y + x1 * sr + y2 * cr, 0.0f);
    } else {
        quad.bl.position = Vec3(x - h, y - h, 0.0f);
        quad.br.position = Vec3(x + h, y - h, 0.0f);
        quad.tl.position = Vec3(x - h, y + h, 0.0f);
        quad.tr.position = Vec3(x + h, y + h, 0.0f);
    }
}

void ParticleSystemQuad::postStep() {}

void ParticleSystemQuad::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    if (_particleIdx <= 0) {
        return;
    }
    // Texture name 0 stands for no texture. The command keeps a pointer to _quads, so the array
    // must not be reallocated before the renderer consumes it.
    _quadCommand.init(_globalZOrder, _texture ? _texture->getName() : 0, getGLProgramState(), _blendFunc, _quads,
                      _particleIdx, transform, flags);
    renderer->addCommand(&_quadCommand);
}

// --- capacity ---------------------------------------------------------------------------------

void ParticleSystemQuad::setTotalParticles(int count)
{
    // Zero is accepted here; it gives a system with no slots.
    if (count < 0 || count > kMaxParticles) {
        e2d::log("ParticleSystemQuad: a capacity of %d particles is not usable", count);
        return;
    }
    // Growth is measured against _allocatedParticles, not _totalParticles, so after shrinking,
    // growing back up to the allocated size reuses the arrays without clearing them.
    if (count > _allocatedParticles) {
        auto* particles = static_cast<Particle*>(std::realloc(_particles, sizeof(Particle) * count));
        if (!particles) {
            e2d::log("ParticleSystemQuad: out of memory growing to %d particles", count);
            return;
        }
        _particles = particles;
        auto* quads = static_cast<VertexQuad*>(std::realloc(_quads, sizeof(VertexQuad) * count));
        if (!quads) {
            // The particle array grew already; it keeps serving the old capacity.
            e2d::log("ParticleSystemQuad: out of memory growing to %d quads", count);
            return;
        }
        _quads = quads;
        std::memset(static_cast<void*>(_particles), 0, sizeof(Particle) * count);
        std::memset(static_cast<void*>(_quads), 0, sizeof(VertexQuad) * count);
        // The live particles are gone: their cleared records die at the next update.
        _allocatedParticles = _totalParticles = count;
        // The cleared quads have lost their texture coordinates, so they are rebuilt for the whole
        // texture.
        updateTexCoords();
    } else {
        _totalParticles = count;
    }
    // Emission keeps pace with capacity over one lifetime: 100 particles with _life 2 gives 50 per
    // second.
    _emissionRate = static_cast<float>(_totalParticles) / _life;
    resetSystem();
}

} // namespace e2d
