/*
 * Reports the wall-clock milliseconds elapsed since the time of day was recorded at construction
 * or at the last Reset.
 */
#include "physics/common/phTimer.h"

#include <sys/time.h>

phTimer::phTimer()
{
    Reset();
}

void phTimer::Reset()
{
    timeval now;
    gettimeofday(&now, nullptr);
    m_startSeconds = static_cast<double>(now.tv_sec);
    m_startMicroseconds = static_cast<double>(now.tv_usec);
}

float phTimer::GetMilliseconds() const
{
    timeval now;
    gettimeofday(&now, nullptr);
    // The seconds and microseconds are subtracted separately, and a negative microsecond part
    // offsets the extra second. Start 1 s 900000 µs and now 2 s 100000 µs give 1000 − 800 = 200
    // ms.
    return static_cast<float>((static_cast<double>(now.tv_sec) - m_startSeconds) * 1000.0 +
                              (static_cast<double>(now.tv_usec) - m_startMicroseconds) * 0.001);
}
