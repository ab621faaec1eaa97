#include "engine/platform/linux/E2DOverlayView.h"

#include "engine/platform/linux/E2DEAGLView.h"

namespace e2d {

E2DOverlayView::~E2DOverlayView()
{
    // No callbacks from here: the subclass is gone already.
    if (_superview) {
        _superview->removeSubview(this);
    }
}

void E2DOverlayView::removeFromSuperview()
{
    if (!_superview) {
        return;
    }
    if (isFirstResponder()) {
        resignFirstResponder();
    }
    // The resignation's callbacks may have moved the view already.
    if (_superview) {
        _superview->removeSubview(this);
    }
}

bool E2DOverlayView::isFirstResponder() const
{
    return _superview && _superview->getKeyboardSubview() == this;
}

bool E2DOverlayView::becomeFirstResponder()
{
    if (!canBecomeFirstResponder() || !_superview) {
        return false;
    }
    return _superview->takeKeyboard(this);
}

bool E2DOverlayView::resignFirstResponder()
{
    if (isFirstResponder()) {
        _superview->giveUpKeyboard(this);
    }
    return true;
}

} // namespace e2d
