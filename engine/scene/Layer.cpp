/*
 * Layer is a full-window node that can register touch, keyboard and accelerometer listeners. Each
 * listener is built when enabled and removed when disabled, and its callbacks forward to the
 * layer's handlers. LayerColor draws its content rectangle as one four-vertex triangle strip. Its
 * draw transforms the corners into eye space and queues a custom command; the renderer runs that
 * command's callback later, which feeds the corners and the four corner colours from client memory
 * to a program that applies only the projection. LayerGradient replaces the corner colours with a
 * linear blend between a start and an end colour along a direction vector, and updateColor
 * recomputes the blend whenever a setter changes an input.
 */
#include "engine/scene/Layer.h"

#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListenerAcceleration.h"
#include "engine/core/EventListenerKeyboard.h"
#include "engine/core/EventListenerTouch.h"
#include "engine/core/StringUtils.h"
#include "engine/core/Vec4.h"
#include "engine/platform/Device.h"
#include "engine/render/GLProgram.h"
#include "engine/render/GLProgramState.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/RenderHost.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Director.h"
#include "engine/scene/detail/AutoreleaseIf.h"

#include <cmath>

namespace e2d {

namespace {

constexpr const char* kColorProgram = "ShaderPositionColor_noMVP";
// √2 and 2√2: the gradient's reach across a unit square's diagonal.
constexpr float kSqrt2 = 1.4142135f;
constexpr float kTwoSqrt2 = 2.828427f;

} // namespace

// ---------------------------------------------------------------------------
// Layer

Layer::Layer()
{
    _ignoreAnchorPointForPosition = true;
    setAnchorPoint(Vec2(0.5f, 0.5f));
}

Layer* Layer::create()
{
    return initAndAutorelease(new Layer());
}

std::string Layer::getDescription() const
{
    return StringUtils::format("<Layer | Tag = %d>", _tag);
}

bool Layer::init()
{
    // Sized to the window as it is at init time.
    setContentSize(_director->getWinSize());
    return true;
}

bool Layer::onTouchBegan(Touch*, Event*)
{
    return true;
}

void Layer::setTouchEnabled(bool enabled)
{
    if (enabled == _touchEnabled) {
        return;
    }
    _touchEnabled = enabled;
    // Disabling drops the listener; the mode and swallow settings are read again at the next
    // enable.
    if (!enabled) {
        _eventDispatcher->removeEventListener(_touchListener);
        _touchListener = nullptr;
        return;
    }
    if (_touchListener) {
        return;
    }
    if (_touchMode == TouchMode::ONE_BY_ONE) {
        auto* listener = EventListenerTouchOneByOne::create();
        listener->setSwallowTouches(_swallowsTouches);
        // The lambdas capture this; the listener is registered with scene-graph priority for this
        // node and removed again when touch is disabled.
        listener->onTouchBegan = [this](Touch* touch, Event* event) { return onTouchBegan(touch, event); };
        listener->onTouchMoved = [this](Touch* touch, Event* event) { onTouchMoved(touch, event); };
        listener->onTouchEnded = [this](Touch* touch, Event* event) { onTouchEnded(touch, event); };
        listener->onTouchCancelled = [this](Touch* touch, Event* event) { onTouchCancelled(touch, event); };
        _touchListener = listener;
    } else {
        auto* listener = EventListenerTouchAllAtOnce::create();
        listener->onTouchesBegan = [this](const std::vector<Touch*>& touches, Event* event) {
            onTouchesBegan(touches, event);
        };
        listener->onTouchesMoved = [this](const std::vector<Touch*>& touches, Event* event) {
            onTouchesMoved(touches, event);
        };
        listener->onTouchesEnded = [this](const std::vector<Touch*>& touches, Event* event) {
            onTouchesEnded(touches, event);
        };
        listener->onTouchesCancelled = [this](const std::vector<Touch*>& touches, Event* event) {
            onTouchesCancelled(touches, event);
        };
        _touchListener = listener;
    }
    _eventDispatcher->addEventListenerWithSceneGraphPriority(_touchListener, this);
}

void Layer::setTouchMode(TouchMode mode)
{
    if (mode != _touchMode) {
        _touchMode = mode;
        // Rebuilds the listener only while touch is on; otherwise the new mode takes effect at the
        // next enable.
        reregisterTouchListener();
    }
}

void Layer::setSwallowsTouches(bool swallowsTouches)
{
    if (swallowsTouches != _swallowsTouches) {
        _swallowsTouches = swallowsTouches;
        reregisterTouchListener();
    }
}

void Layer::reregisterTouchListener()
{
    if (_touchEnabled) {
        // Turning touch off and on removes the old listener and builds a new one from the current
        // mode and swallow flag.
        setTouchEnabled(false);
        setTouchEnabled(true);
    }
}

void Layer::setAccelerometerEnabled(bool enabled)
{
    if (enabled == _accelerometerEnabled) {
        return;
    }
    _accelerometerEnabled = enabled;
    Device::setAccelerometerEnabled(enabled);
    // Any existing listener is removed first, so toggling never leaves two registered.
    _eventDispatcher->removeEventListener(_accelerationListener);
    _accelerationListener = nullptr;
    if (enabled) {
        _accelerationListener = EventListenerAcceleration::create(
            [this](Acceleration* acceleration, Event* event) { onAcceleration(acceleration, event); });
        _eventDispatcher->addEventListenerWithSceneGraphPriority(_accelerationListener, this);
    }
}

void Layer::setAccelerometerInterval(double interval)
{
    // Applied only while enabled and running; the interval is not stored, so a call at any other
    // time has no effect.
    if (_accelerometerEnabled && _running) {
        Device::setAccelerometerInterval(static_cast<float>(interval));
    }
}

void Layer::setKeyboardEnabled(bool enabled)
{
    if (enabled == _keyboardEnabled) {
        return;
    }
    _keyboardEnabled = enabled;
    _eventDispatcher->removeEventListener(_keyboardListener);
    _keyboardListener = nullptr;
    if (enabled) {
        auto* listener = EventListenerKeyboard::create();
        listener->onKeyPressed = [this](EventKeyboard::KeyCode key, Event* event) { onKeyPressed(key, event); };
        listener->onKeyReleased = [this](EventKeyboard::KeyCode key, Event* event) { onKeyReleased(key, event); };
        _eventDispatcher->addEventListenerWithSceneGraphPriority(listener, this);
        _keyboardListener = listener;
    }
}

// ---------------------------------------------------------------------------
// LayerColor

LayerColor::LayerColor()
{
    // The queued command draws with the copies the last draw made.
    _customCommand.func = [this] { onDraw(_drawTransform, _drawFlags); };
}

LayerColor* LayerColor::create()
{
    return initAndAutorelease(new LayerColor());
}

LayerColor* LayerColor::createWithColor(const Color4B& color, float width, float height)
{
    auto* layer = new LayerColor();
    return detail::autoreleaseIf(layer, layer->initWithColor(color, width, height));
}

LayerColor* LayerColor::createWithColor(const Color4B& color)
{
    auto* layer = new LayerColor();
    return detail::autoreleaseIf(layer, layer->initWithColor(color));
}

std::string LayerColor::getDescription() const
{
    return StringUtils::format("<LayerColor | Tag = %d>", _tag);
}

bool LayerColor::init()
{
    const Size& size = _director->getWinSize();
    // Transparent black at window size.
    return initWithColor(Color4B(0, 0, 0, 0), size.width, size.height);
}

bool LayerColor::initWithColor(const Color4B& color)
{
    const Size& size = _director->getWinSize();
    return initWithColor(color, size.width, size.height);
}

bool LayerColor::initWithColor(const Color4B& color, float width, float height)
{
    setContentSize(_director->getWinSize());
    _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;

    // Set directly: a new layer's colour does not cascade yet.
    _displayedColor = _realColor = Color3B(color.r, color.g, color.b);
    _displayedOpacity = _realOpacity = color.a;

    // Zeroing all four corners leaves vertex 0 at the origin; setContentSize below fills in the
    // other three.
    for (Vec2& vertex : _squareVertices) {
        vertex = Vec2::ZERO;
    }
    updateColor();
    setContentSize(Size(width, height));
    setGLProgramState(GLProgramState::getOrCreateWithGLProgramName(kColorProgram));
    return true;
}

void LayerColor::setContentSize(const Size& size)
{
    // The corner order (0,0), (w,0), (0,h), (w,h) is the triangle-strip order onDraw uses:
    // triangles 0-1-2 and 1-2-3 cover the rectangle.
    _squareVertices[1].x = size.width;
    _squareVertices[2].y = size.height;
    _squareVertices[3] = Vec2(size.width, size.height);
    Layer::setContentSize(size);
}

void LayerColor::updateColor()
{
    // Every corner gets the same colour, scaled from 0–255 to 0–1, so opacity 128 gives about
    // 0.502.
    const Color4F color(_displayedColor.r / 255.0f, _displayedColor.g / 255.0f, _displayedColor.b / 255.0f,
                        _displayedOpacity / 255.0f);
    for (Color4F& corner : _squareColors) {
        corner = color;
    }
}

void LayerColor::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    // Queuing before the corners are computed works because the callback runs only when the
    // renderer processes its queue.
    _customCommand.init(_globalZOrder, transform, flags);
    // Copies for the callback, which reads them when the renderer runs it.
    _drawTransform = transform;
    _drawFlags = flags;
    renderer->addCommand(&_customCommand);

