/*
 * Keeps texture, program state and blend together with their merge id: replace stores all three
 * and always rehashes, and use binds texture and blend before the program state applies.
 */
#include "engine/render/BatchMaterial.h"

#include "engine/render/GLProgram.h"
#include "engine/render/GLProgramState.h"
#include "engine/render/GLStateCache.h"

#include <xxhash.h>

namespace e2d {

void BatchMaterial::replace(GLuint texture, GLProgramState* state, const BlendFunc& blend)
{
    textureID = texture;
    blendType = blend;
    glProgramState = state;
    generateID();
}

void BatchMaterial::generateID()
{
    if (!glProgramState || glProgramState->getUniformCount() > 0) {
        id = 0;
        return;
    }
    // E.g. program 3, texture 7 and blend 1/0x303 hash the 16 bytes of {3, 7, 1, 0x303}; changing
    // any one field changes the key.
    const uint32_t key[4] = {glProgramState->getGLProgram()->getProgram(), textureID, blendType.src, blendType.dst};
    id = XXH32(key, sizeof(key), 0);
}

void BatchMaterial::use(const Mat4& modelView) const
{
    GL::bindTexture2D(textureID);
    GL::blendFunc(blendType.src, blendType.dst);
    if (glProgramState) {
        glProgramState->apply(modelView);
    }
}

} // namespace e2d
