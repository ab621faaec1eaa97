// The game-controller connection observer over SDL's game-controller
// events: SDL's own virtual controllers coming and going, and controller
// events pushed onto SDL's queue as a platform backend posts them; the
// blocks it calls, the controllers it keeps, and its end.

#include "engine/platform/linux/GCControllerConnectionEventHandler.h"
#include "tests/engine/platform/LogCapture.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace e2d {
namespace {

using Handler = GCControllerConnectionEventHandler;

// Fixture for the controller tests. `heard` collects the block calls in the order they ran.
// `attached` holds the device indices still plugged in, so TearDown can undo them.
class GCControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No display needed: the virtual controllers come from SDL itself.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    }
    void TearDown() override
    {
        // A test that stops at a failed ASSERT skips its own unplug. The indices left in
        // `attached` are detached here, so the next test starts with no virtual devices.
        for (int index : attached) {
            SDL_JoystickDetachVirtual(index);
        }
        // Destroying the shared handler means the next getInstance call returns a fresh one that
        // is not yet observing, as the fourth test checks.
        Handler::destroyInstance();
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    }

    // Starts observing with blocks that record "+name#id" and "-name#id".
    Handler* observe()
    {
        Handler* handler = Handler::getInstance();
        // The connection block records "+" and the disconnection block "-", each followed by
        // name#instanceId.
        handler->observerConnection([this](GCController* controller) { heard.push_back("+" + describe(controller)); },
                                    [this](GCController* controller) {
                                        heard.push_back("-" + describe(controller));
                                        // The disconnection block checks that the controller is
                                        // still connected while the block runs. The handler must
                                        // therefore close the controller only after the block
                                        // returns.
                                        EXPECT_TRUE(controller->isConnected()) << "closed after the block";
                                    });
        return handler;
    }
    static std::string describe(const GCController* controller)
    {
        // Name and instance id together, so two records for the same device compare equal once
        // their first character is dropped.
        return controller->getName() + "#" + std::to_string(controller->getInstanceId());
    }

    // A virtual game controller plugged in; its device index.
    int plugIn()
    {
        // The device is a game controller with 6 axes, 15 buttons and no hats. SDL returns its
        // device index, or a negative value on failure, which is not recorded.
        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
        if (index >= 0) {
            attached.push_back(index);
        }
        return index;
    }
    void unplug(int index)
    {
        SDL_JoystickDetachVirtual(index);
        // Erase-remove drops the index so that TearDown does not detach it a second time.
        attached.erase(std::remove(attached.begin(), attached.end(), index), attached.end());
    }

    // A controller event as SDL posts it.
    static void post(Uint32 type, int which)
    {
        // Zero-initialised, so every field other than type and which is zero.
        SDL_Event event{};
        event.type = type;
        // For SDL_CONTROLLERDEVICEADDED, `which` is a device index; for
        // SDL_CONTROLLERDEVICEREMOVED, it is a joystick instance id. That is why the steps below
        // pass `index` for additions and `id` for removals.
        event.cdevice.which = which;
        // An ASSERT inside a void helper only returns from post; the calling test carries on.
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

    std::vector<std::string> heard;
    std::vector<int> attached;
};

TEST_F(GCControllerTest, ControllersThatComeAndGoRunTheBlocks)
{
    Handler* handler = observe();
    ASSERT_TRUE(handler->isObserving());
    EXPECT_TRUE(heard.empty()) << "no controller yet";

    const int index = plugIn();
    ASSERT_GE(index, 0) << SDL_GetError();
    // The connection block has already run by the time plugIn returns, without the test pumping
    // any events.
    ASSERT_EQ(heard.size(), 1u);
    const std::vector<GCController*> controllers = handler->getControllers();
    ASSERT_EQ(controllers.size(), 1u);
    GCController* controller = controllers[0];
    const std::string name = describe(controller);
    EXPECT_EQ(heard[0], "+" + name);
    EXPECT_EQ(controller->getDeviceIndex(), index);
    EXPECT_EQ(controller->getInstanceId(), SDL_JoystickGetDeviceInstanceID(index));
    EXPECT_FALSE(controller->getName().empty());
    ASSERT_NE(controller->getGameController(), nullptr) << "opened for the blocks to read";
    EXPECT_TRUE(SDL_GameControllerGetAttached(controller->getGameController()));

    unplug(index);
    // Unplugging also runs its block before returning, with the same name and instance id, and the
    // handler keeps no controller afterwards.
    EXPECT_EQ(heard, (std::vector<std::string>{"+" + name, "-" + name}));
    EXPECT_TRUE(handler->getControllers().empty());
}

