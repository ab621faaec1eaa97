#pragma once
// The movement actions: a straight line (MoveBy, MoveTo), parabolic hops
// (JumpBy, JumpTo) and a cubic Bezier curve (BezierBy, BezierTo), all in the
// parent's coordinates, in points.
//
// The movements add up: before each update they carry their start position
// along with whatever moved the node since their previous update, so several
// movements running on one node at once, and positions set by scripts in the
// meantime, combine instead of overwriting each other. The To forms take
// their displacement from the node's position when they start, so each start
// re-reads the node.
//
// They touch the node only through its virtual position operations.
// create() answers an autoreleased action. Main thread only.

#include "engine/core/Vec2.h"
#include "engine/core/Vec3.h"
#include "engine/scene/Action.h"

namespace e2d {

class MoveBy : public ActionInterval {
public:
    // Moves by (delta.x, delta.y, 0).
    static MoveBy* create(float duration, const Vec2& delta);
    static MoveBy* create3D(float duration, const Vec3& delta);

    MoveBy* clone() const override;
    // A MoveBy by the opposite displacement.
    MoveBy* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float time) override;

protected:
    MoveBy() = default;

    Vec3 _positionDelta;    // displacement over the whole action
    Vec3 _startPosition;    // where t = 0 maps to, moved along with outside changes
    Vec3 _previousPosition; // the position this action set last
};

class MoveTo : public MoveBy {
public:
    // Moves to (position.x, position.y, 0): z goes toward 0.
    static MoveTo* create(float duration, const Vec2& position);
    static MoveTo* create3D(float duration, const Vec3& position);

    MoveTo* clone() const override;
    // reverse() (from MoveBy) answers a MoveBy by the opposite of the
    // displacement of the last start: zero before any start.
    void startWithTarget(Node* target) override;

protected:
    MoveTo() = default;

    Vec3 _endPosition;
};

class JumpBy : public ActionInterval {
public:
    // `jumps` hops of `height` points while moving by `delta`. A negative
    // count is refused (logged): the action then keeps the node in place.
    static JumpBy* create(float duration, const Vec2& delta, float height, int jumps);

    JumpBy* clone() const override;
    JumpBy* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float time) override;

protected:
    JumpBy() = default;
    // Stores the hop parameters; false (nothing stored) for a negative count.
    bool initHops(float duration, float height, int jumps);

    Vec2 _startPosition;
    Vec2 _delta;
    float _height = 0.0f;
    int _jumps = 0;
    Vec2 _previousPosition;
};

class JumpTo : public JumpBy {
public:
    // A negative count is refused (logged) and the destination stays (0, 0).
    static JumpTo* create(float duration, const Vec2& position, float height, int jumps);

    JumpTo* clone() const override;
    // Null: a jump to a fixed point has no reverse.
    JumpBy* reverse() const override;
    void startWithTarget(Node* target) override;

protected:
    JumpTo() = default;

    Vec2 _endPosition;
};

// A cubic Bezier curve from the start: end point and two control points. The
// script bindings pass it as six consecutive floats in this order.
struct BezierConfig {
    Vec2 endPosition;
    Vec2 controlPoint1;
    Vec2 controlPoint2;
};
static_assert(sizeof(BezierConfig) == 6 * sizeof(float), "BezierConfig is six packed floats");

class BezierBy : public ActionInterval {
public:
    // The points are relative to the node's position at the start.
    static BezierBy* create(float duration, const BezierConfig& config);

    BezierBy* clone() const override;
    // The same curve run backwards from its end point.
    BezierBy* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float time) override;

protected:
    BezierBy() = default;

    BezierConfig _config{};
    Vec2 _startPosition;
    Vec2 _previousPosition;
};

class BezierTo : public BezierBy {
public:
    // The points are in the parent's coordinates.
    static BezierTo* create(float duration, const BezierConfig& config);

    BezierTo* clone() const override;
    // Null: a curve to a fixed point has no reverse.
    BezierBy* reverse() const override;
    void startWithTarget(Node* target) override;

protected:
    BezierTo() = default;

    BezierConfig _toConfig{};
};

} // namespace e2d
