#pragma once
// The two touch listeners. EventListenerTouchOneByOne sees each touch on its
// own: it claims a touch by answering true from onTouchBegan, then receives
// that touch's moves and end; with swallowTouches set, a claimed touch
// reaches no later one-by-one listener and is taken out of what the
// all-at-once listeners see. EventListenerTouchAllAtOnce receives the
// touches of each phase together. The dispatcher calls these callbacks
// itself. Main thread only.

#include "engine/core/EventListener.h"

#include <vector>

namespace e2d {

class Touch;

class EventListenerTouchOneByOne : public EventListener {
public:
    static const ListenerID LISTENER_ID; // "__ge_touch_one_by_one"

    // Autoreleased; null on failure.
    static EventListenerTouchOneByOne* create();

    // Needs onTouchBegan.
    bool checkAvailable() override;
    EventListenerTouchOneByOne* clone() override;

    void setSwallowTouches(bool needSwallow) { _needSwallow = needSwallow; }
    bool isSwallowTouches() const { return _needSwallow; }
    // The touches this listener claimed and that have not ended yet.
    const std::vector<Touch*>& getClaimedTouches() const { return _claimedTouches; }

    std::function<bool(Touch*, Event*)> onTouchBegan;
    std::function<void(Touch*, Event*)> onTouchMoved;
    std::function<void(Touch*, Event*)> onTouchEnded;
    std::function<void(Touch*, Event*)> onTouchCancelled;

    EventListenerTouchOneByOne() = default;
    bool init();

protected:
    std::vector<Touch*> _claimedTouches;
    bool _needSwallow = false;

    friend class EventDispatcher;
};

class EventListenerTouchAllAtOnce : public EventListener {
public:
    static const ListenerID LISTENER_ID; // "__ge_touch_all_at_once"

    // Autoreleased; null on failure.
    static EventListenerTouchAllAtOnce* create();

    // Needs at least one of the four callbacks.
    bool checkAvailable() override;
    EventListenerTouchAllAtOnce* clone() override;

    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesBegan;
    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesMoved;
    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesEnded;
    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesCancelled;

    EventListenerTouchAllAtOnce() = default;
    bool init();
};

} // namespace e2d
