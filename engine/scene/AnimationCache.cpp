/*
 * Keeps one process-wide animation cache keyed by name. getInstance creates it on first use;
 * destroyInstance releases it and nulls the pointer, so the next getInstance makes a fresh, empty
 * cache.
 */
#include "engine/scene/AnimationCache.h"

#include "engine/scene/Animation.h"

namespace e2d {

namespace {

AnimationCache* s_sharedAnimationCache = nullptr;

} // namespace

AnimationCache* AnimationCache::getInstance()
{
    if (!s_sharedAnimationCache) {
        s_sharedAnimationCache = new AnimationCache();
    }
    return s_sharedAnimationCache;
}

void AnimationCache::destroyInstance()
{
    E2D_SAFE_RELEASE_NULL(s_sharedAnimationCache);
}

AnimationCache::~AnimationCache() = default;

void AnimationCache::addAnimation(Animation* animation, const std::string& name)
{
    // A null animation is ignored, and any animation already stored under the name stays.
    if (animation) {
        _animations.insert(name, animation);
    }
}

void AnimationCache::removeAnimation(const std::string& name)
{
    _animations.erase(name);
}

Animation* AnimationCache::getAnimation(const std::string& name) const
{
    return _animations.at(name);
}

} // namespace e2d
