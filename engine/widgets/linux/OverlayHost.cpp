/*
 * Converts rectangles between the director's world (design units, origin bottom left) and the
 * platform view's frames (points, origin top left), in both directions. current() takes the GL
 * view's design-to-pixel scales and the platform view's pixels per point at the moment of the
 * call. Both conversions scale offsets from the centres of the frame and the window and divide or
 * multiply by the content scale factor. For example, with a 1920x1080 frame, a 960x540 window,
 * both scales 2 and a factor of 2, the design rectangle (0,0)-(100,50) maps to the frame (0, 490,
 * 100, 50), and designRectOf maps it back.
 */
#include "engine/widgets/linux/OverlayHost.h"

#include "engine/platform/linux/E2DEAGLView.h"
#include "engine/platform/linux/GLViewImpl.h"
#include "engine/scene/Director.h"
#include "engine/scene/Node.h"

namespace e2d {
namespace ui {
namespace detail {

OverlayHost OverlayHost::current()
{
    OverlayHost host;
    // Without a GL view the host keeps its defaults: a null view and all three factors at 1.
    host.glView = Director::getInstance()->getOpenGLView();
    if (!host.glView) {
        return host;
    }
    host.scaleX = host.glView->getScaleX();
    host.scaleY = host.glView->getScaleY();
    host.eaglView = static_cast<E2DEAGLView*>(host.glView->getEAGLView());
    if (host.eaglView) {
        host.contentScaleFactor = host.eaglView->getContentScaleFactor();
    }
    return host;
}

Rect OverlayHost::platformFrameOf(const Node& node) const
{
    const Size content = node.getContentSize();
    // Only the two corners are mapped, so any rotation or skew of the node is ignored and the
    // result is an upright box.
    return platformFrameOf(node.convertToWorldSpace(Vec2::ZERO),
                           node.convertToWorldSpace(Vec2(content.width, content.height)));
}

Rect OverlayHost::platformFrameOf(const Vec2& bottomLeft, const Vec2& topRight) const
{
    if (!glView) {
        return Rect();
    }
    const Size frameSize = glView->getFrameSize();
    const Size winSize = Director::getInstance()->getWinSize();
    const float c = contentScaleFactor;
    // Both x and y are measured from the screen centre. The y offset is subtracted because design
    // y grows upward while the frame's y grows downward.
    const float left = (frameSize.width / 2 + (bottomLeft.x - winSize.width / 2) * scaleX) / c;
    const float top = (frameSize.height / 2 - (topRight.y - winSize.height / 2) * scaleY) / c;
    return Rect(left, top, (topRight.x - bottomLeft.x) * scaleX / c, (topRight.y - bottomLeft.y) * scaleY / c);
}

Rect OverlayHost::designRectOf(const Rect& frame) const
{
    if (!glView) {
        return Rect();
    }
    const Size frameSize = glView->getFrameSize();
    const Size winSize = Director::getInstance()->getWinSize();
    const float c = contentScaleFactor;
    // This inverts platformFrameOf. The frame's origin is its top edge, so the height is
    // subtracted at the end to give a bottom-left origin.
    const float left = winSize.width / 2 + (frame.origin.x * c - frameSize.width / 2) / scaleX;
    const float top = winSize.height / 2 - (frame.origin.y * c - frameSize.height / 2) / scaleY;
    const float width = frame.size.width * c / scaleX;
    const float height = frame.size.height * c / scaleY;
    return Rect(left, top - height, width, height);
}

} // namespace detail
} // namespace ui
} // namespace e2d
