/*
 * Resolves the OES vertex-array and buffer-mapping entry points once through the platform's GL
 * lookup, and answers whether each optional path may be taken. Each use query combines any found
 * pointers with a flag the caller can set to switch the path off; for VAOs and 32-bit indices it
 * also asks Configuration. The flags are read on every query.
 */
#include "engine/render/GLExtensions.h"

#include "engine/core/Configuration.h"
#include "engine/platform/GLProcAddress.h"

namespace e2d::glext {

PFNGLGENVERTEXARRAYSOESPROC genVertexArraysOES = nullptr;
PFNGLBINDVERTEXARRAYOESPROC bindVertexArrayOES = nullptr;
PFNGLDELETEVERTEXARRAYSOESPROC deleteVertexArraysOES = nullptr;
PFNGLMAPBUFFEROESPROC mapBufferOES = nullptr;
PFNGLUNMAPBUFFEROESPROC unmapBufferOES = nullptr;

namespace {

bool s_loaded = false;
bool s_vaoDisabled = false;
bool s_mapDisabled = false;
bool s_elementIndexUintDisabled = false;

template <typename Proc>
void resolve(Proc& proc, const char* name)
{
    proc = reinterpret_cast<Proc>(getGLProcAddress(name));
}

} // namespace

void load()
{
    if (s_loaded) {
        return;
    }
    // Set before resolving, so later calls return at once. A name the platform lacks leaves its
    // pointer null for good.
    s_loaded = true;
    resolve(genVertexArraysOES, "glGenVertexArraysOES");
    resolve(bindVertexArrayOES, "glBindVertexArrayOES");
    resolve(deleteVertexArraysOES, "glDeleteVertexArraysOES");
    resolve(mapBufferOES, "glMapBufferOES");
    resolve(unmapBufferOES, "glUnmapBufferOES");
}

bool useVertexArrayObjects()
{
    load();
    return !s_vaoDisabled && genVertexArraysOES && bindVertexArrayOES && deleteVertexArraysOES &&
           Configuration::getInstance()->supportsShareableVAO();
}

bool useMapBuffer()
{
    load();
    return !s_mapDisabled && mapBufferOES && unmapBufferOES;
}

void disableVertexArrayObjects(bool disable)
{
    s_vaoDisabled = disable;
}

void disableMapBuffer(bool disable)
{
    s_mapDisabled = disable;
}

bool useElementIndexUint()
{
    // Needs no load(), because the answer comes from the extension list Configuration gathered
    // rather than from a resolved pointer.
    return !s_elementIndexUintDisabled
           && Configuration::getInstance()->checkForGLExtension("GL_OES_element_index_uint");
}

void disableElementIndexUint(bool disable)
{
    s_elementIndexUintDisabled = disable;
}

} // namespace e2d::glext
