#pragma once
// AccelerometerDispatcher: the bridge between the motion sensor and the
// engine. Each sample (device axes, in g) is rotated to the interface
// orientation and handed to the main thread through the scheduler's posted
// functions, where it is dispatched as an EventAcceleration through the
// dispatch hook (the director points the hook at its event dispatcher).
//
// Linux has no motion sensor, so the sensor is a settable source: while the
// accelerometer is enabled, a sensor thread reports the reading set with
// setReading() once per interval. Any other source (a controller's sensor, a
// tool, a test) may push samples with accelerometer().
//
// One shared instance, created on first use. Any thread; the hook runs on the
// main thread only (inside Scheduler::update).

#include "engine/core/EventAcceleration.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace e2d {

class Scheduler;

class AccelerometerDispatcher {
public:
    // The interface orientations samples are rotated to.
    enum class InterfaceOrientation {
        Unknown = 0,
        Portrait = 1,
        PortraitUpsideDown = 2,
        LandscapeRight = 3,
        LandscapeLeft = 4,
    };

    // Receives each sample's event on the main thread; the event lives for the call only.
    using DispatchHook = std::function<void(EventAcceleration* event)>;

    static constexpr float kDefaultInterval = 1.0f / 60.0f;

    static AccelerometerDispatcher* getInstance();
    // Stops the sensor and deletes the instance; the next getInstance makes a fresh one.
    static void destroyInstance();

    ~AccelerometerDispatcher();
    AccelerometerDispatcher(const AccelerometerDispatcher&) = delete;
    AccelerometerDispatcher& operator=(const AccelerometerDispatcher&) = delete;

    // The scheduler whose update delivers samples (not retained; set null
    // before it goes away). Without a scheduler or a hook samples are dropped.
    void setScheduler(Scheduler* scheduler);
    void setDispatchHook(DispatchHook hook);

    // Starts or stops the sensor's updates.
    void setAccelerometerEnabled(bool isEnabled);
    bool isAccelerometerEnabled() const;
    // Seconds between the sensor's samples; values not above 0 are ignored.
    void setAccelerometerInterval(float interval);
    float getAccelerometerInterval() const;

    // The reading the sensor reports from now on, in g along the device axes.
    void setReading(double x, double y, double z);
    // The status-bar orientation samples are rotated to (portrait at start:
    // samples pass unchanged).
    void setInterfaceOrientation(InterfaceOrientation orientation);
    InterfaceOrientation getInterfaceOrientation() const;

    // One measured sample (timestamp in seconds): stored, rotated and posted
    // to the main thread. Dropped while the accelerometer is disabled.
    void accelerometer(double x, double y, double z, double timestamp);

    // The sample as the interface sees it: x and y rotated for the
    // orientation, z unchanged. An unknown orientation leaves it unrotated.
    static void rotateToInterfaceOrientation(InterfaceOrientation orientation, double& x, double& y);

private:
    AccelerometerDispatcher() = default;
    void runSensor();
    void stopSensor();

    mutable std::mutex _mutex;
    std::condition_variable _sensorWake;
    std::thread _sensor;
    bool _enabled = false;
    bool _stopSensor = false;
    float _interval = kDefaultInterval;
    double _reading[3] = {0, 0, 0};
    InterfaceOrientation _orientation = InterfaceOrientation::Portrait;
    Acceleration _acceleration; // the last sample, reused for every one
    Scheduler* _scheduler = nullptr;
    DispatchHook _hook;
};

} // namespace e2d
