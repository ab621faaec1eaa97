#pragma once
// AnimationCache: the registry of named frame animations (each retained).
// getInstance() creates it empty on first use; the director's reset destroys
// it. Main thread only.

#include "engine/core/Map.h"
#include "engine/core/Ref.h"

#include <string>

namespace e2d {

class Animation;

class AnimationCache : public Ref {
public:
    static AnimationCache* getInstance();
    static void destroyInstance();

    ~AnimationCache() override;

    // Stores the animation under the name (retained), replacing any other.
    void addAnimation(Animation* animation, const std::string& name);
    void removeAnimation(const std::string& name);
    // Null when none has the name.
    Animation* getAnimation(const std::string& name) const;

private:
    AnimationCache() = default;

    Map<std::string, Animation*> _animations;
};

} // namespace e2d
