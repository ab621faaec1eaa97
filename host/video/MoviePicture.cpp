#include "host/video/MoviePicture.h"

#include "engine/render/GLProgram.h"
#include "engine/render/GLProgramCache.h"
#include "engine/core/Vec4.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/RenderHost.h"
#include "engine/render/Renderer.h"
#include "host/video/MoviePicturePreparation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace host {
namespace video {

namespace {

// The side of the texture that holds `pixels`: the same, or, where it is a
// power of two, one more (three for one).
int withoutPowerOfTwo(int pixels)
{
    auto powerOfTwo = [](int n) { return n > 0 && (n & (n - 1)) == 0; };
    if (!powerOfTwo(pixels)) {
        return pixels;
    }
    return powerOfTwo(pixels + 1) ? pixels + 2 : pixels + 1;
}

// The engine's plain texture program, which pictures are drawn with (null
// when it could not be built).
e2d::GLProgram* pictureProgram()
{
    using e2d::GLProgramCache;
    return GLProgramCache::getInstance()->getGLProgram(GLProgramCache::BUILTIN_KEYS[GLProgramCache::kPositionTexture]);
}

// Draws the texture bound to unit 0 as a quad of `positions` (x, y of its
// bottom left, bottom right, top left and top right corners, in the space
// `modelView` maps to the world) with `texCoords`, opaque.
void drawQuad(e2d::GLProgram* program, const e2d::Mat4& modelView, const GLfloat* positions, const GLfloat* texCoords)
{
    program->use();
    program->setUniformsForBuiltins(modelView);
    e2d::GL::enableVertexAttribs(e2d::GL::VERTEX_ATTRIB_FLAG_POSITION | e2d::GL::VERTEX_ATTRIB_FLAG_TEX_COORD);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexAttribPointer(e2d::GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, 0, positions);
    glVertexAttribPointer(e2d::GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, 0, texCoords);
    e2d::GL::blendFunc(GL_ONE, GL_ZERO); // opaque
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

} // namespace

MoviePicture::~MoviePicture()
{
    if (_texture) {
        e2d::GL::deleteTexture(_texture);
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
    _waiting = std::move(frame); // one not drawn yet goes back now
}

void MoviePicture::letGoUndrawnBefore(double clock)
{
    if (!_waiting.empty() && _waiting.end() <= clock) {
        // Its buffer goes back: the decoder may convert the next large
        // picture into it.
        _waiting = MovieFrame();
    }
}

void MoviePicture::clear()
{
    _waiting = MovieFrame();
    _width = _height = 0;
    _time = 0;
}

void MoviePicture::upload()
{
    const int rowWidth = _waiting.stride() / 4;
    if (!_texture) {
        glGenTextures(1, &_texture);
    }
    e2d::GL::bindTexture2DN(0, _texture);
    // The cache skips a binding it already made, and with it the switch of
    // the active unit that the calls below go to.
    e2d::GL::activeTexture(GL_TEXTURE0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    const int textureWidth = withoutPowerOfTwo(rowWidth);
    const int textureHeight = withoutPowerOfTwo(_height);
    bool filled = false;
    if (textureWidth != _textureWidth || textureHeight != _textureHeight) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, _filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, _filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        _textureWidth = textureWidth;
        _textureHeight = textureHeight;
        filled = textureWidth == rowWidth && textureHeight == _height;
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, textureWidth, textureHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     filled ? _waiting.pixels() : nullptr);
    }
    if (!filled) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, rowWidth, _height, GL_RGBA, GL_UNSIGNED_BYTE, _waiting.pixels());
    }
    fillMargin(rowWidth);
    _cropX = static_cast<float>(_width) / static_cast<float>(std::max(_textureWidth, 1));
    _cropY = static_cast<float>(_height) / static_cast<float>(std::max(_textureHeight, 1));
    _waiting = MovieFrame(); // the converter's buffer goes back
}

void MoviePicture::fillMargin(int rowWidth)
{
    // The margin repeats the edge, as clamping to it would: a filter that
    // reaches past the picture's last row or column finds the same pixels.
    const uint8_t* pixels = _waiting.pixels();
    const size_t stride = static_cast<size_t>(_waiting.stride());
    if (_textureHeight > _height) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, _height, rowWidth, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                        pixels + stride * static_cast<size_t>(_height - 1));
    }
    if (_textureWidth > rowWidth) {
        std::vector<uint8_t> column(static_cast<size_t>(_textureHeight) * 4);
        for (int y = 0; y < _textureHeight; ++y) {
            const int row = std::min(y, _height - 1);
            std::memcpy(&column[static_cast<size_t>(y) * 4],
                        pixels + stride * static_cast<size_t>(row) + static_cast<size_t>(rowWidth - 1) * 4, 4);
        }
        glTexSubImage2D(GL_TEXTURE_2D, 0, rowWidth, 0, 1, _textureHeight, GL_RGBA, GL_UNSIGNED_BYTE, column.data());
    }
}