TEST_F(GCControllerTest, PostedControllerEventsRunTheBlocksOncePerController)
{
    Handler* handler = observe();
    const int index = plugIn();
    ASSERT_GE(index, 0) << SDL_GetError();
    // The instance id is needed for the removal events. Clearing `heard` means only the posted
    // events are counted.
    const int id = SDL_JoystickGetDeviceInstanceID(index);
    heard.clear();

    test::LogCapture log;
    struct Step {
        const char* what;
        Uint32 type;
        int which;
        size_t heardAfter;
    };
    // heardAfter is a running total. Only the first removal and the re-adding are expected to run
    // a block; a duplicate addition, a repeated removal, an unknown id and an index with no device
    // run nothing.
    const Step steps[] = {
        {"a second notice of a reported controller", SDL_CONTROLLERDEVICEADDED, index, 0},
        {"the controller goes", SDL_CONTROLLERDEVICEREMOVED, id, 1},
        {"it goes again", SDL_CONTROLLERDEVICEREMOVED, id, 1},
        {"a device never reported goes", SDL_CONTROLLERDEVICEREMOVED, id + 100, 1},
        {"the device is back", SDL_CONTROLLERDEVICEADDED, index, 2},
        {"a device index with no device", SDL_CONTROLLERDEVICEADDED, index + 50, 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        post(step.type, step.which);
        EXPECT_EQ(heard.size(), step.heardAfter);
    }
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0][0], '-');
    EXPECT_EQ(heard[1][0], '+');
    // The device is still attached under the same instance id, so the removal and the re-adding
    // describe the same controller.
    EXPECT_EQ(heard[0].substr(1), heard[1].substr(1)) << "the same device";
    // The index with no device is not silent: the handler logs that it cannot be opened.
    EXPECT_TRUE(log.contains("cannot be opened")) << "the index with no device";
    // After two additions and one removal, exactly one controller is kept.
    EXPECT_EQ(handler->getControllers().size(), 1u);
}

TEST_F(GCControllerTest, ControllersPresentBeforeTheObservingAreReportedWhenItStarts)
{
    // SDL itself up first, with a controller in.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    // The controller is plugged in while SDL is running and before any observer exists.
    const int index = plugIn();
    ASSERT_GE(index, 0) << SDL_GetError();
    Handler* handler = observe();
    // Starting to observe reports the controller that is already present, once, through the
    // connection block.
    EXPECT_EQ(heard.size(), 1u);
    EXPECT_EQ(handler->getControllers().size(), 1u);
    unplug(index);
    // The removal is only counted by the check after the subsystem this test started has been shut
    // down again.
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    EXPECT_EQ(heard.size(), 2u);
}

TEST_F(GCControllerTest, BlocksAreReplacedAndNothingRunsOnceTheObserverIsGone)
{
    Handler* handler = Handler::getInstance();
    EXPECT_EQ(handler, Handler::getInstance()) << "one shared observer";
    EXPECT_FALSE(handler->isObserving()) << "nothing observed until asked";
    observe();
    std::vector<std::string> second;
    // A second observerConnection replaces both blocks; a null disconnection block is accepted.
    handler->observerConnection([&second](GCController*) { second.push_back("+"); }, nullptr);
    const int index = plugIn();
    ASSERT_GE(index, 0) << SDL_GetError();
    // The replaced blocks no longer run.
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(second, (std::vector<std::string>{"+"}));
    unplug(index); // no disconnection block: nothing runs

    // After destruction neither block runs, even for a controller plugged in and out while the
    // test itself keeps SDL's subsystem up.
    Handler::destroyInstance();
    second.clear();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    const int again = plugIn();
    ASSERT_GE(again, 0) << SDL_GetError();
    unplug(again);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    EXPECT_TRUE(second.empty());
    // getInstance makes a new handler after destruction, and it starts out not observing.
    EXPECT_NE(Handler::getInstance(), nullptr) << "a fresh one on the next call";
    EXPECT_FALSE(Handler::getInstance()->isObserving());
}

TEST_F(GCControllerTest, ABlockMayEndTheObserver)
{
    Handler* handler = Handler::getInstance();
    int calls = 0;
    handler->observerConnection(
        [&calls](GCController* controller) {
            ++calls;
            // Destroying the observer from inside its own connection block is allowed. The rest of
            // the block can still read the controller it was given.
            Handler::destroyInstance();
            // The controller stays valid to the end of the block.
            EXPECT_FALSE(controller->getName().empty());
        },
        nullptr);
    const int first = plugIn();
    ASSERT_GE(first, 0) << SDL_GetError();
    // The second controller arrives after the observer is gone, so calls stays at 1.
    const int second = plugIn();
    ASSERT_GE(second, 0) << SDL_GetError();
    EXPECT_EQ(calls, 1);
}

} // namespace
} // namespace e2d
