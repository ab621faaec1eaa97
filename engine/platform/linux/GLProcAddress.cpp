/*
 * Looks up GL entry points by name through EGL's eglGetProcAddress.
 */
#include "engine/platform/GLProcAddress.h"

#include <EGL/egl.h>

namespace e2d {

void* getGLProcAddress(const char* name)
{
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

} // namespace e2d
