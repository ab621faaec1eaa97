// Touch and mouse listeners as scripts use them: synthetic touches and mouse
// events sent through the director's event dispatcher (as the GL view sends
// them) reach the Lua functions of each kind, in GL coordinates, with the
// one-by-one claim and swallow rules; and wrong arguments.
#include "tests/game/StageFixture.h"

#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListenerTouch.h"
#include "engine/core/EventMouse.h"
#include "engine/core/EventTouch.h"
#include "engine/core/Touch.h"
#include "engine/scene/Scene.h"

#include <gtest/gtest.h>

#include <string>

namespace e2d::test {
namespace {

// Gives the director the window size a GL view would give it.
struct WindowSize : Director {
    static void set(Director* director, const Size& size) { director->*(&WindowSize::_winSizeInPoints) = size; }
};

constexpr float kWindowWidth = 480;
constexpr float kWindowHeight = 320;

class TouchListenerTest : public StageTest {
protected:
    void SetUp() override
    {
        StageTest::SetUp();
        WindowSize::set(director, Size(kWindowWidth, kWindowHeight));
        director->setProjection(Director::PROJECTION_2D);
        director->getEventDispatcher()->setEnabled(true);
        // Every call is recorded as kind:listener:values; began answers
        // answers[listener name] ('error' raises).
        ASSERT_EQ(run(R"(
          calls = {}
          names = {}
          answers = {}
          local n = rounded
          local function record(text) calls[#calls + 1] = text end
          function onBegan(l, x, y, id)
            record('began:' .. names[l] .. ':' .. n(x) .. ',' .. n(y) .. ':' .. id)
            local answer = answers[names[l]]
            if answer == 'error' then error('began failed') end
            return answer
          end
          function onMoved(l, x, y, dx, dy, id)
            record('moved:' .. names[l] .. ':' .. n(x) .. ',' .. n(y) .. ':' .. n(dx) .. ',' .. n(dy) .. ':' .. id)
          end
          function onEnded(l, x, y, id) record('ended:' .. names[l] .. ':' .. n(x) .. ',' .. n(y) .. ':' .. id) end
          P.geTouchListener_setCallback('OnBegan', onBegan)
          P.geTouchListener_setCallback('OnMoved', onMoved)
          P.geTouchListener_setCallback('OnEnded', onEnded)
          -- A touch listener on a new stage node at local z; fixed priority when given.
          function listen(name, z, priority)
            local target = node()
            P.geNode_setLocalZOrder(target, z or 0)
            local l = P.geTouchListener_create()
            names[l] = name
            P.geNode_addListener(target, l, priority)
            return l, target
          end
          function joined() local text = table.concat(calls, ' '); calls = {}; return text end
        )"),
                  "");
    }

    void TearDown() override
    {
        for (Touch* touch : _touches) {
            touch->release();
        }
        StageTest::TearDown();
    }

    // A finger at a point in view coordinates (origin top left).
    Touch* finger(int id, float x, float y)
    {
        auto* touch = new Touch();
        touch->setTouchInfo(id, x, y);
        _touches.push_back(touch);
        return touch;
    }

    // One touch phase through the dispatcher, as the GL view sends it. The
    // stage's children are sorted first, as the frame's visit leaves them.
    void send(EventTouch::EventCode code, Touch* touch)
    {
        director->getRunningScene()->sortAllChildren();
        EventTouch event;
        event.setEventCode(code);
        event.setTouches({touch});
        director->getEventDispatcher()->dispatchEvent(&event);
    }

    // A whole tap with one move: began at (x, y), moved by (10, 20), ended.
    void tap(int id, float x, float y)
    {
        Touch* touch = finger(id, x, y);
        send(EventTouch::EventCode::BEGAN, touch);
        touch->setTouchInfo(id, x + 10, y + 20);
        send(EventTouch::EventCode::MOVED, touch);
        send(EventTouch::EventCode::ENDED, touch);
    }

private:
    std::vector<Touch*> _touches;
};

TEST_F(TouchListenerTest, AClaimedTouchReachesMovedAndEndedInGLCoordinates)
{
    ASSERT_EQ(run("a = listen('a')"), "");
    tap(3, 100, 20);
    // View y 20 is GL y 300 in a 320-point window; moving down in the view is
    // moving down in GL coordinates.
    EXPECT_EQ(eval("joined()"), "began:a:100,300:3 moved:a:110,280:10,-20:3 ended:a:110,280:3");

    // A cancelled touch reaches no Lua function.
    Touch* touch = finger(4, 50, 50);
    send(EventTouch::EventCode::BEGAN, touch);
    send(EventTouch::EventCode::CANCELLED, touch);
    EXPECT_EQ(eval("joined()"), "began:a:50,270:4");
    EXPECT_EQ(eval("#reported .. ',' .. #handled"), "0,0");
}

TEST_F(TouchListenerTest, TheBeganAnswerDecidesTheClaimAndSwallowingHidesIt)
{
    ASSERT_EQ(run("front = listen('front', 2); back = listen('back', 1)"), "");
    struct Case {
        const char* setup;
        const char* expected;
    };
    const Case cases[] = {
        // Nothing answered claims; both listeners see the whole touch, front first.
        {"answers = {}",
         "began:front:0,320:1 began:back:0,320:1 moved:front:10,300:10,-20:1 moved:back:10,300:10,-20:1"
         " ended:front:10,300:1 ended:back:10,300:1"},
        // false refuses: the front one hears nothing more of this touch.
        {"answers = { front = false }",
         "began:front:0,320:1 began:back:0,320:1 moved:back:10,300:10,-20:1 ended:back:10,300:1"},
        // A claim that swallows keeps the touch from the listener behind.
        {"answers = { front = true }; P.geTouchListener_setSwallowTouches(front, true)",
         "began:front:0,320:1 moved:front:10,300:10,-20:1 ended:front:10,300:1"},
        // A refusal passes it on even when swallowing.
        {"answers = { front = false }",
         "began:front:0,320:1 began:back:0,320:1 moved:back:10,300:10,-20:1 ended:back:10,300:1"},
        // Only booleans refuse; a failing function claims.
        {"answers = { front = 0 }", "began:front:0,320:1 moved:front:10,300:10,-20:1 ended:front:10,300:1"},
        {"answers = { front = 'error' }", "began:front:0,320:1 moved:front:10,300:10,-20:1 ended:front:10,300:1"},
        // A fixed priority below zero comes before the scene graph.
        {"answers = {}; P.geTouchListener_setSwallowTouches(front, false); first = listen('first', 0, -1)",
         "began:first:0,320:1 began:front:0,320:1 began:back:0,320:1 moved:first:10,300:10,-20:1"
         " moved:front:10,300:10,-20:1 moved:back:10,300:10,-20:1 ended:first:10,300:1 ended:front:10,300:1"
         " ended:back:10,300:1"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(run(c.setup), "") << c.setup;
        tap(1, 0, 0);
        EXPECT_EQ(eval("joined()"), c.expected) << c.setup;
    }
    EXPECT_EQ(eval("#handled"), "1"); // the failing began reached the handler
    EXPECT_NE(eval("handled[1]").find("began failed"), std::string::npos);
}

TEST_F(TouchListenerTest, WithoutFunctionsTouchesAreClaimedAndNothingIsCalled)
{
    ASSERT_EQ(run(R"(
      l = listen('l')
      P.geTouchListener_setCallback('OnBegan', nil)
      P.geTouchListener_setCallback('OnMoved', 'not a function')
      P.geTouchListener_setCallback('onEnded', onEnded) -- the case differs: stores nothing
      P.geTouchListener_setCallback('OnEnded', nil)
      P.geTouchListener_setCallback('onEnded', onEnded)
    )"),
              "");
    auto* listener = global<EventListenerTouchOneByOne>("l");
    Touch* touch = finger(7, 10, 10);
    send(EventTouch::EventCode::BEGAN, touch);
    EXPECT_EQ(listener->getClaimedTouches().size(), 1u);
    send(EventTouch::EventCode::MOVED, touch);
    send(EventTouch::EventCode::ENDED, touch);
    EXPECT_TRUE(listener->getClaimedTouches().empty());
    EXPECT_EQ(eval("joined() .. '|' .. #handled .. '|' .. #reported"), "|0|0");

    // A node that leaves the stage takes its listener's touches with it.
    ASSERT_EQ(run("P.geTouchListener_setCallback('OnBegan', onBegan); other, target = listen('other')"), "");
    ASSERT_EQ(run("P.geNode_removeFromParent(target, true)"), "");
    tap(8, 10, 10);
    EXPECT_EQ(eval("joined()"), "began:l:10,310:8");
}

TEST_F(TouchListenerTest, MouseButtonsAndMovesCallTheMouseFunction)
{
    ASSERT_EQ(run(R"(
      mouse = P.geMouseListener_create()
      P.geNode_addListener(node(), mouse)
      P.geMouseListener_setCallback(function(l, kind, x, y, sx, sy, button)
        calls[#calls + 1] = table.concat({ tostring(l == mouse), kind, x, y, sx, sy, button }, ',')
      end)
    )"),
              "");
    struct Case {
        EventMouse::MouseEventType type;
        const char* expected;
    };
    const Case cases[] = {
        {EventMouse::MouseEventType::MOUSE_DOWN, "true,onDown,5,6,1.5,-2,1"},
        {EventMouse::MouseEventType::MOUSE_MOVE, "true,onMove,5,6,1.5,-2,1"},
        {EventMouse::MouseEventType::MOUSE_UP, "true,onUp,5,6,1.5,-2,1"},
        {EventMouse::MouseEventType::MOUSE_SCROLL, ""}, // scrolls call nothing
    };
    for (const Case& c : cases) {
        EventMouse event(c.type);
        event.setCursorPosition(5, 6);
        event.setScrollData(1.5f, -2);
        event.setMouseButton(1);
        director->getEventDispatcher()->dispatchEvent(&event);
        EXPECT_EQ(eval("joined()"), c.expected) << static_cast<int>(c.type);
    }

    // Not a function: nothing is called.
    ASSERT_EQ(run("P.geMouseListener_setCallback(42)"), "");
    EventMouse event(EventMouse::MouseEventType::MOUSE_DOWN);
    director->getEventDispatcher()->dispatchEvent(&event);
    EXPECT_EQ(eval("joined() .. '|' .. #handled .. '|' .. #reported"), "|0|0");
}

TEST_F(TouchListenerTest, WrongArgumentsAreReportedAndNothingBreaks)
{
    ASSERT_EQ(run("l, target = listen('l'); mouse = P.geMouseListener_create()"), "");
    expectWrongCalls({
        {"P.geTouchListener_setCallback(nil, onBegan)", "error:bad argument #1"},
        {"P.geTouchListener_setSwallowTouches('l', true)", "error:bad argument #1"},
        {"P.geTouchListener_setSwallowTouches(pointer(nil), true)", "report:self"},
        {"P.geTouchListener_setSwallowTouches(target, true)", "report:self"},
        {"P.geTouchListener_setSwallowTouches(mouse, true)", "report:self"},
        {"P.geNode_addListener(target, pointer(nil))", "report:listener"},
    });
    // Adding a listener twice is refused by the dispatcher; it still works once.
    ASSERT_EQ(run("P.geNode_addListener(target, l)"), "");
    tap(2, 0, 0);
    EXPECT_EQ(eval("joined()"), "began:l:0,320:2 moved:l:10,300:10,-20:2 ended:l:10,300:2");
}

} // namespace
} // namespace e2d::test
