#pragma once
// ParticleSystemQuad: the drawable particle system. Every live particle is
// one textured, coloured, possibly rotated square; the system keeps one quad
// per particle slot, rewrites a particle's quad on each update and draws the
// live quads with one quad command, which the renderer batches with its
// neighbours of the same material. The live particles always occupy the
// first slots, so the first getParticleIndex() quads are exactly the live
// ones. The renderer's own buffers carry the quads to GL; the system keeps
// none of its own.
//
// create(file) is how effects are obtained. Main thread only.

#include "engine/core/Geometry.h"
#include "engine/render/QuadCommand.h"
#include "engine/render/QuadVertex.h"
#include "engine/scene/ParticleSystem.h"

#include <string>

namespace e2d {

class SpriteFrame;

class ParticleSystemQuad : public ParticleSystem {
public:
    // A system configured from a particle file (autoreleased); null when the
    // file is missing, empty or refused by initWithDictionary.
    static ParticleSystemQuad* create(const std::string& filename);
    // An empty system of 150 particles (autoreleased); null on failure.
    static ParticleSystemQuad* create();
    // An empty system of `count` particles (autoreleased); null on failure.
    static ParticleSystemQuad* createWithTotalParticles(int count);

    ~ParticleSystemQuad() override;

    // "<ParticleSystemQuad | Tag = %d, Total Particles = %d>".
    std::string getDescription() const override;

    // Queues the live quads; nothing when none lived through the last update.
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    void updateQuadWithParticle(Particle* particle, const Vec2& newPosition) override;
    // Nothing to upload: the quad command hands the quads to the renderer.
    void postStep() override;
    // Growing reallocates and clears every slot (live particles are lost);
    // shrinking keeps the arrays. Either way the emission rate follows the
    // new capacity and the system restarts. A refused or failed growth
    // (logged) leaves the old capacity.
    void setTotalParticles(int totalParticles) override;
    // setTextureWithRect(texture, its whole content); null drops the texture.
    void setTexture(Texture2D* texture) override;
    // The base form, then the quad array, texture coordinates of the whole
    // texture and the "ShaderPositionTextureColor_noMVP" program state.
    bool initWithTotalParticles(int count) override;

    // `rect` in points: every quad's texture coordinates cover it.
    void setTextureWithRect(Texture2D* texture, const Rect& rect);
    // The frame's texture and rectangle; a frame stored rotated in its sheet
    // is refused (logged): particle quads are never turned to match it.
    void setDisplayFrame(SpriteFrame* spriteFrame);
    void initTexCoordsWithRect(const Rect& rect);
    // Texture coordinates of the whole texture (nothing without one).
    void updateTexCoords();

    // One quad per particle slot, getTotalParticles() of them.
    const VertexQuad* getQuads() const { return _quads; }

protected:
    ParticleSystemQuad() = default;

    // Frees and reallocates the quad array for the capacity; false (logged)
    // when it cannot be had.
    bool allocateMemory();

    VertexQuad* _quads = nullptr; // calloc'd, one per particle slot
    QuadCommand _quadCommand;
};

} // namespace e2d
