#include "engine/audio/OpenALContext.h"

#include "engine/audio/RingOutput.h"
#include "engine/core/Log.h"
#include "host/audio/SoundRing.h"

#include <AL/al.h>
#include <AL/alext.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

namespace e2d {

namespace {

ALCdevice* s_device = nullptr;
ALCcontext* s_context = nullptr;
int s_users = 0;
OpenALContext::ContextFactory s_factory = nullptr;
// The audio manager may be created on a thread of its own.
std::mutex s_mutex;
// The sound ring the device renders into (useRing), and its output while open.
std::unique_ptr<host::SoundRing> s_ring;
std::unique_ptr<RingOutput> s_output;

// OpenAL Soft's loopback device, which renders the ring's format; null
// (logged) where the library cannot.
ALCdevice* openLoopbackDevice()
{
    const auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") ? alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT")
                                                           : nullptr);
    const auto supported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
        alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
    ALCdevice* device = open && supported ? open(nullptr) : nullptr;
    if (device && !supported(device, host::SoundRing::kSampleRate, ALC_STEREO_SOFT, ALC_SHORT_SOFT)) {
        alcCloseDevice(device);
        device = nullptr;
    }
    if (!device) {
        log("OpenALContext: OpenAL Soft renders no 16-bit stereo loopback; the sound plays to nothing");
    }
    return device;
}

} // namespace

ALCcontext* OpenALContext::acquire()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    if (s_users == 0) {
        s_device = s_ring ? openLoopbackDevice() : nullptr;
        const bool loopback = s_device != nullptr;
        if (!loopback) {
            s_device = alcOpenDevice(nullptr);
        }
        if (!s_device) {
            return nullptr;
        }
        alGetError();
        s_context =
            (s_factory ? s_factory : alcCreateContext)(s_device, loopback ? RingOutput::contextAttributes() : nullptr);
        if (!s_context) {
            alcCloseDevice(s_device);
            s_device = nullptr;
            return nullptr;
        }
        if (loopback) {
            s_output = std::make_unique<RingOutput>(s_device, *s_ring);
        }
        // Only a new context is made current: an existing one may have been
        // taken off on purpose (an interruption) and comes back with its owner.
        alcMakeContextCurrent(s_context);
    }
    ++s_users;
    return s_context;
}

void OpenALContext::release()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    if (s_users <= 0) {
        return;
    }
    if (--s_users > 0) {
        return;
    }
    // Nothing renders the device once it goes.
    s_output.reset();
    if (alcGetCurrentContext() == s_context) {
        alcMakeContextCurrent(nullptr);
    }
    alcDestroyContext(s_context);
    alcCloseDevice(s_device);
    s_context = nullptr;
    s_device = nullptr;
}

ALCcontext* OpenALContext::context()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_context;
}

ALCdevice* OpenALContext::device()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_device;
}

int OpenALContext::userCount()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_users;
}

bool OpenALContext::useRing(int fd)
{
    std::unique_ptr<host::SoundRing> ring;
    std::string why;
    if (fd >= 0) {
        ring = host::SoundRing::map(fd, &why);
        close(fd);
        if (!ring) {
            log("OpenALContext: %s; the sound plays through the default device", why.c_str());
            return false;
        }
    }
    std::lock_guard<std::mutex> lock(s_mutex);
    if (s_users > 0) {
        log("OpenALContext: the sound ring comes too late, with the device open; the device stays");
        return false;
    }
    s_ring = std::move(ring);
    if (s_ring) {
        // The device is the loopback one: OpenAL Soft need look for no
        // output of its own (nor say that none answers where none can).
        setenv("ALSOFT_DRIVERS", "null", 1);
    }
    return true;
}

double OpenALContext::unplayedSeconds()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_output ? s_output->unplayedSeconds() : 0.0;
}

void OpenALContext::setContextFactory(ContextFactory factory)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_factory = factory;
}

} // namespace e2d
