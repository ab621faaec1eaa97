#include "engine/audio/OpenALContext.h"

#include <AL/al.h>

#include <mutex>

namespace e2d {

namespace {

ALCdevice* s_device = nullptr;
ALCcontext* s_context = nullptr;
int s_users = 0;
OpenALContext::ContextFactory s_factory = nullptr;
// The audio manager may be created on a thread of its own.
std::mutex s_mutex;

} // namespace

ALCcontext* OpenALContext::acquire()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    if (s_users == 0) {
        s_device = alcOpenDevice(nullptr);
        if (!s_device) {
            return nullptr;
        }
        alGetError();
        s_context = (s_factory ? s_factory : alcCreateContext)(s_device, nullptr);
        if (!s_context) {
            alcCloseDevice(s_device);
            s_device = nullptr;
            return nullptr;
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

void OpenALContext::setContextFactory(ContextFactory factory)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_factory = factory;
}

} // namespace e2d
