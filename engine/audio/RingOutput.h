#pragma once
// RingOutput: the engine's sound output in the game's view, where no sound
// server is reached. OpenAL Soft mixes through its loopback device
// (ALC_SOFT_loopback), and this output's thread renders the mix, a period
// at a time, into the sound ring (host/audio/SoundRing.h) that the sound
// relay outside the view plays to the user's server: the thread renders
// whenever the ring has room, so the relay's pace is the mix's, as a
// device's would be. No frame waits for it: the main thread never does.
//
// When the relay takes nothing for kStallMillis (it has gone, or its
// server stands still), the thread renders on at the sound's own pace
// into nothing, as a device that has lost its output plays on, so that
// sounds still end; it writes to the ring again as soon as the relay takes.
//
// Made and ended by OpenALContext, which owns the device and the ring;
// unplayedSeconds() from any thread.

#include <AL/alc.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace host {
class SoundRing;
}

namespace e2d {

class RingOutput {
public:
    // Frames rendered at a time: 5.8 ms.
    static constexpr uint32_t kPeriodFrames = 256;
    static constexpr int kStallMillis = 1000;

    // The context attributes of a loopback device that renders the ring's format.
    static const ALCint* contextAttributes();

    // Starts rendering `device` (a loopback device with its context made
    // with contextAttributes()) into `ring`; both outlive the output.
    RingOutput(ALCdevice* device, host::SoundRing& ring);
    // Stops the thread; the device renders no more.
    ~RingOutput();
    RingOutput(const RingOutput&) = delete;
    RingOutput& operator=(const RingOutput&) = delete;

    // Seconds of sound mixed and not yet taken by the relay: how far what
    // is heard is behind the mix.
    double unplayedSeconds() const;

private:
    void run();

    ALCdevice* _device;
    host::SoundRing& _ring;
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

} // namespace e2d
