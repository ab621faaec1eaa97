#include "host/runtime/Timer.h"

namespace host {

namespace {

constexpr double kMinimumInterval = 0.0001;

} // namespace

std::shared_ptr<Timer> Timer::scheduled(double interval, bool repeats, Callback callback, MainLoop& loop)
{
    std::shared_ptr<Timer> timer(new Timer(interval, repeats, std::move(callback), loop));
    timer->_fireDate = loop.now() + timer->_interval;
    timer->arm();
    return timer;
}

Timer::Timer(double interval, bool repeats, Callback callback, MainLoop& loop)
    : _interval(interval < kMinimumInterval ? kMinimumInterval : interval),
      _repeats(repeats),
      _callback(std::move(callback)),
      _loop(loop)
{
}

Timer::~Timer()
{
    if (_pending) {
        _loop.cancel(_pending);
    }
}

void Timer::arm()
{
    // The waiting task holds the timer, which therefore lives while valid.
    std::shared_ptr<Timer> self = shared_from_this();
    _pending = _loop.postAfter(_fireDate - _loop.now(), [self] { self->onDue(); }, this);
}

void Timer::onDue()
{
    _pending = 0;
    if (!_valid) {
        return;
    }
    if (_repeats) {
        _fireDate += _interval;
        if (_fireDate <= _loop.now()) {
            // Far behind (the loop was not driven for a while): the missed
            // firings are dropped, as the platform drops them.
            double behind = _loop.now() - _fireDate;
            _fireDate += (static_cast<long long>(behind / _interval) + 1) * _interval;
        }
        arm();
    } else {
        _valid = false;
    }
    // Keep the timer alive through its callback even if this was its last firing.
    std::shared_ptr<Timer> self = shared_from_this();
    if (_callback) {
        _callback(*this);
    }
}

void Timer::invalidate()
{
    if (!_valid) {
        return;
    }
    _valid = false;
    if (_pending) {
        _loop.cancel(_pending);
        _pending = 0;
    }
}

void Timer::fire()
{
    if (!_valid) {
        return;
    }
    if (!_repeats) {
        invalidate();
    }
    std::shared_ptr<Timer> self = shared_from_this();
    if (_callback) {
        _callback(*this);
    }
}

} // namespace host
