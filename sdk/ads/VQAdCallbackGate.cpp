/*
 * Guards adapter callbacks under one mutex: a load flag that the first result consumes, and for
 * each show a bit mask of the outcomes already taken.
 */
#include "sdk/ads/VQAdCallbackGate.h"

void VQAdCallbackGate::loadStarted()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _loading = true;
}

bool VQAdCallbackGate::takeLoadResult()
{
    std::lock_guard<std::mutex> lock(_mutex);
    bool first = _loading;
    _loading = false;
    return first;
}

bool VQAdCallbackGate::isLoading() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _loading;
}

void VQAdCallbackGate::showStarted()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _showing = true;
    _taken = 0;
}

bool VQAdCallbackGate::take(Outcome outcome)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Example: kShown then kClosed leaves _taken at 3; a second kClosed then returns false, as
    // does any outcome before showStarted.
    if (!_showing || (_taken & outcome)) {
        return false;
    }
    _taken |= outcome;
    return true;
}
