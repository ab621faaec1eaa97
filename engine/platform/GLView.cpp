/*
 * Maps between the window's pixels and the game's design resolution, and turns the platform's
 * touch reports into touch events. setFrameSize records the window size. setDesignResolutionSize
 * then derives the two scale factors and a centred viewport from it under the chosen policy.
 * Viewport, scissor and touch coordinates all pass through those factors and the viewport origin.
 * Touches live in file-level tables shared by every view: a platform id maps to a slot, and each
 * slot holds one reference to its Touch; begin fills slots, move updates them, and end or cancel
 * dispatches, frees the slot and drops that reference.
 */
#include "engine/platform/GLView.h"

#include "engine/core/EventDispatcher.h"
#include "engine/core/EventTouch.h"
#include "engine/core/Log.h"
#include "engine/core/Touch.h"
#include "engine/scene/Director.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace e2d {

namespace {

// Held by value: setGLContextAttrs copies into it and getGLContextAttrs answers a copy.
GLContextAttrs s_glContextAttrs;

// The fingers being tracked, shared by every view: the platform's touch id to
// a slot, the slots' touches (one reference each) and a bit per used slot.
std::map<intptr_t, int> s_touchIdToSlot;
Touch* s_touchSlots[GLView::kMaxTouches] = {};
uint32_t s_usedSlotBits = 0;

// The lowest free slot, or -1 when all are in use.
int takeFreeSlot()
{
    // Scans from slot 0, so when slots 0 and 1 are taken and slot 0 is later freed, the next
    // finger gets slot 0 again.
    for (int slot = 0; slot < GLView::kMaxTouches; ++slot) {
        const uint32_t bit = 1u << slot;
        if (!(s_usedSlotBits & bit)) {
            s_usedSlotBits |= bit;
            return slot;
        }
    }
    return -1;
}

void freeSlot(int slot, std::map<intptr_t, int>::iterator idEntry)
{
    // Clears all three tables together but releases nothing; the caller releases the slot's Touch
    // after dispatching it.
    s_touchSlots[slot] = nullptr;
    s_usedSlotBits &= ~(1u << slot);
    s_touchIdToSlot.erase(idEntry);
}

// One event for the touches of a batch; nothing when none survived.
void dispatchTouches(const std::vector<Touch*>& touches, EventTouch::EventCode code)
{
    if (touches.empty()) {
        return;
    }
    EventTouch event;
    event.setTouches(touches);
    event.setEventCode(code);
    Director::getInstance()->getEventDispatcher()->dispatchEvent(&event);
}

} // namespace

GLView::GLView() = default;

GLView::~GLView() = default;

void GLView::pollInputEvents()
{
    pollEvents();
}

void GLView::setFrameSize(float width, float height)
{
    // Also resets the design size to the screen size; scales and viewport are not recomputed, so
    // setDesignResolutionSize must follow to apply a policy.
    _screenSize = Size(width, height);
    _designResolutionSize = _screenSize;
}

void GLView::setDesignResolutionSize(float width, float height, ResolutionPolicy policy)
{
    // A zero side is ignored, keeping the previous design size and policy.
    if (width == 0.0f || height == 0.0f) {
        return;
    }
    _designResolutionSize = Size(width, height);
    _resolutionPolicy = policy;
    updateDesignResolutionSize();
}