    // Into eye space now: the program applies only the projection.
    for (int i = 0; i < 4; ++i) {
        Vec4 corner;
        transform.transformVector(Vec4(_squareVertices[i].x, _squareVertices[i].y, _positionZ, 1.0f), &corner);
        // Dividing by w completes a projective transform; for an affine transform w stays 1.
        _noMVPVertices[i] = Vec3(corner.x / corner.w, corner.y / corner.w, corner.z / corner.w);
    }
}

void LayerColor::onDraw(const Mat4& transform, uint32_t)
{
    GLProgram* program = getGLProgram();
    if (!program) {
        return;
    }
    program->use();
    program->setUniformsForBuiltins(transform);

    GL::enableVertexAttribs(GL::VERTEX_ATTRIB_FLAG_POSITION | GL::VERTEX_ATTRIB_FLAG_COLOR);
    // With buffer 0 bound, both attribute pointers are client memory addresses: three floats per
    // position and four per colour.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, 0, _noMVPVertices);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_FLOAT, GL_FALSE, 0, _squareColors);
    GL::blendFunc(_blendFunc.src, _blendFunc.dst);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    // The counters are updated only when the host has a renderer.
    if (Renderer* renderer = RenderHost::get()->getRenderer()) {
        renderer->addDrawnBatches(1);
        renderer->addDrawnVertices(4);
    }
}

