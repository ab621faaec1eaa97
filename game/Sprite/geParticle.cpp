#include "game/Sprite/geParticle.h"

#include "engine/core/Log.h"
#include "game/Node/NodeBindings.h"

#include <new>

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
    particle->_stopAncestor = stopAncestor;
    return particle;
}

e2d::Mat4 geParticle::getNodeToWorldTransform() const
{
    e2d::Mat4 transform = getNodeToParentTransform();
    for (const e2d::Node* ancestor = getParent(); ancestor && ancestor != _stopAncestor;
         ancestor = ancestor->getParent()) {
        if (!_stopAncestor && ancestor->getTag() == kSceneRootTag) {
            break;
        }
        transform = ancestor->getNodeToParentTransform() * transform;
    }
    return transform;
}