bool MoviePicture::measureDrawnArea(const e2d::Mat4& modelView, const e2d::Rect& area)
{
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const e2d::Mat4 toClip = e2d::RenderHost::get()->getMatrix(e2d::MatrixStackType::PROJECTION) * modelView;
    // The area's corners in window pixels.
    auto toWindow = [&](float x, float y) {
        e2d::Vec4 clip;
        toClip.transformVector(e2d::Vec4(x, y, 0, 1), &clip);
        return e2d::Vec2((clip.x / clip.w + 1) * 0.5f * static_cast<float>(viewport[2]),
                         (clip.y / clip.w + 1) * 0.5f * static_cast<float>(viewport[3]));
    };
    const e2d::Vec2 origin = toWindow(area.getMinX(), area.getMinY());
    const e2d::Vec2 right = toWindow(area.getMaxX(), area.getMinY());
    const e2d::Vec2 up = toWindow(area.getMinX(), area.getMaxY());
    constexpr float kSlack = 0.01f; // pixels
    _drawnWidth = std::max(static_cast<int>(std::ceil(std::hypot(right.x - origin.x, right.y - origin.y) - kSlack)), 1);
    _drawnHeight = std::max(static_cast<int>(std::ceil(std::hypot(up.x - origin.x, up.y - origin.y) - kSlack)), 1);
    // Upright (or mirrored, or flipped), unscaled, on whole pixels.
    return std::fabs(right.y - origin.y) < kSlack && std::fabs(up.x - origin.x) < kSlack &&
           std::fabs(std::fabs(right.x - origin.x) - static_cast<float>(_width)) < kSlack &&
           std::fabs(std::fabs(up.y - origin.y) - static_cast<float>(_height)) < kSlack &&
           std::fabs(origin.x - std::round(origin.x)) < kSlack && std::fabs(origin.y - std::round(origin.y)) < kSlack;
}

void MoviePicture::draw(const e2d::Mat4& modelView, const e2d::Rect& area)
{
    // The size it is drawn at is noted before any picture has come: the
    // first is converted to it.
    const bool pixelForPixel = measureDrawnArea(modelView, area);
    if (!hasPicture()) {
        return;
    }
    e2d::GLProgram* program = pictureProgram();
    if (!program) {
        return;
    }
    // The driver's code for it has been compiled off the frame since the
    // first player was made: only loaded here (a picture that comes before
    // that has ended waits for it).
    MoviePicturePreparation::finish();
    // Drawn pixel for pixel, the nearest texel is the same picture as a
    // blend of four, and a software rasteriser draws it in half the time
    // (mirrored or flipped too: each pixel's centre still falls on a
    // texel's).
    const GLint filter = pixelForPixel ? GL_NEAREST : GL_LINEAR;
    if (!_waiting.empty()) {
        upload();
    }
    if (!_texture) {
        return; // no picture has been drawn yet
    }
    e2d::GL::bindTexture2DN(0, _texture);
    if (filter != _filter) {
        e2d::GL::activeTexture(GL_TEXTURE0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        _filter = filter;
    }

    // The picture's top row is the texture's first. Whatever `modelView`
    // does to the area -- turns, skews, mirrors -- it does to the picture,
    // as to a sprite's.
    const float left = area.getMinX();
    const float right = area.getMaxX();
    const float bottom = area.getMinY();
    const float top = area.getMaxY();
    const GLfloat positions[] = {left, bottom, right, bottom, left, top, right, top};
    const GLfloat texCoords[] = {0, _cropY, _cropX, _cropY, 0, 0, _cropX, 0};
    drawQuad(program, modelView, positions, texCoords);

    if (e2d::Renderer* renderer = e2d::RenderHost::get()->getRenderer()) {
        renderer->addDrawnBatches(1);
        renderer->addDrawnVertices(4);
    }
}

void MoviePicture::prepareDrawing()
{
    if (MoviePicturePreparation::started()) {
        return;
    }
    e2d::GLProgram* program = pictureProgram();
    if (!program) {
        return;
    }
    // The program's source as the driver was given it (the engine's
    // prologue included), read back from its shaders: the driver's cache
    // knows compiled code by what it was compiled from.
    MoviePicturePreparation::Program source;
    GLuint shaders[2] = {};
    GLsizei count = 0;
    glGetAttachedShaders(program->getProgram(), 2, &count, shaders);
    for (GLsizei i = 0; i < count; ++i) {
        GLint type = 0;
        GLint length = 0;
        glGetShaderiv(shaders[i], GL_SHADER_TYPE, &type);
        glGetShaderiv(shaders[i], GL_SHADER_SOURCE_LENGTH, &length);
        std::string text(static_cast<size_t>(std::max(length, 1)), '\0');
        GLsizei written = 0;
        glGetShaderSource(shaders[i], static_cast<GLsizei>(text.size()), &written, &text[0]);
        text.resize(static_cast<size_t>(std::max(written, 0)));
        (type == GL_VERTEX_SHADER ? source.vertexSource : source.fragmentSource) = std::move(text);
    }
    if (source.vertexSource.empty() || source.fragmentSource.empty()) {
        return; // not to be had: pictures are compiled for as they are drawn
    }
    // The framebuffer the frames draw into, as bound now.
    MoviePicturePreparation::Target target;
    GLint framebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    target.ownFramebuffer = framebuffer != 0;
    glGetIntegerv(GL_RED_BITS, &target.redBits);
    glGetIntegerv(GL_GREEN_BITS, &target.greenBits);
    glGetIntegerv(GL_BLUE_BITS, &target.blueBits);
    glGetIntegerv(GL_ALPHA_BITS, &target.alphaBits);
    glGetIntegerv(GL_DEPTH_BITS, &target.depthBits);
    glGetIntegerv(GL_STENCIL_BITS, &target.stencilBits);
    MoviePicturePreparation::start(std::move(source), target);
}

} // namespace video
} // namespace host
