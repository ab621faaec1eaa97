// The accelerometer: samples rotated to the interface orientation and
// delivered as EventAcceleration on the main thread (inside
// Scheduler::update) through the dispatch hook, here wired to an event
// dispatcher as the director wires it; the settable sensor, samples pushed
// from other threads, and switching off.

#include "engine/core/EventAcceleration.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListenerAcceleration.h"
#include "engine/core/Scheduler.h"
#include "engine/platform/AccelerometerDispatcher.h"
#include "engine/platform/Device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace e2d::test {
namespace {

using Orientation = AccelerometerDispatcher::InterfaceOrientation;
using namespace std::chrono_literals;

TEST(Accelerometer, RotatesToTheInterfaceOrientation)
{
    struct Case {
        const char* name;
        Orientation orientation;
        double x, y;
    } cases[] = {
        {"portrait", Orientation::Portrait, 0.1, -0.9},
        {"portrait upside down", Orientation::PortraitUpsideDown, 0.9, -0.1},
        {"landscape right", Orientation::LandscapeRight, 0.9, 0.1},
        {"landscape left", Orientation::LandscapeLeft, -0.9, -0.1},
        {"unknown: unrotated", Orientation::Unknown, 0.1, -0.9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double x = 0.1;
        double y = -0.9;
        AccelerometerDispatcher::rotateToInterfaceOrientation(c.orientation, x, y);
        EXPECT_DOUBLE_EQ(x, c.x);
        EXPECT_DOUBLE_EQ(y, c.y);
    }
}

// The engine side as the director sets it up: a scheduler run once a frame
// and an event dispatcher with one acceleration listener.
class AccelerometerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dispatcher = new EventDispatcher();
        dispatcher->setEnabled(true);
        auto* listener = EventListenerAcceleration::create([this](Acceleration* acc, Event*) {
            samples.push_back(*acc);
            threads.push_back(std::this_thread::get_id());
        });
        dispatcher->addEventListenerWithFixedPriority(listener, 1);

        AccelerometerDispatcher* accelerometer = AccelerometerDispatcher::getInstance();
        accelerometer->setScheduler(&scheduler);
        accelerometer->setDispatchHook([this](EventAcceleration* event) { dispatcher->dispatchEvent(event); });
    }

    void TearDown() override
    {
        AccelerometerDispatcher::destroyInstance();
        scheduler.update(0); // runs what is still posted: the hook copies stay valid
        dispatcher->release();
    }

    // Runs frames until `count` samples arrived (or a generous time passed).
    void runFramesUntil(size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (samples.size() < count && std::chrono::steady_clock::now() < deadline) {
            scheduler.update(1.0f / 60);
            std::this_thread::sleep_for(1ms);
        }
    }

    Scheduler scheduler;
    EventDispatcher* dispatcher = nullptr;
    std::vector<Acceleration> samples;
    std::vector<std::thread::id> threads;
};

TEST_F(AccelerometerTest, SensorSamplesArriveOnTheMainThreadRotated)
{
    AccelerometerDispatcher* accelerometer = AccelerometerDispatcher::getInstance();
    accelerometer->setInterfaceOrientation(Orientation::LandscapeRight);
    accelerometer->setReading(0.1, -0.9, 0.25);
    Device::setAccelerometerInterval(0.005f);
    EXPECT_FLOAT_EQ(accelerometer->getAccelerometerInterval(), 0.005f);
    Device::setAccelerometerEnabled(true);
    EXPECT_TRUE(accelerometer->isAccelerometerEnabled());

    runFramesUntil(3);
    Device::setAccelerometerEnabled(false);
    ASSERT_GE(samples.size(), 3u);
    for (size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(threads[i], std::this_thread::get_id());
        EXPECT_DOUBLE_EQ(samples[i].x, 0.9);
        EXPECT_DOUBLE_EQ(samples[i].y, 0.1);
        EXPECT_DOUBLE_EQ(samples[i].z, 0.25);
        EXPECT_GT(samples[i].timestamp, 0.0);
        if (i > 0) {
            EXPECT_GE(samples[i].timestamp, samples[i - 1].timestamp);
        }
    }

    // Switched off: whatever was posted arrives, then nothing more.
    scheduler.update(0);
    const size_t delivered = samples.size();
    accelerometer->accelerometer(1, 2, 3, 4);
    std::this_thread::sleep_for(20ms);
    scheduler.update(0);
    EXPECT_EQ(samples.size(), delivered);
}

TEST_F(AccelerometerTest, PushedSamplesFromAnyThreadWaitForTheFrame)
{
    AccelerometerDispatcher* accelerometer = AccelerometerDispatcher::getInstance();
    accelerometer->setInterfaceOrientation(Orientation::PortraitUpsideDown);
    // A long interval: only the pushed samples arrive during the test.
    accelerometer->setAccelerometerInterval(60.0f);
    accelerometer->setAccelerometerEnabled(true);

    std::thread source([accelerometer] { accelerometer->accelerometer(0.1, -0.9, 0.0, 12.5); });
    source.join();
    EXPECT_TRUE(samples.empty()) << "nothing is dispatched outside the frame";
    scheduler.update(1.0f / 60);
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(threads[0], std::this_thread::get_id());
    EXPECT_DOUBLE_EQ(samples[0].x, 0.9);
    EXPECT_DOUBLE_EQ(samples[0].y, -0.1);
    EXPECT_DOUBLE_EQ(samples[0].timestamp, 12.5);

    // Switching off returns promptly even in the middle of a long interval.
    accelerometer->setAccelerometerEnabled(false);
    EXPECT_FALSE(accelerometer->isAccelerometerEnabled());
}

TEST_F(AccelerometerTest, WithoutWiringSamplesAreDropped)
{
    AccelerometerDispatcher* accelerometer = AccelerometerDispatcher::getInstance();
    accelerometer->setAccelerometerInterval(60.0f);
    accelerometer->setAccelerometerEnabled(true);
    accelerometer->setDispatchHook(nullptr);
    accelerometer->accelerometer(1, 2, 3, 4);
    accelerometer->setDispatchHook([this](EventAcceleration* event) { dispatcher->dispatchEvent(event); });
    accelerometer->setScheduler(nullptr);
    accelerometer->accelerometer(1, 2, 3, 4);
    scheduler.update(0);
    EXPECT_TRUE(samples.empty());
}

} // namespace
} // namespace e2d::test