void GLView::updateDesignResolutionSize()
{
    const Size& screen = _screenSize;
    Size& design = _designResolutionSize;
    // Until both sizes are positive, the scales and viewport keep their previous values.
    if (screen.width <= 0 || screen.height <= 0 || design.width <= 0 || design.height <= 0) {
        return;
    }
    _scaleX = screen.width / design.width;
    _scaleY = screen.height / design.height;

    // Example: screen 1280x720, design 960x640 gives scaleX 1.333 and scaleY 1.125. SHOW_ALL uses
    // 1.125, for a 1080x720 viewport at x 100. NO_BORDER uses 1.333, for 1280x853.3 at y -66.7.
    // FIXED_HEIGHT uses 1.125 and widens the design to ceil(1137.8) = 1138.
    switch (_resolutionPolicy) {
    case ResolutionPolicy::NO_BORDER:
        _scaleX = _scaleY = std::max(_scaleX, _scaleY);
        break;
    case ResolutionPolicy::SHOW_ALL:
        _scaleX = _scaleY = std::min(_scaleX, _scaleY);
        break;
    case ResolutionPolicy::FIXED_HEIGHT:
        _scaleX = _scaleY;
        design.width = std::ceil(screen.width / _scaleX);
        break;
    case ResolutionPolicy::FIXED_WIDTH:
        _scaleY = _scaleX;
        design.height = std::ceil(screen.height / _scaleY);
        break;
    default:
        break; // EXACT_FIT: stretched
    }

    const float viewPortW = design.width * _scaleX;
    const float viewPortH = design.height * _scaleY;
    _viewPortRect.setRect((screen.width - viewPortW) / 2, (screen.height - viewPortH) / 2, viewPortW, viewPortH);

    // The director receives the design size after FIXED_HEIGHT or FIXED_WIDTH has changed it.
    Director::getInstance()->onDesignResolutionChanged(design);
}

Size GLView::getVisibleSize() const
{
    if (_resolutionPolicy == ResolutionPolicy::NO_BORDER) {
        // Under NO_BORDER part of the design lies off screen, so only the screen divided by the
        // common scale is visible: 1280x720 / 1.333 gives 960x540 of the 960x640 design, with
        // origin y (640 - 540) / 2 = 50.
        return Size(_screenSize.width / _scaleX, _screenSize.height / _scaleY);
    }
    return _designResolutionSize;
}

Vec2 GLView::getVisibleOrigin() const
{
    if (_resolutionPolicy == ResolutionPolicy::NO_BORDER) {
        return Vec2((_designResolutionSize.width - _screenSize.width / _scaleX) / 2,
                    (_designResolutionSize.height - _screenSize.height / _scaleY) / 2);
    }
    return Vec2::ZERO;
}

Rect GLView::getVisibleRect() const
{
    return Rect(getVisibleOrigin(), getVisibleSize());
}

void GLView::setViewPortInPoints(float x, float y, float w, float h)
{
    // Points become window pixels by scaling and then offsetting by the viewport origin, which is
    // negative under NO_BORDER. The casts truncate fractions toward zero.
    glViewport(static_cast<GLint>(x * _scaleX + _viewPortRect.origin.x),
               static_cast<GLint>(y * _scaleY + _viewPortRect.origin.y), static_cast<GLsizei>(w * _scaleX),
               static_cast<GLsizei>(h * _scaleY));
}

void GLView::setScissorInPoints(float x, float y, float w, float h)
{
    glScissor(static_cast<GLint>(x * _scaleX + _viewPortRect.origin.x),
              static_cast<GLint>(y * _scaleY + _viewPortRect.origin.y), static_cast<GLsizei>(w * _scaleX),
              static_cast<GLsizei>(h * _scaleY));
}

bool GLView::isScissorEnabled()
{
    return glIsEnabled(GL_SCISSOR_TEST) != GL_FALSE;
}

