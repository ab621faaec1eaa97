#pragma once
// GLExtensions: the OpenGL ES 2.0 extension entry points the renderer uses
// (OES vertex array objects and OES buffer mapping), resolved at run time
// through the platform's GL binding, and whether 32-bit indices may be drawn.
// Each pointer is null when the platform does not offer the function;
// callers take the path without it. Main thread only.

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

namespace e2d::glext {

extern PFNGLGENVERTEXARRAYSOESPROC genVertexArraysOES;
extern PFNGLBINDVERTEXARRAYOESPROC bindVertexArrayOES;
extern PFNGLDELETEVERTEXARRAYSOESPROC deleteVertexArraysOES;
extern PFNGLMAPBUFFEROESPROC mapBufferOES;
extern PFNGLUNMAPBUFFEROESPROC unmapBufferOES;

// Resolves the entry points once per process (later calls do nothing).
void load();

// The context offers vertex array objects (Configuration::supportsShareableVAO)
// and the functions were found, unless the VAO path was switched off.
bool useVertexArrayObjects();
// Buffer mapping was found, unless it was switched off.
bool useMapBuffer();
// The context draws with 32-bit indices (GL_OES_element_index_uint, as
// gathered by Configuration), unless that was switched off.
bool useElementIndexUint();

// Switches the VAO or mapping path off (true) or back on, so the paths without
// them can be run on a context that has them. Takes effect for buffers and
// VAOs set up afterwards: call before Renderer::initGLView.
void disableVertexArrayObjects(bool disable);
void disableMapBuffer(bool disable);
// The same for 32-bit indices; takes effect for geometry built afterwards.
void disableElementIndexUint(bool disable);

} // namespace e2d::glext
