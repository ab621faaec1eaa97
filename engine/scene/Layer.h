#pragma once
// The layer family: nodes for full-window content.
//
// Layer covers the window and takes input through its own overridable
// callbacks: it owns at most one touch, one keyboard and one acceleration
// listener, registered with its event dispatcher at scene-graph priority (so
// they pause, resume and go with the layer). The dispatcher holds the
// listeners; the layer only links them.
//
// LayerColor draws one rectangle of its content size in one colour (with the
// node's displayed colour and opacity) through a custom command; its corners
// are moved into eye space on the CPU when the command is queued.
// LayerGradient interpolates the corner colours from a start colour (the
// node's own colour) to an end colour along a direction.
//
// create() factories answer autoreleased layers. Main thread only.

#include "engine/core/Color.h"
#include "engine/core/EventKeyboard.h"
#include "engine/core/Vec2.h"
#include "engine/core/Vec3.h"
#include "engine/render/CustomCommand.h"
#include "engine/scene/BlendProtocol.h"
#include "engine/scene/Node.h"

#include <cstdint>
#include <string>
#include <vector>

namespace e2d {

class Acceleration;
class Event;
class EventListener;
class EventListenerAcceleration;
class EventListenerKeyboard;
class Touch;

class Layer : public Node {
public:
    enum class TouchMode : int32_t {
        ALL_AT_ONCE = 0,
        ONE_BY_ONE = 1,
    };

    static Layer* create();

    // "<Layer | Tag = %d>"
    std::string getDescription() const override;
    // Content size = the director's window size.
    bool init() override;

    // Input callbacks; nothing here but onTouchBegan, which claims every touch.
    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event) {}
    virtual void onTouchEnded(Touch* touch, Event* event) {}
    virtual void onTouchCancelled(Touch* touch, Event* event) {}
    virtual void onTouchesBegan(const std::vector<Touch*>& touches, Event* event) {}
    virtual void onTouchesMoved(const std::vector<Touch*>& touches, Event* event) {}
    virtual void onTouchesEnded(const std::vector<Touch*>& touches, Event* event) {}
    virtual void onTouchesCancelled(const std::vector<Touch*>& touches, Event* event) {}
    virtual void onAcceleration(Acceleration* acceleration, Event* event) {}
    virtual void onKeyPressed(EventKeyboard::KeyCode keyCode, Event* event) {}
    virtual void onKeyReleased(EventKeyboard::KeyCode keyCode, Event* event) {}

    // Registers (or removes) the touch listener of the current touch mode.
    void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return _touchEnabled; }
    // A change re-registers the touch listener when touch is on.
    virtual void setTouchMode(TouchMode mode);
    virtual TouchMode getTouchMode() const { return _touchMode; }
    // For a one-by-one listener; a change re-registers it when touch is on.
    virtual void setSwallowsTouches(bool swallowsTouches);
    virtual bool isSwallowsTouches() const { return _swallowsTouches; }

    // Switches the device's motion sensor and the acceleration listener.
    virtual void setAccelerometerEnabled(bool enabled);
    virtual bool isAccelerometerEnabled() const { return _accelerometerEnabled; }
    // Seconds between samples; only while enabled and running.
    virtual void setAccelerometerInterval(double interval);

    virtual void setKeyboardEnabled(bool enabled);
    virtual bool isKeyboardEnabled() const { return _keyboardEnabled; }
    virtual void setKeypadEnabled(bool enabled) { setKeyboardEnabled(enabled); }
    virtual bool isKeypadEnabled() const { return _keyboardEnabled; }

    // The linked listeners (null when off); owned by the dispatcher.
    EventListener* getTouchListener() const { return _touchListener; }
    EventListenerKeyboard* getKeyboardListener() const { return _keyboardListener; }
    EventListenerAcceleration* getAccelerationListener() const { return _accelerationListener; }

protected:
    Layer();

    // A new touch listener for the current mode and swallowing, when touch is on.
    void reregisterTouchListener();

    bool _touchEnabled = false;
    bool _accelerometerEnabled = false;
    bool _keyboardEnabled = false;
    EventListener* _touchListener = nullptr;
    EventListenerKeyboard* _keyboardListener = nullptr;
    EventListenerAcceleration* _accelerationListener = nullptr;
    TouchMode _touchMode = TouchMode::ALL_AT_ONCE;
    bool _swallowsTouches = true;
};

class LayerColor : public Layer, public BlendProtocol {
public:
    // Transparent black over the window.
    static LayerColor* create();
    // Sizes in points.
    static LayerColor* createWithColor(const Color4B& color, float width, float height);
    // The window size.
    static LayerColor* createWithColor(const Color4B& color);

    // "<LayerColor | Tag = %d>"
    std::string getDescription() const override;
    bool init() override;
    // Colour and opacity set directly (no cascade), non-premultiplied blending,
    // the given size. True.
    virtual bool initWithColor(const Color4B& color, float width, float height);
    virtual bool initWithColor(const Color4B& color);

    void setContentSize(const Size& size) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

    void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }

    // Corners (0, 0), (w, 0), (0, h), (w, h) in node space, and their colours.
    const Vec2* getSquareVertices() const { return _squareVertices; }
    const Color4F* getSquareColors() const { return _squareColors; }

protected:
    LayerColor();

    void updateColor() override;
    // Run by the renderer: draws the strip of eye-space corners.
    void onDraw(const Mat4& transform, uint32_t flags);

    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    Vec2 _squareVertices[4];
    Color4F _squareColors[4];
    CustomCommand _customCommand;
    Vec3 _noMVPVertices[4];
    // What the queued command draws with (copies made at draw).
    Mat4 _drawTransform;
    uint32_t _drawFlags = 0;
};

class LayerGradient : public LayerColor {
public:
    // Opaque black to opaque black, downwards.
    static LayerGradient* create();
    static LayerGradient* create(const Color4B& start, const Color4B& end);
    static LayerGradient* create(const Color4B& start, const Color4B& end, const Vec2& vector);

    // "<LayerGradient | Tag = %d>"
    std::string getDescription() const override;
    bool init() override;
    // The direction (0, -1): from the top (start) to the bottom (end).
    bool initWithColor(const Color4B& start, const Color4B& end);
    bool initWithColor(const Color4B& start, const Color4B& end, const Vec2& vector);

    // The start colour is the node's colour.
    void setStartColor(const Color3B& color) { setColor(color); }
    const Color3B& getStartColor() const { return _realColor; }
    void setEndColor(const Color3B& color);
    const Color3B& getEndColor() const { return _endColor; }
    void setStartOpacity(uint8_t opacity);
    uint8_t getStartOpacity() const { return _startOpacity; }
    void setEndOpacity(uint8_t opacity);
    uint8_t getEndOpacity() const { return _endOpacity; }
    // Direction from start to end (any length).
    void setVector(const Vec2& vector);
    const Vec2& getVector() const { return _alongVector; }
    // Stretches the gradient so that the corners reach the full colours.
    void setCompressedInterpolation(bool compress);
    bool isCompressedInterpolation() const { return _compressedInterpolation; }

protected:
    LayerGradient() = default;

    void updateColor() override;

    Color3B _endColor{0, 0, 0};
    uint8_t _startOpacity = 255;
    uint8_t _endOpacity = 255;
    Vec2 _alongVector{0.0f, -1.0f};
    bool _compressedInterpolation = true;
};

} // namespace e2d
