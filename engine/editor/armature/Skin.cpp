/*
 * Builds the sprites a bone shows and places them in armature space. The factories run an init
 * through makeSkin, and setSkinData turns the skin data into a local matrix.
 * updateArmatureTransform multiplies that matrix by the bone's armature transform and stores the
 * result as the cached node transform. updateTransform writes the quad from this cached transform,
 * and draw queues it under the armature's model-view matrix.
 */
#include "engine/editor/armature/Skin.h"

#include "engine/core/AffineTransform.h"
#include "engine/core/MathUtil.h"
#include "engine/editor/armature/Armature.h"
#include "engine/editor/armature/Bone.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Director.h"
#include "engine/scene/SpriteFrameCache.h"

#include <new>

namespace editor {
namespace {

// Allocates a skin, runs `init` on it and autoreleases it; null when either fails.
template <class Init>
Skin* makeSkin(Skin* skin, Init init)
{
    // A skin whose init fails is deleted directly, since it was never autoreleased; delete on a
    // null pointer does nothing.
    if (skin && init(skin)) {
        skin->autorelease();
        return skin;
    }
    delete skin;
    return nullptr;
}

} // namespace

Skin* Skin::create()
{
    return makeSkin(new (std::nothrow) Skin(), [](Skin* skin) { return skin->init(); });
}

Skin* Skin::createWithSpriteFrameName(const std::string& spriteFrameName)
{
    return makeSkin(new (std::nothrow) Skin(),
                    [&](Skin* skin) { return skin->initWithSpriteFrameName(spriteFrameName); });
}

Skin* Skin::create(const std::string& fileName)
{
    return makeSkin(new (std::nothrow) Skin(), [&](Skin* skin) { return skin->initWithFile(fileName); });
}

bool Skin::initWithSpriteFrameName(const std::string& spriteFrameName)
{
    // A frame the cache lacks is no skin, and is not worth a log line: a
    // display's frame may simply not be loaded.
    e2d::SpriteFrame* frame = e2d::SpriteFrameCache::getInstance()->getSpriteFrameByName(spriteFrameName);
    // The name is kept even when no frame was found.
    const bool made = frame && initWithSpriteFrame(frame);
    _displayName = spriteFrameName;
    return made;
}

bool Skin::initWithFile(const std::string& fileName)
{
    const bool made = Sprite::initWithFile(fileName);
    _displayName = fileName;
    return made;
}

void Skin::setSkinData(const BaseData& data)
{
    _skinData.copy(&data);
    setScaleX(data.scaleX);
    setScaleY(data.scaleY);
    // Skin data holds radians, while the node takes degrees.
    setRotationSkewX(data.skewX * e2d::kRadiansToDegrees);
    // The y skew turns the other way in the node's rotation skew.
    setRotationSkewY(-data.skewY * e2d::kRadiansToDegrees);
    setPosition(data.x, data.y);
    // The skin transform is taken from the node's own properties before updateArmatureTransform
    // replaces the cached transform with the bone-relative one.
    _skinTransform = getNodeToParentTransform();
    updateArmatureTransform();
}

void Skin::setBone(Bone* bone)
{
    _bone = bone;
    // A bone without an armature leaves the previous armature in place; a null bone clears only
    // the bone.
    if (Armature* armature = bone ? bone->getArmature() : nullptr) {
        _armature = armature;
    }
}

void Skin::updateArmatureTransform()
{
    _transform = _bone ? e2d::TransformConcat(_bone->getNodeToArmatureTransform(), _skinTransform) : _skinTransform;
    // The armature-space transform stands until a property setter dirties it.
    _transformDirty = false;
    _inverseDirty = true;
}

void Skin::updateTransform()
{
    e2d::VertexQuad& quad = _quad;
    // A hidden skin collapses to a zero-area quad rather than skipping the write, so its quad
    // shows nothing.
    if (!_visible) {
        quad.bl.position = quad.br.position = quad.tl.position = quad.tr.position = e2d::Vec3(0, 0, 0);
        return;
    }
    // Only the 2D affine part of the column-major matrix is read, with z taken from the node. For
    // example, an identity transform, zero offset and a 32x16 rect give bl (0,0) and tr (32,16).
    const float* m = getNodeToParentTransform().m;
    const float a = m[0], b = m[1], c = m[4], d = m[5], tx = m[12], ty = m[13];
    const float x1 = _offsetPosition.x;
    const float y1 = _offsetPosition.y;
    const float x2 = x1 + _rect.size.width;
    const float y2 = y1 + _rect.size.height;
    const float z = _positionZ;
    quad.bl.position = e2d::Vec3(a * x1 + c * y1 + tx, b * x1 + d * y1 + ty, z);
    quad.br.position = e2d::Vec3(a * x2 + c * y1 + tx, b * x2 + d * y1 + ty, z);
    quad.tl.position = e2d::Vec3(a * x1 + c * y2 + tx, b * x1 + d * y2 + ty, z);
    quad.tr.position = e2d::Vec3(a * x2 + c * y2 + tx, b * x2 + d * y2 + ty, z);
}

void Skin::draw(e2d::Renderer* renderer, const e2d::Mat4& transform, uint32_t flags)
{
    (void)transform;
    // Without a shader state nothing is queued.
    if (!_glProgramState) {
        return;
    }
    // The armature loaded its model-view transform; the quad is in its space.
    const e2d::Mat4& modelView = _director->getMatrix(e2d::MatrixStackType::MODELVIEW);
    // A skin without a texture is queued with texture name 0.
    _quadCommand.init(_globalZOrder, _texture ? _texture->getName() : 0, _glProgramState, _blendFunc, &_quad, 1,
                      modelView, flags);
    renderer->addCommand(&_quadCommand);
}

e2d::Mat4 Skin::getNodeToWorldTransform() const
{
    // A skin without a bone or armature falls back to the plain sprite transform.
    Armature* armature = _bone ? _bone->getArmature() : nullptr;
    if (!armature) {
        return Sprite::getNodeToWorldTransform();
    }
    // The cached node-to-parent transform is already in armature space, so only the armature's
    // world transform is put in front of it.
    return e2d::TransformConcat(armature->getNodeToWorldTransform(), getNodeToParentTransform());
}

} // namespace editor
