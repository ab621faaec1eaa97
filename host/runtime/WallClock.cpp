/*
 * Answers the wall clock in whole seconds, or the pinned value while a pin is in force; both are
 * atomics so any thread may pin or read.
 */
#include "host/runtime/WallClock.h"

#include <atomic>
#include <chrono>

namespace host {
namespace wallclock {

namespace {

std::atomic<bool> gPinned{false};
std::atomic<int64_t> gPinnedSeconds{0};

} // namespace

int64_t secondsSince1970()
{
    if (gPinned.load()) {
        return gPinnedSeconds.load();
    }
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

void pin(int64_t seconds)
{
    // The seconds are stored before the flag, so a reader that sees the flag set also sees the new
    // value.
    gPinnedSeconds.store(seconds);
    gPinned.store(true);
}

void unpin()
{
    gPinned.store(false);
}

} // namespace wallclock
} // namespace host
