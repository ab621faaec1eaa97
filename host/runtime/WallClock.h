#pragma once
// The calendar clock as the SDK reads it: whole seconds since 1970 (UTC),
// the fraction dropped. Tests may pin it to a value of their own, so that
// ages measured against saved times do not depend on when the test runs.
// Any thread.

#include <cstdint>

namespace host {
namespace wallclock {

int64_t secondsSince1970();
// Pins the clock to `seconds`; unpin() goes back to the system clock.
void pin(int64_t seconds);
void unpin();

} // namespace wallclock
} // namespace host
