#pragma once
// SavedRenderState: face culling, depth test and depth writes as GL had them,
// recorded before a pass that changes them and put back after it. A plain
// value; main thread only, with the GL context current.

#include <GLES2/gl2.h>

namespace e2d {

struct SavedRenderState {
    bool cullFace = false;
    bool depthTest = false;
    GLboolean depthWrite = GL_FALSE;

    // Reads the three from GL.
    void save();
    // Enables or disables culling and the depth test as saved and restores
    // the depth write mask.
    void restore() const;
};

} // namespace e2d
