/*
 * Looks the grey program up in the program cache by key before anything else, so it is compiled
 * only when the cache has no entry, from the built-in position-texture-colour vertex shader and
 * the fragment source below; every caller then gets the shared state of that one cached program.
 */
#include "engine/widgets/GrayShader.h"

#include "engine/render/BuiltinShaders.h"
#include "engine/render/GLProgram.h"
#include "engine/render/GLProgramCache.h"
#include "engine/render/GLProgramState.h"

namespace e2d {
namespace ui {
namespace detail {

namespace {

const char* const kGrayFragment = R"(
#ifdef GL_ES
precision mediump float;
#endif
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;

void main()
{
    vec4 c = texture2D(E2D_Texture0, v_texCoord);
    gl_FragColor.xyz = vec3(0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b);
    gl_FragColor.w = c.w;
}
)";

} // namespace

GLProgramState* grayProgramState()
{
    GLProgramCache* cache = GLProgramCache::getInstance();
    // A cache that has been rebuilt no longer holds the program, so this lookup returns null and
    // the program is compiled again.
    GLProgram* program = cache->getGLProgram(kGrayProgramKey);
    if (!program) {
        program = GLProgram::createWithByteArrays(shaders::PositionTextureColor_noMVP_vert, kGrayFragment);
        if (!program) {
            // A failed compile stores nothing in the cache, so the next call tries to compile
            // again.
            return nullptr;
        }
        cache->addGLProgram(program, kGrayProgramKey);
    }
    return GLProgramState::getOrCreateWithGLProgram(program);
}

} // namespace detail
} // namespace ui
} // namespace e2d
