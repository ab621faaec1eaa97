#include "game/Sprite/geParticle.h"

#include "engine/core/Log.h"
#include "game/Node/NodeBindings.h"

#include <new>
#include <unordered_map>

namespace {

// The living particles by their stop ancestor, so that a dying object finds
// the particles that compare with it. Never destroyed: objects may still die
// while the process exits.
std::unordered_multimap<const e2d::Ref*, geParticle*>& particlesByStop()
{
    static auto* particles = new std::unordered_multimap<const e2d::Ref*, geParticle*>();
    return *particles;
}

void forgetParticle(const e2d::Ref* stop, const geParticle* particle)
{
    auto range = particlesByStop().equal_range(stop);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == particle) {
            particlesByStop().erase(it);
            return;
        }
    }
}

} // namespace

geParticle* geParticle::create(const std::string& file, const e2d::Ref* stopAncestor)
{
    auto* particle = new (std::nothrow) geParticle();
    if (!particle) {
        return nullptr;
    }
    // A file that cannot be used leaves whatever the reading got to; start
    // over as a consistent empty system so that nothing later meets half a
    // configuration.
    if (!particle->initWithFile(file)) {
        e2d::log("geParticle: \"%s\" gives an empty particle system", file.c_str());
        particle->initWithTotalParticles(0);
        particle->setEmissionRate(0.0f);
        particle->setTexture(nullptr);
    }
    particle->autorelease();
    if (stopAncestor) {
        particle->_stopAncestor = stopAncestor;
        particle->_hasStopAncestor = true;
        particlesByStop().emplace(stopAncestor, particle);
    }
    return particle;
}

geParticle::~geParticle()
{
    if (_stopAncestor) {
        forgetParticle(_stopAncestor, this);
    }
}

void geParticle::onRefDestroy(const e2d::Ref* ref)
{
    auto& particles = particlesByStop();
    if (particles.empty()) {
        return;
    }
    auto range = particles.equal_range(ref);
    for (auto it = range.first; it != range.second; ++it) {
        it->second->_stopAncestor = nullptr;
    }
    particles.erase(range.first, range.second);
}

e2d::Mat4 geParticle::getNodeToWorldTransform() const
{
    e2d::Mat4 transform = getNodeToParentTransform();
    // A forgotten stop ancestor is null and matches no ancestor.
    for (const e2d::Node* ancestor = getParent(); ancestor && ancestor != _stopAncestor;
         ancestor = ancestor->getParent()) {
        if (!_hasStopAncestor && ancestor->getTag() == kSceneRootTag) {
            break;
        }
        transform = ancestor->getNodeToParentTransform() * transform;
    }
    return transform;
}
