#pragma once
// BatchMaterial: what decides whether neighbouring quad or triangles commands
// may share a draw call: texture, program state and blend function, reduced
// to one material id. Id 0 means "never merge". A plain member of the
// batchable commands.

#include "engine/core/BlendFunc.h"
#include "engine/core/Mat4.h"

#include <GLES2/gl2.h>

#include <cstdint>

namespace e2d {

class GLProgramState;

struct BatchMaterial {
    uint32_t id = 0;
    GLuint textureID = 0;
    GLProgramState* glProgramState = nullptr; // not retained
    BlendFunc blendType = BlendFunc::DISABLE;

    // Stores the three and computes the id again, but only when one of them
    // changed: an unchanged material costs one comparison.
    void update(GLuint texture, GLProgramState* state, const BlendFunc& blend)
    {
        if (textureID != texture || blendType != blend || glProgramState != state) {
            replace(texture, state, blend);
        }
    }
    // 0 when the program state has user uniforms (its values may differ
    // between draws); otherwise the 32-bit xxHash (seed 0) of program name,
    // texture, blend source and destination in native byte order.
    void generateID();
    // Binds the texture on unit 0 and the blend function, then applies the
    // program state with `modelView`.
    void use(const Mat4& modelView) const;

private:
    void replace(GLuint texture, GLProgramState* state, const BlendFunc& blend);
};

} // namespace e2d
