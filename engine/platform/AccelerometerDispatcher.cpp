/*
 * Turns motion-sensor samples into EventAcceleration events on the main thread. accelerometer() is
 * the single entry point for samples. It stores the sample, rotates it to the interface
 * orientation under _mutex, then posts a function to the scheduler that calls the dispatch hook.
 * While enabled, a sensor thread started by setAccelerometerEnabled wakes every _interval, copies
 * the reading set by setReading and feeds it to accelerometer(). stopSensor ends that thread by
 * raising _stopSensor, waking the condition variable and joining outside the lock. All state but
 * the thread's wait is read and written under the one mutex.
 */
#include "engine/platform/AccelerometerDispatcher.h"

#include "engine/core/Scheduler.h"

#include <chrono>
#include <utility>

namespace e2d {

namespace {

// The shared instance: getInstance creates it on first call, destroyInstance deletes it and clears
// this so a later call creates another.
AccelerometerDispatcher* s_sharedDispatcher = nullptr;

// Seconds on the monotonic clock (since boot on Linux), as the sensor stamps its samples.
double sensorTime()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

AccelerometerDispatcher* AccelerometerDispatcher::getInstance()
{
    if (!s_sharedDispatcher) {
        s_sharedDispatcher = new AccelerometerDispatcher();
    }
    return s_sharedDispatcher;
}

void AccelerometerDispatcher::destroyInstance()
{
    delete s_sharedDispatcher;
    s_sharedDispatcher = nullptr;
}

AccelerometerDispatcher::~AccelerometerDispatcher()
{
    stopSensor();
}

void AccelerometerDispatcher::setScheduler(Scheduler* scheduler)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _scheduler = scheduler;
}

void AccelerometerDispatcher::setDispatchHook(DispatchHook hook)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _hook = std::move(hook);
}

void AccelerometerDispatcher::setAccelerometerEnabled(bool isEnabled)
{
    // stopSensor takes _mutex itself, so disabling must run before any lock here is taken.
    if (!isEnabled) {
        stopSensor();
        return;
    }
    std::lock_guard<std::mutex> lock(_mutex);
    // Enabling twice keeps the running thread instead of starting a second one.
    if (_enabled) {
        return;
    }
    _enabled = true;
    // A previous stopSensor left this true; the new thread's loop would exit at once without
    // clearing it.
    _stopSensor = false;
    _sensor = std::thread(&AccelerometerDispatcher::runSensor, this);
}

bool AccelerometerDispatcher::isAccelerometerEnabled() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _enabled;
}

void AccelerometerDispatcher::setAccelerometerInterval(float interval)
{
    // Written as a negation so NaN, which compares false, is rejected along with zero and
    // negatives.
    if (!(interval > 0.0f)) {
        return;
    }
    std::lock_guard<std::mutex> lock(_mutex);
    _interval = interval; // the sensor takes it after its current wait
}

float AccelerometerDispatcher::getAccelerometerInterval() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _interval;
}

void AccelerometerDispatcher::setReading(double x, double y, double z)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _reading[0] = x;
    _reading[1] = y;
    _reading[2] = z;
}

void AccelerometerDispatcher::setInterfaceOrientation(InterfaceOrientation orientation)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _orientation = orientation;
}

AccelerometerDispatcher::InterfaceOrientation AccelerometerDispatcher::getInterfaceOrientation() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _orientation;
}

void AccelerometerDispatcher::rotateToInterfaceOrientation(InterfaceOrientation orientation, double& x, double& y)
{
    // Copies are needed because x is overwritten before y is computed; for example, LandscapeRight
    // turns (0.2, 0.5) into (-0.5, 0.2).
    const double measuredX = x;
    const double measuredY = y;
    switch (orientation) {
    case InterfaceOrientation::PortraitUpsideDown:
        // Both axes swap and change sign: not the plain negation.
        x = -measuredY;
        y = -measuredX;
        break;
    case InterfaceOrientation::LandscapeRight:
        x = -measuredY;
        y = measuredX;
        break;
    case InterfaceOrientation::LandscapeLeft:
        x = measuredY;
        y = -measuredX;
        break;
    case InterfaceOrientation::Portrait:
    case InterfaceOrientation::Unknown:
        break;
    }
}

void AccelerometerDispatcher::accelerometer(double x, double y, double z, double timestamp)
{
    Scheduler* scheduler = nullptr;
    DispatchHook hook;
    Acceleration sample;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (!_enabled || !_scheduler || !_hook) {
            return;
        }
        _acceleration.x = x;
        _acceleration.y = y;
        _acceleration.z = z;
        _acceleration.timestamp = timestamp;
        // The rotation is done in place on the stored sample, so _acceleration always holds the
        // rotated values.
        rotateToInterfaceOrientation(_orientation, _acceleration.x, _acceleration.y);
        sample = _acceleration;
        scheduler = _scheduler;
        hook = _hook;
    }
    // The posted function owns copies of the sample and the hook, so it stays
    // valid whatever happens to this object before the next frame.
    scheduler->postToMainThread([hook = std::move(hook), sample]() {
        EventAcceleration event(sample);
        hook(&event);
    });
}

void AccelerometerDispatcher::runSensor()
{
    std::unique_lock<std::mutex> lock(_mutex);
    while (!_stopSensor) {
        // Read afresh on each pass, so a new interval applies from the next wait.
        const auto period = std::chrono::duration<float>(_interval);
        // The predicate returns true only when a stop was requested, so a spurious wake or a
        // timeout without a stop goes on to report a sample.
        if (_sensorWake.wait_for(lock, period, [this] { return _stopSensor; })) {
            break;
        }
        const double x = _reading[0];
        const double y = _reading[1];
        const double z = _reading[2];
        // accelerometer() locks _mutex itself, and std::mutex is not recursive, so keeping the
        // lock here would deadlock.
        lock.unlock();
        accelerometer(x, y, z, sensorTime());
        lock.lock();
    }
}

void AccelerometerDispatcher::stopSensor()
{
    std::thread sensor;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _enabled = false;
        _stopSensor = true;
        // The thread is moved out under the lock and joined after it is released, because the
        // sensor thread needs the lock to see _stopSensor and leave its loop.
        sensor = std::move(_sensor);
    }
    _sensorWake.notify_all();
    if (sensor.joinable()) {
        sensor.join();
    }
}

} // namespace e2d
