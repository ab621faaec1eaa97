/*
 * Records a moving head position and turns the recent track into a fading, textured ribbon.
 * Initialisation sizes five parallel arrays from the fade time. Each scheduled update ages the
 * points, closes gaps left by dead ones, appends the head and rebuilds the strip vertices and
 * texture coordinates. Draw queues a custom command whose onDraw hands those arrays straight to GL
 * as one triangle strip. The position setters only move the head, and update does nothing until
 * one of them has been called.
 */
#include "engine/scene/MotionStreak.h"

#include "engine/core/Log.h"
#include "engine/core/Vertex.h"
#include "engine/render/GLProgram.h"
#include "engine/render/GLProgramState.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Director.h"
#include "engine/scene/detail/AutoreleaseIf.h"
#include "engine/scene/detail/ClientDraw.h"

#include <cstdlib>
#include <new>

namespace e2d {

namespace {

// Points recorded per second of fade.
constexpr double kPointsPerSecond = 60.0;
// A longer fade would ask for arrays beyond any sensible size.
constexpr double kMaxPointsLimit = 1 << 24;
// Each point owns two strip vertices, so its colour block is eight bytes: bytes 0–3 are RGBA for
// one side of the ribbon and bytes 4–7 for the other. Update writes alpha at offsets 3 and 7.
constexpr int kColorBytesPerPoint = 8; // two RGBA colours

template <class T>
T* allocate(size_t count)
{
    // malloc leaves the memory uninitialised. This is fine because update writes each slot before
    // anything reads it: points are appended in order, and only the first _nuPoints are used. A
    // null result is checked by initWithFade.
    return static_cast<T*>(std::malloc(count * sizeof(T)));
}

} // namespace

MotionStreak::MotionStreak() = default;

MotionStreak* MotionStreak::create(float fade, float minSeg, float stroke, const Color3B& color,
                                   const std::string& path)
{
    auto* streak = new (std::nothrow) MotionStreak();
    return detail::autoreleaseIf(streak, streak && streak->initWithFadeAndFile(fade, minSeg, stroke, color, path));
}

MotionStreak* MotionStreak::create(float fade, float minSeg, float stroke, const Color3B& color, Texture2D* texture)
{
    auto* streak = new (std::nothrow) MotionStreak();
    return detail::autoreleaseIf(streak, streak && streak->initWithFade(fade, minSeg, stroke, color, texture));
}

MotionStreak::~MotionStreak()
{
    E2D_SAFE_RELEASE(_texture);
    freeArrays();
}

void MotionStreak::freeArrays()
{
    // Nulling after free lets initWithFade call this before allocating, and again after a failed
    // allocation. The destructor can then run after either without freeing anything twice.
    std::free(_pointState);
    std::free(_pointVertexes);
    std::free(_vertices);
    std::free(_colorPointer);
    std::free(_texCoords);
    _pointState = nullptr;
    _pointVertexes = nullptr;
    _vertices = nullptr;
    _colorPointer = nullptr;
    _texCoords = nullptr;
}

bool MotionStreak::initWithFadeAndFile(float fade, float minSeg, float stroke, const Color3B& color,
                                       const std::string& path)
{
    // A missing cache or an image that cannot be loaded still lets the streak initialise, with a
    // null texture; draw then skips it.
    TextureCache* cache = _director->getTextureCache();
    Texture2D* texture = cache ? cache->addImage(path) : nullptr;
    if (!texture) {
        e2d::log("MotionStreak: no texture from \"%s\"; the streak draws nothing until it has one", path.c_str());
    }
    return initWithFade(fade, minSeg, stroke, color, texture);
}

bool MotionStreak::initWithFade(float fade, float minSeg, float stroke, const Color3B& color, Texture2D* texture)
{
    // The point capacity follows from the fade: it must be a positive,
    // representable number of seconds.
    const double wanted = static_cast<double>(fade) * kPointsPerSecond;
    // Written with negations so that a NaN fade fails too: every comparison with NaN is false.
    // Example: a fade of 2 s wants 120 points, which is accepted.
    if (!(fade > 0.0f) || !(wanted < kMaxPointsLimit)) {
        e2d::log("MotionStreak: fade %g s is not usable", static_cast<double>(fade));
        return false;
    }

    // Node::setPosition is named explicitly because this class overrides setPosition to move the
    // head. The node itself must stay at the origin so that the ribbon's points lie in the
    // parent's space.
    Node::setPosition(Vec2::ZERO);
    setAnchorPoint(Vec2::ZERO);
    setIgnoreAnchorPointForPosition(true);
    _startingPositionInitialized = false;
    _positionR = Vec2::ZERO;
    _fastMode = true;

    // Example: minSeg -1 with stroke 10 gives a segment of 2, stored squared as 4. Update then
    // compares against squared distances without taking a root.
    const float segment = minSeg == -1.0f ? stroke / 5.0f : minSeg;
    _minSeg = segment * segment;
    _stroke = stroke;
    // Opacity lost per second as a fraction of full: a 2 s fade gives 0.5.
    _fadeDelta = 1.0f / fade;

    // Example: fade 2 gives 120 + 2 = 122 points.
    _maxPoints = static_cast<unsigned int>(wanted) + 2;
    _nuPoints = 0;
    _previousNuPoints = 0;

    // Re-initialising an existing streak frees the old arrays first instead of leaking them.
    freeArrays();
    _pointState = allocate<float>(_maxPoints);
    _pointVertexes = allocate<Vec2>(_maxPoints);
    _vertices = allocate<Vec2>(_maxPoints * 2);
    _texCoords = allocate<Tex2F>(_maxPoints * 2);
    // Widened to size_t before multiplying by eight bytes per point.
    _colorPointer = allocate<uint8_t>(static_cast<size_t>(_maxPoints) * kColorBytesPerPoint);
    if (!_pointState || !_pointVertexes || !_vertices || !_texCoords || !_colorPointer) {
        e2d::log("MotionStreak: out of memory for %u points", _maxPoints);
        freeArrays();
        // Zero capacity stops update from appending into the null arrays.
        _maxPoints = 0;
        return false;
    }

    _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    setGLProgramState(GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTextureColor"));

    setTexture(texture);
    // Update reads the displayed colour each time it appends a point. A later colour change
    // therefore tints only points added after it; existing points keep their bytes.
    setColor(color);
    scheduleUpdate();
    return true;
}

void MotionStreak::setTexture(Texture2D* texture)
{
    if (texture != _texture) {
        replaceLink(_texture, texture);
    }
}

// --- the head -----------------------------------------------------------------------------

void MotionStreak::setPosition(const Vec2& position)
{
    setPosition(position.x, position.y);
}

void MotionStreak::setPosition(float x, float y)
{
    _startingPositionInitialized = true;
    _positionR.set(x, y);
}

void MotionStreak::setPositionX(float x)
{
    _startingPositionInitialized = true;
    _positionR.x = x;
}

void MotionStreak::setPositionY(float y)
{
    _startingPositionInitialized = true;
    _positionR.y = y;
}

void MotionStreak::getPosition(float* x, float* y) const
{
    *x = _positionR.x;
    *y = _positionR.y;
}

Vec3 MotionStreak::getPosition3D() const
{
    return Vec3(_positionR.x, _positionR.y, getPositionZ());
}

// --- update -------------------------------------------------------------------------------

void MotionStreak::update(float delta)
{
    // No head recorded yet: nothing is aged or appended, so the first setPosition does not draw a
    // ribbon from the origin.
    if (!_startingPositionInitialized) {
        return;
    }

    // Age every point; the living ones close up over the dead.
    const float step = delta * _fadeDelta;
    unsigned int dropped = 0;
    for (unsigned int i = 0; i < _nuPoints; ++i) {
        _pointState[i] -= step;
        if (_pointState[i] <= 0.0f) {
            ++dropped;
            continue;
        }
        // `to` is i shifted down by the number of dead points found so far. Living points slide
        // over the dead ones in one pass and keep their oldest-first order.
        const unsigned int to = i - dropped;
        if (dropped > 0) {
            _pointState[to] = _pointState[i];
            _pointVertexes[to] = _pointVertexes[i];
            // The strip vertices move with their point. Fast mode computes only the newest point's
            // vertices, so the older ones must stay in their slots.
            _vertices[to * 2] = _vertices[i * 2];
            _vertices[to * 2 + 1] = _vertices[i * 2 + 1];
            uint8_t* target = _colorPointer + to * kColorBytesPerPoint;
            const uint8_t* source = _colorPointer + i * kColorBytesPerPoint;
            // Only RGB is copied; the alpha bytes are rewritten just below from the point's
            // remaining life.
            for (int c = 0; c < 3; ++c) {
                target[c] = source[c];
                target[4 + c] = source[4 + c];
            }
        }
        // A state in (0, 1] becomes an alpha in 0–255: a state of 0.5 gives 127.
        const auto opacity = static_cast<uint8_t>(_pointState[to] * 255.0f);
        _colorPointer[to * kColorBytesPerPoint + 3] = opacity;
        _colorPointer[to * kColorBytesPerPoint + 7] = opacity;
    }
    _nuPoints -= dropped;

    // Append the head once it is far enough from the last two points.
    bool append = _nuPoints < _maxPoints;
    if (append && _nuPoints > 0) {
        const bool nearLast = _pointVertexes[_nuPoints - 1].distanceSquared(_positionR) < _minSeg;
        const bool nearSecondLast =
            _nuPoints > 1 && _pointVertexes[_nuPoints - 2].distanceSquared(_positionR) < _minSeg * 2.0f;
        append = !nearLast && !nearSecondLast;
    }
    if (append) {
        const unsigned int n = _nuPoints;
        _pointVertexes[n] = _positionR;
        _pointState[n] = 1.0f;
        uint8_t* colors = _colorPointer + n * kColorBytesPerPoint;
        const Color3B& color = getDisplayedColor();
        for (int side = 0; side < 2; ++side) {
            colors[side * 4 + 0] = color.r;
            colors[side * 4 + 1] = color.g;
            colors[side * 4 + 2] = color.b;
            colors[side * 4 + 3] = 255;
        }
        // Fast mode: the second point computes the strip for the first two points together. Each
        // later point computes only its own entry, passing offset n and count 1. A first point
        // alone gets no strip vertices, and draw skips a single point.
        if (_fastMode && n > 0) {
            if (n > 1) {
                geVertexLineToPolygon(_pointVertexes, _stroke, _vertices, n, 1);
            } else {
                geVertexLineToPolygon(_pointVertexes, _stroke, _vertices, 0, 2);
            }
        }
        _nuPoints = n + 1;
    }
    // Outside fast mode every point's strip vertices are rebuilt on each update, including updates
    // where nothing was appended.
    if (!_fastMode) {
        geVertexLineToPolygon(_pointVertexes, _stroke, _vertices, 0, _nuPoints);
    }

    // The texture spans the ribbon; recomputed only when the length changed.
    if (_nuPoints && _previousNuPoints != _nuPoints) {
        // Example: 4 points give v = 0, 0.25, 0.5 and 0.75, with u = 0 and 1 for the two sides.
        // The newest point never reaches v = 1.
        const float texDelta = 1.0f / static_cast<float>(_nuPoints);
        for (unsigned int i = 0; i < _nuPoints; ++i) {
            _texCoords[i * 2] = Tex2F(0.0f, texDelta * static_cast<float>(i));
            _texCoords[i * 2 + 1] = Tex2F(1.0f, texDelta * static_cast<float>(i));
        }
        _previousNuPoints = _nuPoints;
    }
}

// --- drawing ------------------------------------------------------------------------------

void MotionStreak::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    // A strip needs at least two points, i.e. four vertices, to cover any area.
    if (_nuPoints <= 1 || !_texture) {
        return;
    }
    _customCommand.init(_globalZOrder, transform, flags);
    // transform and flags are captured by value because the renderer runs the command after draw
    // returns. The arrays are read at that later time, in their state then.
    _customCommand.func = [this, transform, flags] { onDraw(transform, flags); };
    renderer->addCommand(&_customCommand);
}

void MotionStreak::onDraw(const Mat4& transform, uint32_t /*flags*/)
{
    GLProgram* program = getGLProgram();
    // The program state can be cleared after init, so both are checked again at the time of
    // drawing.
    if (!program || !_texture) {
        return;
    }
    detail::beginTexturedClientDraw(program, transform, _blendFunc, _texture->getName());
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, 0, _vertices);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, 0, _texCoords);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, _colorPointer);

    // Two vertices per point, in the order update wrote them, make one triangle strip along the
    // ribbon.
    const auto vertexCount = static_cast<GLsizei>(_nuPoints * 2);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, vertexCount);
    detail::countDrawCall(vertexCount);
}

} // namespace e2d
