#pragma once
// phPhysicsDrawNode: a scene node that draws the fixtures of a physics world
// over the game, in outline and translucent fill, coloured by the state of
// their body (see drawWorld), and, when the debug draw's joint flag is set,
// the world's joints as lines. The scripts place it in the scene through
// lib2d.phPhysicsDrawNode_create(world). Each frame it queues one custom
// render command, which draws the world through its GLESDebugDraw under the
// node's transform, at the scripts' current pixels per metre, so the shapes
// line up with what the scripts place in pixels.
//
// The node does not retain the world; once the world is destroyed the node
// draws nothing. Main thread only.

#include "engine/render/CustomCommand.h"
#include "engine/scene/Node.h"
#include "physics/common/phDraw.h"

#include <memory>

class GLESDebugDraw;
class phFixture;
class phJoint;
class phPhysics;
struct phTransform;

class phPhysicsDrawNode : public e2d::Node {
public:
    // Body colours (red, green, blue).
    static constexpr phColor kInactiveColor{0.5f, 0.5f, 0.3f};
    static constexpr phColor kStaticColor{0.5f, 0.9f, 0.5f};
    static constexpr phColor kKinematicColor{0.5f, 0.5f, 0.9f};
    static constexpr phColor kSleepingColor{0.6f, 0.6f, 0.6f};
    static constexpr phColor kAwakeColor{0.9f, 0.7f, 0.7f};
    // Joint lines.
    static constexpr phColor kJointColor{0.5f, 0.8f, 0.8f};

    // Autoreleased: attach it to the scene graph in the same frame. Null when
    // init fails. The world is not retained.
    static phPhysicsDrawNode* create(phPhysics* world);
    ~phPhysicsDrawNode() override;

    // Creates the debug draw, drawing shapes only (phDraw::e_shapeBit).
    bool init() override;
    // Queues the node's command with the node's global order.
    void draw(e2d::Renderer* renderer, const e2d::Mat4& transform, uint32_t flags) override;

    // With the shape flag, every fixture of every body, in list order, in the
    // colour of its body: inactive, static, kinematic, dynamic asleep or
    // dynamic awake; then, with the joint flag, every joint. Uses the render
    // host's matrices as they are.
    void drawWorld();
    // One joint as segments in kJointColor: a pulley's rope from each ground
    // anchor down to its body's anchor and between the two ground anchors;
    // any other joint from each body's origin to its anchor and between the
    // two anchors.
    void drawJoint(const phJoint* joint);

    GLESDebugDraw* getDebugDraw() const { return _debugDraw.get(); }
    phPhysics* getWorld() const { return _world; }

protected:
    phPhysicsDrawNode() = default;

    // The command's work: the model-view stack loaded with `transform`, the
    // position attribute only, the world drawn, the stack restored.
    void onDraw(e2d::Renderer* renderer, const e2d::Mat4& transform);
    // One fixture at its body's transform.
    void drawShape(const phFixture* fixture, const phTransform& xf, const phColor& color);

private:
    std::unique_ptr<GLESDebugDraw> _debugDraw;
    e2d::CustomCommand _command;
    phPhysics* _world = nullptr; // not owned
};
