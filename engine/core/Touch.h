#pragma once
// Touch: one finger on the screen, from its BEGAN to its ENDED or CANCELLED.
// The GL view creates it, updates it at every move and releases it after the
// last dispatch; a listener that keeps a touch longer must retain it.
// Positions are kept in view coordinates: design-resolution units with the
// origin at the top left of the design area; the getLocation family answers
// them in GL coordinates (origin bottom left) through the director's
// convertToGL. Main thread only.

#include "engine/core/Ref.h"
#include "engine/core/Vec2.h"

namespace e2d {

class Touch : public Ref {
public:
    Touch() = default;

    // The view's slot number for the finger (0 ... 14).
    int getId() const { return _id; }
    // Records a new position; the first call also sets the start and the
    // previous position to it.
    void setTouchInfo(int id, float x, float y);

    Vec2 getLocationInView() const { return _point; }
    Vec2 getPreviousLocationInView() const { return _prevPoint; }
    Vec2 getStartLocationInView() const { return _startPoint; }
    // The move since the previous position, in view coordinates.
    Vec2 getDeltaInView() const { return _point - _prevPoint; }

    // The same positions in GL coordinates.
    Vec2 getLocation() const;
    Vec2 getPreviousLocation() const;
    Vec2 getStartLocation() const;
    // getLocation() - getPreviousLocation().
    Vec2 getDelta() const;

private:
    int _id = 0;
    bool _startPointCaptured = false;
    Vec2 _startPoint;
    Vec2 _point;
    Vec2 _prevPoint;
};

} // namespace e2d
