/*
 * Reads face culling, the depth test and the depth write mask from GL in save(), and sets all
 * three back in restore(), enabling or disabling the two capabilities through setEnabled.
 */
#include "engine/render/SavedRenderState.h"

namespace e2d {

namespace {

void setEnabled(GLenum capability, bool enabled)
{
    if (enabled) {
        glEnable(capability);
    } else {
        glDisable(capability);
    }
}

} // namespace

void SavedRenderState::save()
{
    cullFace = glIsEnabled(GL_CULL_FACE) == GL_TRUE;
    depthTest = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrite);
}

void SavedRenderState::restore() const
{
    setEnabled(GL_CULL_FACE, cullFace);
    setEnabled(GL_DEPTH_TEST, depthTest);
    glDepthMask(depthWrite);
}

} // namespace e2d
