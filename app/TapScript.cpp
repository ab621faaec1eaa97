/*
 * Plays scripted taps through the platform view, one tick at a time. The constructor orders the
 * taps by afterFrame, and the stable sort keeps taps with the same tick in their given order. Each
 * onTickDone call either lifts the tap pressed on the previous call or presses the next due tap,
 * always with the same touch id.
 */
#include "app/TapScript.h"

#include "engine/platform/linux/E2DEAGLView.h"
#include "engine/platform/linux/GLViewImpl.h"
#include "engine/scene/Director.h"

#include <algorithm>

namespace {

constexpr intptr_t kTapTouchId = 1;

e2d::E2DEAGLView* currentPlatformView()
{
    e2d::Director* director = e2d::Director::getInstance();
    auto* view = director ? dynamic_cast<e2d::GLViewImpl*>(director->getOpenGLView()) : nullptr;
    return view ? view->getPlatformView() : nullptr;
}

} // namespace

TapScript::TapScript(std::vector<GameTap> taps) : _taps(std::move(taps))
{
    std::stable_sort(_taps.begin(), _taps.end(),
                     [](const GameTap& a, const GameTap& b) { return a.afterFrame < b.afterFrame; });
}

void TapScript::onTickDone(unsigned long long ticks)
{
    e2d::E2DEAGLView* view = currentPlatformView();
    if (_down) {
        // The finger lifts one tick after it went down.
        _down = false;
        // _next already moved past the pressed tap, so it sits one back.
        const GameTap& tap = _taps[_next - 1];
        if (view) {
            view->touchesEnded({e2d::PlatformTouch{kTapTouchId, tap.x, tap.y}});
        }
        return; // the next tap goes down after the following tick at the soonest
    }
    // A tap with afterFrame 5 goes down on the first call where ticks reaches 5.
    if (_next < _taps.size() && ticks >= static_cast<unsigned long long>(_taps[_next].afterFrame)) {
        const GameTap& tap = _taps[_next++];
        if (view) {
            view->touchesBegan({e2d::PlatformTouch{kTapTouchId, tap.x, tap.y}});
            // With no view, the tap is still used up but nothing stays down.
            _down = true;
        }
    }
}
