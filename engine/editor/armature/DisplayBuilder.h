#pragma once
// DisplayBuilder: makes the node of a bone's display from its data (a skin,
// a nested armature or a particle system) and keeps the shown node in step
// with its bone every frame. Static operations; main thread only.

namespace e2d {
class Node;
}

namespace editor {

class Bone;
class DecorativeDisplay;

class DisplayBuilder {
public:
    DisplayBuilder() = delete;

    // The node of the decorative display's data, by its type; none for an
    // unknown type.
    static void createDisplay(Bone* bone, DecorativeDisplay* decorativeDisplay);
    // A skin of the sprite frame "<name without extension>.png" (an empty
    // skin for an empty name), with the texture record's pivot and contours
    // and the skin transform; none when the frame is missing.
    static void createSpriteDisplay(Bone* bone, DecorativeDisplay* decorativeDisplay);
    // The skin's anchor point and collider from the texture record of the
    // display's name.
    static void initSpriteDisplay(Bone* bone, DecorativeDisplay* decorativeDisplay, const char* displayName,
                                  e2d::Node* skin);
    // The armature of the display's name, shown by the bone.
    static void createArmatureDisplay(Bone* bone, DecorativeDisplay* decorativeDisplay);
    // The particle system of the display's property list, placed in the
    // bone's armature.
    static void createParticleDisplay(Bone* bone, DecorativeDisplay* decorativeDisplay);
    // Brings the bone's shown node (and its collider, when `dirty`) up to
    // date with the bone's transform.
    static void updateDisplay(Bone* bone, float dt, bool dirty);

private:
    static void updateParticleDisplay(Bone* bone, e2d::Node* display, float dt);
};

} // namespace editor
