#pragma once
// Shared pieces of the texture tests: an Image whose size, format and levels
// a test sets directly, and a draw of a whole texture over the window.

#include "engine/platform/Image.h"
#include "engine/render/GLProgram.h"
#include "engine/render/GLProgramCache.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/Texture2D.h"

#include <GLES2/gl2.h>

#include <vector>

namespace e2d::test {

// An image built by the test: `levels` levels of the given bytes (not owned;
// they must outlive the image's use), or only a claimed size with no data.
class TestImage : public Image {
public:
    TestImage(int width, int height, PixelFormat format, std::vector<MipmapInfo> levels = {})
    {
        _width = width;
        _height = height;
        _renderFormat = format;
        _hasPremultipliedAlpha = false;
        for (const MipmapInfo& level : levels) {
            _mipmaps[_numberOfMipmaps++] = level;
        }
    }
    ~TestImage() override
    {
        // The levels are the test's bytes: keep releaseData from touching them.
        _numberOfMipmaps = 0;
        _unpack = false;
        _data = nullptr;
    }
};

// Draws the texture over the whole window (`size` points square, under the
// render host's projection) with "ShaderPositionTexture", blending off,
// texel row 0 at the bottom.
inline void drawTextureOverWindow(const Texture2D* texture, float size)
{
    const GLfloat positions[] = {0, 0, size, 0, 0, size, size, size};
    static const GLfloat texCoords[] = {0, 0, 1, 0, 0, 1, 1, 1};
    GLProgram* program =
        GLProgramCache::getInstance()->getGLProgram(GLProgramCache::BUILTIN_KEYS[GLProgramCache::kPositionTexture]);
    program->use();
    program->setUniformsForBuiltins(Mat4::IDENTITY);
    GL::bindTexture2D(texture->getName());
    GL::blendFunc(GL_ONE, GL_ZERO);
    GL::enableVertexAttribs(GL::VERTEX_ATTRIB_FLAG_POSITION | GL::VERTEX_ATTRIB_FLAG_TEX_COORD);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, 0, positions);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, 0, texCoords);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

} // namespace e2d::test
