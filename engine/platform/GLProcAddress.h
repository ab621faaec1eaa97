#pragma once
// getGLProcAddress: the address of a GL entry point that is not part of core
// OpenGL ES 2.0 (the OES extension functions), as the platform's GL binding
// resolves it. Any thread; the answer does not depend on the current context.

namespace e2d {

// Null when the platform knows no function of that name.
void* getGLProcAddress(const char* name);

} // namespace e2d
