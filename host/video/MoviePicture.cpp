#include "host/video/MoviePicture.h"

#include "engine/render/GLProgram.h"
#include "engine/render/GLProgramCache.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/RenderHost.h"
#include "engine/render/Renderer.h"

#include <algorithm>

namespace host {
namespace video {

const char* const MoviePicture::kProgramKey = "host.video.MoviePicture";

namespace {

const char* const kVertexShader = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
varying mediump vec2 v_texCoord;
void main()
{
    gl_Position = E2D_MVPMatrix * a_position;
    v_texCoord = a_texCoord;
}
)";

// E2D_Texture0, 1 and 2 hold luma and the two chroma planes; a row of each
// texture may be wider than the picture (u_crop says how much is used).
const char* const kFragmentShader = R"(
varying mediump vec2 v_texCoord;
uniform vec2 u_crop;
uniform mat3 u_yuvToRgb;
uniform vec3 u_offset;
void main()
{
    vec3 yuv = vec3(texture2D(E2D_Texture0, vec2(v_texCoord.x * u_crop.x, v_texCoord.y)).r,
                    texture2D(E2D_Texture1, vec2(v_texCoord.x * u_crop.y, v_texCoord.y)).r,
                    texture2D(E2D_Texture2, vec2(v_texCoord.x * u_crop.y, v_texCoord.y)).r);
    gl_FragColor = vec4(clamp(u_yuvToRgb * (yuv - u_offset), 0.0, 1.0), 1.0);
}
)";

e2d::GLProgram* pictureProgram()
{
    e2d::GLProgramCache* cache = e2d::GLProgramCache::getInstance();
    e2d::GLProgram* program = cache->getGLProgram(MoviePicture::kProgramKey);
    if (!program) {
        program = e2d::GLProgram::createWithByteArrays(kVertexShader, kFragmentShader);
        if (program) {
            cache->addGLProgram(program, MoviePicture::kProgramKey);
        }
    }
    return program;
}

// The YUV-to-RGB matrix (column-major, columns for Y, U and V) and the
// offsets to take off first, for the colour standard and range.
struct Conversion {
    GLfloat matrix[9];
    GLfloat offset[3];
};

Conversion conversionFor(bool bt709, bool fullRange)
{
    // Red and blue weights of luma.
    const double kr = bt709 ? 0.2126 : 0.299;
    const double kb = bt709 ? 0.0722 : 0.114;
    const double kg = 1 - kr - kb;
    // Studio range spans 219 (luma) and 224 (chroma) of the 255 steps.
    const double ys = fullRange ? 1.0 : 255.0 / 219;
    const double cs = fullRange ? 1.0 : 255.0 / 224;
    Conversion c{};
    const double m[9] = {
        ys, ys, ys,                                              // Y
        0, -cs * 2 * (1 - kb) * kb / kg, cs * 2 * (1 - kb),      // U
        cs * 2 * (1 - kr), -cs * 2 * (1 - kr) * kr / kg, 0,      // V
    };
    std::copy(std::begin(m), std::end(m), c.matrix);
    c.offset[0] = fullRange ? 0.0f : 16.0f / 255;
    c.offset[1] = c.offset[2] = 128.0f / 255;
    return c;
}

} // namespace

MoviePicture::~MoviePicture()
{
    for (GLuint& texture : _textures) {
        if (texture) {
            e2d::GL::deleteTexture(texture);
            texture = 0;
        }
    }
}

void MoviePicture::show(MovieFrame frame)
{
    if (frame.empty()) {
        return;
    }
    _time = frame.pts();
    _width = frame.width();
    _height = frame.height();
    _waiting = std::move(frame);
}

void MoviePicture::clear()
{
    _waiting = MovieFrame();
    _width = _height = 0;
    _time = 0;
}

void MoviePicture::upload()
{
    const MovieFrame& frame = _waiting;
    const int width = frame.width();
    const int height = frame.height();
    const int heights[3] = {height, (height + 1) / 2, (height + 1) / 2};
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int plane = 0; plane < 3; ++plane) {
        // Whole rows as the decoder laid them out; the shader uses their start.
        const int rowWidth = frame.stride(plane);
        if (!_textures[plane]) {
            glGenTextures(1, &_textures[plane]);
        }
        e2d::GL::bindTexture2DN(plane, _textures[plane]);
        // The cache skips a binding it already made, and with it the switch
        // of the active unit that the calls below go to.
        e2d::GL::activeTexture(GL_TEXTURE0 + plane);
        if (rowWidth != _textureWidth[plane] || heights[plane] != _textureHeight[plane]) {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, rowWidth, heights[plane], 0, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                         frame.plane(plane));
            _textureWidth[plane] = rowWidth;
            _textureHeight[plane] = heights[plane];
        } else {
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, rowWidth, heights[plane], GL_LUMINANCE, GL_UNSIGNED_BYTE,
                            frame.plane(plane));
        }
    }
    _lumaCrop = static_cast<float>(width) / static_cast<float>(std::max(_textureWidth[0], 1));
    _chromaCrop = static_cast<float>((width + 1) / 2) / static_cast<float>(std::max(_textureWidth[1], 1));
    _fullRange = frame.isFullRange();
    _bt709 = frame.isBT709();
    _waiting = MovieFrame(); // the decoder's buffer goes back
}

void MoviePicture::draw(const e2d::Mat4& modelView, const e2d::Rect& area)
{
    if (!hasPicture()) {
        return;
    }
    e2d::GLProgram* program = pictureProgram();
    if (!program) {
        return;
    }
    if (!_waiting.empty()) {
        upload();
    }
    program->use();
    program->setUniformsForBuiltins(modelView);
    const Conversion conversion = conversionFor(_bt709, _fullRange);
    program->setUniformLocationWithMatrix3fv(program->getUniformLocationForName("u_yuvToRgb"), conversion.matrix, 1);
    program->setUniformLocationWith3f(program->getUniformLocationForName("u_offset"), conversion.offset[0],
                                      conversion.offset[1], conversion.offset[2]);
    program->setUniformLocationWith2f(program->getUniformLocationForName("u_crop"), _lumaCrop, _chromaCrop);
    for (int plane = 0; plane < 3; ++plane) {
        e2d::GL::bindTexture2DN(plane, _textures[plane]);
    }

    // The picture's top row is the textures' first.
    const float left = area.getMinX();
    const float right = area.getMaxX();
    const float bottom = area.getMinY();
    const float top = area.getMaxY();
    const GLfloat positions[] = {left, bottom, right, bottom, left, top, right, top};
    const GLfloat texCoords[] = {0, 1, 1, 1, 0, 0, 1, 0};
    e2d::GL::enableVertexAttribs(e2d::GL::VERTEX_ATTRIB_FLAG_POSITION | e2d::GL::VERTEX_ATTRIB_FLAG_TEX_COORD);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexAttribPointer(e2d::GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, 0, positions);
    glVertexAttribPointer(e2d::GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, 0, texCoords);
    e2d::GL::blendFunc(GL_ONE, GL_ZERO); // opaque
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    if (e2d::Renderer* renderer = e2d::RenderHost::get()->getRenderer()) {
        renderer->addDrawnBatches(1);
        renderer->addDrawnVertices(4);
    }
}

} // namespace video
} // namespace host
