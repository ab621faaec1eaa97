#pragma once
// geParticle: the game's particle system, a ParticleSystemQuad whose world
// stops at a chosen ancestor. Everything the engine computes "in the world"
// for it -- where free particles are emitted and how they follow the
// emitter -- is measured in the space of that ancestor instead, so an
// effect inside a moving layer or editor scene behaves as if that layer were
// the world. Without a stop ancestor the world ends below the nearest
// ancestor tagged kSceneRootTag (the root of an editor scene), or at the
// root when there is none.
//
// The stop ancestor is only compared with the ancestors, never used: it is
// not retained, and one that has left the chain simply lets the walk run to
// the root. One that dies is forgotten (onRefDestroy), so the walk keeps
// running to the root even when a new node later takes the dead one's
// address in the chain. Main thread only.

#include "engine/scene/ParticleSystemQuad.h"

#include <string>

class geParticle : public e2d::ParticleSystemQuad {
public:
    // A system configured from a particle file, autoreleased. A file that
    // cannot be read still gives a particle, an empty system of no particles
    // (logged); null only when out of memory.
    static geParticle* create(const std::string& file, const e2d::Ref* stopAncestor);

    ~geParticle() override;

    // The product of the node-to-parent matrices from this node up to, but
    // not including, the stop ancestor (see above).
    e2d::Mat4 getNodeToWorldTransform() const override;

    // Called by the game's ref listener for every object that dies: the
    // particles whose stop ancestor it was forget it and measure their world
    // up to the root from then on.
    static void onRefDestroy(const e2d::Ref* ref);

protected:
    geParticle() = default;

private:
    // Null when none was given or when it died; only compared.
    const e2d::Ref* _stopAncestor = nullptr;
    // Whether one was given: the scene-root tag ends the walk only without.
    bool _hasStopAncestor = false;
};
