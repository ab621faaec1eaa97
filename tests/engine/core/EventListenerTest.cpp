/*
 * Each test checks one listener type against real dispatch: it builds a listener, sets its
 * callbacks and hands it with an event to deliver(), which makes a fresh enabled dispatcher,
 * registers the listener at fixed priority, dispatches once and releases the dispatcher. Callbacks
 * append labels to the fixture's calls vector, so each test ends by comparing the labels in order.
 * Clones are delivered as well, which shows a copy carries the callbacks of its source. The last
 * test checks a focus event on its own, without any dispatch.
 */
#include "engine/core/AutoreleasePool.h"
#include "engine/core/EventAcceleration.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventFocus.h"
#include "engine/core/EventKeyboard.h"
#include "engine/core/EventListenerAcceleration.h"
#include "engine/core/EventListenerCustom.h"
#include "engine/core/EventListenerKeyboard.h"
#include "engine/core/EventListenerMouse.h"
#include "engine/core/EventMouse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace e2d {
namespace {

using Calls = std::vector<std::string>;

// Each listener is registered alone (fixed priority) with a dispatcher of
// its own, which needs no scene.
class EventListenerTest : public ::testing::Test {
protected:
    // Clearing the current autorelease pool after each test releases the objects the test left in
    // it, so listeners from one test do not carry into the next.
    ~EventListenerTest() override { PoolManager::getInstance()->getCurrentPool()->clear(); }

    static void deliver(EventListener* listener, Event* event)
    {
        // A new dispatcher per call means no registration from an earlier delivery can also
        // receive this event.
        auto* dispatcher = new EventDispatcher();
        dispatcher->setEnabled(true);
        dispatcher->addEventListenerWithFixedPriority(listener, 1);
        dispatcher->dispatchEvent(event);
        dispatcher->release();
    }

    Calls calls;
};

TEST_F(EventListenerTest, KeyboardCallsTheCallbackOfThePhaseWhenSet)
{
    auto* listener = EventListenerKeyboard::create();
    // With no callback set the keyboard listener reports itself unavailable; setting only
    // onKeyPressed is enough to make it available.
    EXPECT_FALSE(listener->checkAvailable());
    listener->onKeyPressed = [&](EventKeyboard::KeyCode, Event*) { calls.push_back("pressed"); };
    EXPECT_TRUE(listener->checkAvailable());
    EXPECT_EQ(listener->getListenerID(), "__ge_keyboard");

    EventKeyboard pressed(EventKeyboard::KeyCode::KEY_BACK, true);
    EventKeyboard released(EventKeyboard::KeyCode::KEY_BACK, false);
    deliver(listener, &pressed);
    deliver(listener, &released); // no onKeyReleased: nothing
    // The copy keeps onKeyPressed, which is why the expected list holds a second "pressed".
    EventListenerKeyboard* copy = listener->clone();
    deliver(copy, &pressed);
    EXPECT_EQ(calls, (Calls{"pressed", "pressed"}));
}

TEST_F(EventListenerTest, MouseCallsTheCallbackOfItsKindOnly)
{
    auto* listener = EventListenerMouse::create();
    EXPECT_TRUE(listener->checkAvailable());
    listener->onMouseDown = [&](Event*) { calls.push_back("down"); };
    listener->onMouseUp = [&](Event*) { calls.push_back("up"); };
    listener->onMouseMove = [&](Event*) { calls.push_back("move"); };
    listener->onMouseScroll = [&](Event*) { calls.push_back("scroll"); };
    // MOUSE_NONE and the out-of-range value 9 match no callback, so only the four real kinds leave
    // a label, in delivery order.
    for (auto type : {EventMouse::MouseEventType::MOUSE_NONE, EventMouse::MouseEventType::MOUSE_DOWN,
                      EventMouse::MouseEventType::MOUSE_UP, EventMouse::MouseEventType::MOUSE_MOVE,
                      EventMouse::MouseEventType::MOUSE_SCROLL, static_cast<EventMouse::MouseEventType>(9)}) {
        EventMouse event(type);
        deliver(listener, &event);
    }
    EXPECT_EQ(calls, (Calls{"down", "up", "move", "scroll"}));
}

TEST_F(EventListenerTest, AccelerationHandsOverItsOwnCopyOfTheSample)
{
    Acceleration sample;
    sample.x = 0.5;
    sample.timestamp = 2.0;
    double seen = 0;
    auto* listener = EventListenerAcceleration::create([&](Acceleration* acc, Event*) { seen = acc->x + acc->timestamp; });
    EventAcceleration event(sample);
    // Changed after the event was built; the callback still sees 0.5 + 2.0 = 2.5, so the event
    // holds its own copy.
    sample.x = 9;
    deliver(listener->clone(), &event);
    EXPECT_DOUBLE_EQ(seen, 2.5);
    EXPECT_EQ(listener->getListenerID(), "__ge_acceleration");
}

TEST_F(EventListenerTest, CustomListenerUsesTheEventNameAsId)
{
    auto* listener = EventListenerCustom::create("game_over", [&](EventCustom* event) {
        calls.push_back(event->getEventName() + (event->getUserData() ? " with data" : ""));
    });
    EXPECT_EQ(listener->getListenerID(), "game_over");
    // A listener that no dispatcher has taken yet reports paused and unregistered.
    EXPECT_TRUE(listener->isPaused());
    EXPECT_FALSE(listener->isRegistered());
    EventCustom event("game_over");
    int data = 0;
    event.setUserData(&data);
    deliver(listener->clone(), &event);
    EXPECT_EQ(calls, Calls{"game_over with data"});
}

TEST(EventTest, FocusKeepsWidgetsAndTypesAreSet)
{
    // These pointers only serve as distinct values; the test compares them and nothing more.
    auto* losing = reinterpret_cast<ui::Widget*>(0x10);
    auto* getting = reinterpret_cast<ui::Widget*>(0x20);
    EventFocus focus(losing, getting);
    EXPECT_EQ(focus.getWidgetLoseFocus(), losing);
    EXPECT_EQ(focus.getWidgetGetFocus(), getting);
    EXPECT_EQ(focus.getType(), Event::Type::FOCUS);
    EXPECT_FALSE(focus.isStopped());
    EXPECT_EQ(focus.getCurrentTarget(), nullptr);
}

} // namespace
} // namespace e2d
