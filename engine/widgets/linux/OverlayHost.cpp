#include "engine/widgets/linux/OverlayHost.h"

#include "engine/platform/linux/E2DEAGLView.h"
#include "engine/platform/linux/GLViewImpl.h"
#include "engine/scene/Director.h"

namespace e2d {
namespace ui {
namespace detail {

OverlayHost OverlayHost::current()
{
    OverlayHost host;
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

} // namespace detail
} // namespace ui
} // namespace e2d
