#pragma once
// OverlayHost: what the widgets' platform views need to know of the GL view
// they lie over -- the director's GL view, its platform view (the superview
// of every overlay view), the design-to-pixel scales and the platform view's
// pixels per point. Read afresh each time: the GL view may change. Main
// thread only.

#include "engine/core/Geometry.h"

namespace e2d {

class E2DEAGLView;
class GLView;
class Node;

namespace ui {
namespace detail {

struct OverlayHost {
    GLView* glView = nullptr;         // null without a GL view
    E2DEAGLView* eaglView = nullptr;  // null without a platform view
    float scaleX = 1.0f;              // pixels per design point
    float scaleY = 1.0f;
    float contentScaleFactor = 1.0f;  // pixels per platform point

    // The director's GL view now (scales 1 without one).
    static OverlayHost current();
    // Where `node`'s content rectangle lies on the screen, in the platform
    // view's points (origin top left); zero without a GL view.
    Rect platformFrameOf(const Node& node) const;
    // Where the rectangle from `bottomLeft` to `topRight` of the director's
    // world (design units, origin bottom left) lies on the screen, the same
    // way.
    Rect platformFrameOf(const Vec2& bottomLeft, const Vec2& topRight) const;
    // The other way: where a platform frame (points, origin top left) lies
    // in the director's world (design units, origin bottom left); zero
    // without a GL view.
    Rect designRectOf(const Rect& platformFrame) const;
};

} // namespace detail
} // namespace ui
} // namespace e2d
