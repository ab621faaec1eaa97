/*
 * Renders the loopback device's mix into the sound ring on a thread that the constructor starts
 * and the destructor joins. run() fills a period whenever the ring has room; once the relay has
 * taken nothing for kStallMillis, it keeps mixing into a scratch buffer at the period's pace until
 * room shows again.
 */
#include "engine/audio/RingOutput.h"

#include "host/audio/SoundRing.h"

#include <AL/alext.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace e2d {

namespace {

using Clock = std::chrono::steady_clock;

// How long a period sounds.
constexpr auto kPeriod =
    std::chrono::nanoseconds(int64_t{RingOutput::kPeriodFrames} * 1000000000LL / host::SoundRing::kSampleRate);

// Whole milliseconds until `when`, rounded up (at least 1: no wait spins).
int millisUntil(Clock::time_point when)
{
    // The count is in microseconds so that rounding up to milliseconds is exact: 2500 µs left
    // gives (2500 + 999) / 1000 = 3 ms. A time already past gives 0 or less, which is raised to 1,
    // and every wait is capped at 1000 ms.
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(when - Clock::now()).count();
    return static_cast<int>(std::clamp<int64_t>((left + 999) / 1000, 1, 1000));
}

} // namespace

const ALCint* RingOutput::contextAttributes()
{
    // The array is zero-terminated and static so that the returned pointer stays valid after the
    // call; the static_assert ties these attributes to the ring's two 16-bit channels.
    static const ALCint kAttributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                                         ALC_SHORT_SOFT, ALC_FREQUENCY, host::SoundRing::kSampleRate, 0};
    static_assert(host::SoundRing::kChannels == 2 && sizeof(host::SoundRing::Sample) == 2,
                  "the ring's format is the loopback device's");
    return kAttributes;
}

RingOutput::RingOutput(ALCdevice* device, host::SoundRing& ring) : _device(device), _ring(ring)
{
    _thread = std::thread([this] { run(); });
}

RingOutput::~RingOutput()
{
    // run() reads the flag on each pass, and each wait it makes is given at most 1000 ms, so the
    // join returns within about that long.
    _stop = true;
    _thread.join();
}

double RingOutput::unplayedSeconds() const
{
    return static_cast<double>(_ring.pending()) / host::SoundRing::kSampleRate;
}

void RingOutput::run()
{
    pthread_setname_np(pthread_self(), "sound-ring");
    const auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(_device, "alcRenderSamplesSOFT"));
    // Without the loopback render function the thread ends at once and nothing is ever mixed.
    if (!render) {
        return;
    }
    std::vector<host::SoundRing::Sample> nowhere(size_t{kPeriodFrames} * host::SoundRing::kChannels);
    const auto stall = std::chrono::milliseconds(kStallMillis);
    Clock::time_point lastTaken = Clock::now();
    bool stalled = false;
    Clock::time_point due; // while stalled: when the next period into nothing is due
    while (!_stop.load(std::memory_order_relaxed)) {
        if (_ring.room() >= kPeriodFrames) {
            uint32_t frames = kPeriodFrames;
            // Renders exactly the count that writeSpan leaves in frames, and commits the same
            // count.
            host::SoundRing::Sample* at = _ring.writeSpan(&frames);
            render(_device, at, static_cast<ALCsizei>(frames));
            _ring.commit(frames);
            lastTaken = Clock::now();
            stalled = false;
            continue;
        }
        const Clock::time_point now = Clock::now();
        if (!stalled && now - lastTaken < stall) {
            // The relay takes a period in a few milliseconds; a little more
            // than one lets a stop be seen in time.
            _ring.waitForTaking(std::chrono::duration_cast<std::chrono::milliseconds>(kPeriod).count() + 1);
            continue;
        }
        if (!stalled) {
            stalled = true;
            due = now;
        }
        // due advances by whole periods, not from now, so late wakeups catch up and the mix into
        // nothing keeps the sound's own pace.
        if (now >= due) {
            render(_device, nowhere.data(), static_cast<ALCsizei>(kPeriodFrames));
            due += kPeriod;
        }
        _ring.waitForTaking(millisUntil(due));
    }
}

} // namespace e2d