Rect GLView::getScissorRect()
{
    // The inverse of setScissorInPoints: the box GL holds, in pixels, turned back into design
    // points.
    GLint box[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    const float x = (static_cast<float>(box[0]) - _viewPortRect.origin.x) / _scaleX;
    const float y = (static_cast<float>(box[1]) - _viewPortRect.origin.y) / _scaleY;
    return Rect(x, y, static_cast<float>(box[2]) / _scaleX, static_cast<float>(box[3]) / _scaleY);
}

void GLView::placeTouch(Touch* touch, int slot, float x, float y) const
{
    // The slot number doubles as the touch's id, so ids seen by listeners stay small and are
    // reused.
    touch->setTouchInfo(slot, (x - _viewPortRect.origin.x) / _scaleX, (y - _viewPortRect.origin.y) / _scaleY);
}

void GLView::handleTouchesBegin(int num, intptr_t ids[], float xs[], float ys[])
{
    std::vector<Touch*> began;
    for (int i = 0; i < num; ++i) {
        // A repeated begin for a finger already down is skipped, so it keeps its slot and Touch.
        if (s_touchIdToSlot.count(ids[i])) {
            continue; // this finger is already down
        }
        const int slot = takeFreeSlot();
        if (slot < 0) {
            continue; // every slot is taken: this finger is ignored for its whole life
        }
        Touch* touch = new Touch(); // the slot's reference
        s_touchSlots[slot] = touch;
        placeTouch(touch, slot, xs[i], ys[i]);
        s_touchIdToSlot.emplace(ids[i], slot);
        began.push_back(touch);
    }
    dispatchTouches(began, EventTouch::EventCode::BEGAN);
}

void GLView::handleTouchesMove(int num, intptr_t ids[], float xs[], float ys[])
{
    std::vector<Touch*> moved;
    for (int i = 0; i < num; ++i) {
        auto it = s_touchIdToSlot.find(ids[i]);
        if (it == s_touchIdToSlot.end()) {
            continue; // never began, or the sixteenth finger
        }
        Touch* touch = s_touchSlots[it->second];
        // The tables disagree; the whole batch is abandoned, including touches already collected
        // for it, and no move event is sent.
        if (!touch) {
            log("GLView: touch id %ld maps to empty slot %d; move batch dropped", static_cast<long>(ids[i]),
                it->second);
            return;
        }
        placeTouch(touch, it->second, xs[i], ys[i]);
        moved.push_back(touch);
    }
    dispatchTouches(moved, EventTouch::EventCode::MOVED);
}

void GLView::handleTouchesEnd(int num, intptr_t ids[], float xs[], float ys[])
{
    handleTouchesOfEndOrCancel(TouchPhase::ENDED, num, ids, xs, ys);
}

void GLView::handleTouchesCancel(int num, intptr_t ids[], float xs[], float ys[])
{
    handleTouchesOfEndOrCancel(TouchPhase::CANCELLED, num, ids, xs, ys);
}

void GLView::handleTouchesOfEndOrCancel(TouchPhase phase, int num, intptr_t ids[], float xs[], float ys[])
{
    std::vector<Touch*> finished;
    for (int i = 0; i < num; ++i) {
        auto it = s_touchIdToSlot.find(ids[i]);
        if (it == s_touchIdToSlot.end()) {
            continue;
        }
        const int slot = it->second;
        Touch* touch = s_touchSlots[slot];
        if (!touch) {
            // The tables disagree; forget the stale id and go on, so the
            // touches already taken out of the tables still end and die.
            log("GLView: touch id %ld maps to empty slot %d; entry skipped", static_cast<long>(ids[i]), slot);
            freeSlot(slot, it);
            continue;
        }
        placeTouch(touch, slot, xs[i], ys[i]);
        finished.push_back(touch);
        // The slot is freed at once, so a later begin may reuse it. The Touch stays alive through
        // dispatch because its reference is released only afterwards.
        freeSlot(slot, it);
    }
    dispatchTouches(finished,
                    phase == TouchPhase::ENDED ? EventTouch::EventCode::ENDED : EventTouch::EventCode::CANCELLED);
    // The slots' references: a touch that no listener kept dies here.
    for (Touch* touch : finished) {
        touch->release();
    }
}

Touch*& GLView::touchInSlot(int slot)
{
    // Answers the slot itself, so a caller can read or replace its pointer. The slot must lie in 0
    // to kMaxTouches - 1.
    return s_touchSlots[slot];
}

void GLView::setGLContextAttrs(GLContextAttrs& glContextAttrs)
{
    s_glContextAttrs = glContextAttrs;
}

GLContextAttrs GLView::getGLContextAttrs()
{
    return s_glContextAttrs;
}

} // namespace e2d