// ---------------------------------------------------------------------------
// LayerGradient

LayerGradient* LayerGradient::create()
{
    return initAndAutorelease(new LayerGradient());
}

LayerGradient* LayerGradient::create(const Color4B& start, const Color4B& end)
{
    auto* layer = new LayerGradient();
    return detail::autoreleaseIf(layer, layer->initWithColor(start, end));
}

LayerGradient* LayerGradient::create(const Color4B& start, const Color4B& end, const Vec2& vector)
{
    auto* layer = new LayerGradient();
    return detail::autoreleaseIf(layer, layer->initWithColor(start, end, vector));
}

std::string LayerGradient::getDescription() const
{
    return StringUtils::format("<LayerGradient | Tag = %d>", _tag);
}

bool LayerGradient::init()
{
    // Both ends opaque black.
    return initWithColor(Color4B(0, 0, 0, 255), Color4B(0, 0, 0, 255));
}

bool LayerGradient::initWithColor(const Color4B& start, const Color4B& end)
{
    // The default direction (0, −1) puts the start colour on the y = h corners and the end colour
    // on the y = 0 corners.
    return initWithColor(start, end, Vec2(0.0f, -1.0f));
}

bool LayerGradient::initWithColor(const Color4B& start, const Color4B& end, const Vec2& vector)
{
    _endColor = Color3B(end.r, end.g, end.b);
    _endOpacity = end.a;
    _startOpacity = start.a;
    _alongVector = vector;
    _compressedInterpolation = true;
    // The start alpha is passed as 255, so the displayed opacity starts full; the start and end
    // alphas are applied separately in updateColor.
    return LayerColor::initWithColor(Color4B(start.r, start.g, start.b, 255));
}

void LayerGradient::setEndColor(const Color3B& color)
{
    _endColor = color;
    updateColor();
}

void LayerGradient::setStartOpacity(uint8_t opacity)
{
    _startOpacity = opacity;
    updateColor();
}

void LayerGradient::setEndOpacity(uint8_t opacity)
{
    _endOpacity = opacity;
    updateColor();
}

void LayerGradient::setVector(const Vec2& vector)
{
    _alongVector = vector;
    updateColor();
}

void LayerGradient::setCompressedInterpolation(bool compress)
{
    _compressedInterpolation = compress;
    updateColor();
}

void LayerGradient::updateColor()
{
    // The base call gives four identical corners, which stay as they are when the vector has zero
    // length.
    LayerColor::updateColor();

    const float length = _alongVector.length();
    if (length == 0.0f) {
        return;
    }
    Vec2 u(_alongVector.x / length, _alongVector.y / length);
    // Compressed: stretched so that the corners reach the full colours.
    if (_compressedInterpolation) {
        // Example: u = (0, −1) gives h2 = 1 and u = (0, −√2), so t below is 0 on the y = 0 corners
        // and 1 on the y = h corners. Uncompressed, those are about 0.146 and 0.854. A diagonal
        // unit u already has |x| + |y| = √2 and stays unchanged.
        const float h2 = 1.0f / (std::fabs(u.x) + std::fabs(u.y));
        u = u * (h2 * kSqrt2);
    }

    // The layer's opacity scales both alphas: opacity 255 with a start opacity of 128 gives a
    // start alpha of about 0.502.
    const float opacity = _displayedOpacity / 255.0f;
    const Color4F start(_displayedColor.r / 255.0f, _displayedColor.g / 255.0f, _displayedColor.b / 255.0f,
                        opacity * _startOpacity / 255.0f);
    const Color4F end(_endColor.r / 255.0f, _endColor.g / 255.0f, _endColor.b / 255.0f,
                      opacity * _endOpacity / 255.0f);

    // Corners (0, 0), (w, 0), (0, h), (w, h): how far each lies towards the start.
    const float t[4] = {
        (kSqrt2 + u.x + u.y) / kTwoSqrt2,
        (kSqrt2 - u.x + u.y) / kTwoSqrt2,
        (kSqrt2 + u.x - u.y) / kTwoSqrt2,
        (kSqrt2 - u.x - u.y) / kTwoSqrt2,
    };
    for (int i = 0; i < 4; ++i) {
        // Linear blend: t = 1 gives the start colour and t = 0 the end colour.
        _squareColors[i] = Color4F(end.r + (start.r - end.r) * t[i], end.g + (start.g - end.g) * t[i],
                                   end.b + (start.b - end.b) * t[i], end.a + (start.a - end.a) * t[i]);
    }
}

} // namespace e2d
