#pragma once
// Widget: the base of every interactive UI element and container. It is a
// protected node (its renderers are protected children) that adds:
// - touches: a one-by-one listener (while touch is enabled) that claims a
//   touch beginning inside the widget and inside every clipping container
//   above it, shows the pressed look while the touch stays inside, and
//   reports began, moved, ended and canceled to the touch callback and a
//   click on release inside; containers above may intercept the reports;
// - the bright (normal / pressed) and disabled looks, which subclasses draw
//   in the three onPressStateChangedTo… operations;
// - size and position either absolute or as a fraction of the parent's
//   content size, applied on entering and when the parent's size changes,
//   or routed through a layout component;
// - content adaptation: while ignoring its own size the widget takes the
//   size of its main renderer;
// - mirroring through the sign of the scale; cloning; layout parameters for
//   the containers' managers; and the focus flags of focus navigation.
//
// The widget retains its touch listener and its layout parameters; the
// old-style touch target is not retained. create() answers an autoreleased
// widget. Registered with the object factory as "Widget". Main thread only.

#include "engine/core/Vec2.h"
#include "engine/scene/ProtectedNode.h"
#include "engine/widgets/LayoutParameter.h"
#include "engine/widgets/detail/Mirrored.h"

#include <functional>
#include <string>
#include <unordered_map>

namespace e2d {

class Event;
class EventListenerTouchOneByOne;
class GLProgramState;
class Touch;

namespace ui {

class FocusNavigator;
class LayoutComponent;

class Widget : public detail::Mirrored<ProtectedNode>, public LayoutParameterProtocol {
public:
    enum class FocusDirection {
        LEFT = 0,
        RIGHT,
        UP,
        DOWN,
    };
    enum class PositionType {
        ABSOLUTE = 0,
        PERCENT,
    };
    enum class SizeType {
        ABSOLUTE = 0,
        PERCENT,
    };
    enum class TouchEventType {
        BEGAN = 0,
        MOVED,
        ENDED,
        CANCELED,
    };
    // Where an image comes from: a file through the texture cache, or a
    // sprite frame of the sprite-frame cache by name. Other values load
    // nothing.
    enum class TextureResType {
        LOCAL = 0,
        PLIST = 1,
    };
    enum class BrightStyle {
        NONE = -1,
        NORMAL,
        HIGHLIGHT,
    };

    // Old-style touch listener: a method of the target, called with the
    // sender and the event.
    using SEL_TouchEvent = void (Ref::*)(Ref*, TouchEventType);
    using WidgetTouchCallback = std::function<void(Ref*, TouchEventType)>;
    using WidgetClickCallback = std::function<void(Ref*)>;
    using WidgetEventCallback = std::function<void(Ref*, int)>;

    // Autoreleased; null when init fails.
    static Widget* create();

    // Drops the touch listener; when this widget holds the focus, nothing
    // does any more, and the focus navigator (if any) is deleted.
    ~Widget() override;

    // "Widget".
    std::string getDescription() const override;

    // --- state ------------------------------------------------------------------------
    // Stored only; a disabled widget claims no touch.
    virtual void setEnabled(bool enabled);
    bool isEnabled() const { return _enabled; }
    // Bright: the normal and pressed looks; not bright: the disabled look.
    // setBright(true) always shows the normal look.
    void setBright(bool bright);
    bool isBright() const { return _bright; }
    // The pressed look while bright (the disabled look otherwise).
    void setHighlighted(bool highlight);
    bool isHighlighted() const { return _highlight; }
    // NONE, NORMAL or HIGHLIGHT; a change shows the matching look.
    void setBrightStyle(BrightStyle style);
    BrightStyle getBrightStyle() const { return _brightStyle; }

    // --- touches ----------------------------------------------------------------------
    // Makes (or drops) the widget's swallowing one-by-one touch listener.
    virtual void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return _touchEnabled; }
    // The listener's swallow flag; false without a listener.
    void setSwallowTouches(bool swallow);
    bool isSwallowTouches() const;
    // Whether touch reports go to the widget parent's interceptTouchEvent.
    void setPropagateTouchEvents(bool propagate) { _propagateTouchEvents = propagate; }
    bool isPropagateTouchEvents() const { return _propagateTouchEvents; }

    // World (GL) points of the last touch's began, moved and ended phases.
    const Vec2& getTouchBeganPosition() const { return _touchBeganPosition; }
    const Vec2& getTouchMovePosition() const { return _touchMovePosition; }
    const Vec2& getTouchEndPosition() const { return _touchEndPosition; }

    void addTouchEventListener(const WidgetTouchCallback& callback) { _touchEventCallback = callback; }
    // Old style: `selector` on `target` (not retained).
    void addTouchEventListener(Ref* target, SEL_TouchEvent selector);
    void addClickEventListener(const WidgetClickCallback& callback) { _clickEventCallback = callback; }
    // Events the subclasses define, fired by them.
    virtual void addEditorEventListener(const WidgetEventCallback& callback) { _editorEventCallback = callback; }

    // Whether the world point lies in the widget's content rectangle (edges
    // included).
    virtual bool hitTest(const Vec2& point);
    // Whether every clipping layout above the widget contains the world point.
    bool isInsideClippingParents(const Vec2& point);

    // The listener's callbacks (overridable; the listener calls them
    // virtually). Began answers whether the widget claims the touch.
    virtual bool onTouchBegan(Touch* touch, Event* unusedEvent);
    virtual void onTouchMoved(Touch* touch, Event* unusedEvent);
    virtual void onTouchEnded(Touch* touch, Event* unusedEvent);
    virtual void onTouchCancelled(Touch* touch, Event* unusedEvent);
    // A descendant reports a touch phase; the base passes it on to its own
    // widget parent. Scrolling containers take over here.
    virtual void interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch);

    // --- parents ----------------------------------------------------------------------
    // The node parent when it is a widget, else null.
    Widget* parentWidget() const;
    // The nearest node above `node` that is a widget, else null.
    static Widget* getAncestorWidget(Node* node);

    // --- size and position --------------------------------------------------------------
    // Stores the size as the custom size; while the widget ignores its own
    // size the content size becomes the renderer's. Updates the size
    // percentage from the parent and tells the subclass (onSizeChanged).
    void setContentSize(const Size& contentSize) override;
    virtual void setSize(const Size& size);
    virtual const Size& getSize() const;
    const Size& getCustomSize() const { return _customSize; }

    // A fraction of the parent's content size.
    virtual void setSizePercent(const Vec2& percent);
    const Vec2& getSizePercent() const { return _sizePercent; }
    void setSizeType(SizeType type);
    SizeType getSizeType() const { return _sizeType; }

    using ProtectedNode::setPosition;
    // Also records the position as a fraction of the widget parent's size.
    void setPosition(const Vec2& position) override;
    void setPositionPercent(const Vec2& percent);
    const Vec2& getPositionPercent() const { return _positionPercent; }
    void setPositionType(PositionType type);
    PositionType getPositionType() const { return _positionType; }

    // Re-applies the size and position rules against a parent of `size`.
    void applyParentSize(const Size& parentSize);

    // With `ignore` the content size follows the renderer's size, else the
    // custom size. With unify on, the content size is the custom size.
    virtual void ignoreContentAdaptWithSize(bool ignore);
    bool isIgnoreContentAdaptWithSize() const { return _ignoreSize; }
    // Content size and custom size stay equal; adaptation is bypassed.
    void setUnifySizeEnabled(bool enable) { _unifySize = enable; }
    bool isUnifySizeEnabled() const { return _unifySize; }
    // Percentages go through the "__ui_layout" component.
    void setLayoutComponentEnabled(bool enable) { _usingLayoutComponent = enable; }
    bool isLayoutComponentEnabled() const { return _usingLayoutComponent; }

    // Edges in the parent's space.
    float getLeftBoundary() const;
    float getBottomBoundary() const;
    float getRightBoundary() const;
    float getTopBoundary() const;

    // The main renderer (the widget itself in the base) and its size.
    virtual Node* getVirtualRenderer();
    virtual Size getVirtualRendererSize() const;

    // --- mirroring and scale --------------------------------------------------------------
    // (Mirrored): setFlippedX, setFlippedY keep the scale's sign in the node;
    // the scale getters and setters deal in the unmirrored value.

    // --- layout parameters ------------------------------------------------------------
    // Keeps `parameter` (retained) as the one of its kind and makes its kind
    // the current one; nothing for null.
    void setLayoutParameter(LayoutParameter* parameter);
    // The parameter of the current kind, or null.
    LayoutParameter* getLayoutParameter() const override;

    // --- cloning ----------------------------------------------------------------------
    // A new widget of the same class with this one's properties, layout
    // parameters (cloned) and widget children (cloned); autoreleased.
    Widget* clone();
    // The clone's properties from `model`.
    void copyProperties(Widget* model);

    // --- misc -------------------------------------------------------------------------
    void setActionTag(int tag) { _actionTag = tag; }
    int getActionTag() const { return _actionTag; }
    // Re-applies colour and opacity so that new renderers take them.
    void reapplyColorAndOpacity();
    // Subclasses call this when their renderer's texture changes.
    void updateContentSizeWithTextureSize(const Size& size);

    // The program states of the normal and the grey (disabled) look.
    static GLProgramState* getNormalGLProgramState();
    static GLProgramState* getGrayGLProgramState();

    // --- focus --------------------------------------------------------------------------
    bool isFocused() const { return _focused; }
    // Stores the flag (moveFocus is what moves the focus).
    void setFocused(bool focus) { _focused = focus; }
    bool isFocusEnabled() const { return _focusEnabled; }
    void setFocusEnabled(bool enable) { _focusEnabled = enable; }
    // The widget holding the focus, or null.
    static Widget* getCurrentFocusedWidget();
    // The widget the focus goes to from `current` in `direction`; the focus
    // moves when a widget is found. Containers apply their own rules.
    virtual Widget* findNextFocusedWidget(FocusDirection direction, Widget* current);
    // Moves the focus from `lose` (the focused widget when `lose` is not
    // focused) to `get`: both hear onFocusChanged, then a focus event goes
    // through the director's dispatcher. Nothing when the two are the same.
    void moveFocus(Widget* lose, Widget* get);
    // The default onFocusChanged: `lost` loses the flag, `got` takes it and
    // becomes the focused widget.
    void applyFocusChange(Widget* lost, Widget* got);

    // Called on both widgets when focus moves (lost, got).
    std::function<void(Widget*, Widget*)> onFocusChanged;
    // Overrides the next-focus search when set and answering a widget.
    std::function<Widget*(FocusDirection)> onNextFocusedWidget;

    // Keyboard focus navigation (FocusNavigator), off until something turns
    // it on: on makes the navigator (when there is none), enables it and
    // starts it from the focused widget; off deletes it. The navigator is
    // also deleted when the focused widget dies.
    static void enableFocusNavigation(bool enable);
    // The navigator, or null.
    static FocusNavigator* getFocusNavigator();
    // The configuration key (boolean, default false) that keeps navigation
    // on: while it is true, a widget entering the running scene turns
    // navigation on when there is no navigator, and one is made again the
    // frame after the focused widget's death deleted it.
    static const char* const kFocusNavigationKey; // "e2d.ui.focus_navigation"

    // --- node -------------------------------------------------------------------------
    void onEnter() override;
    void onExit() override;
    // Re-fits the renderers (adaptRenderers) and draws like a protected node;
    // an invisible widget draws nothing.
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    bool init() override;

protected:
    Widget();

    // Subclasses create their renderers here (protected children).
    virtual void initRenderer() {}
    // The content size changed: re-fit renderers; the base applies the new
    // size to the widget children.
    virtual void onSizeChanged();
    // The three looks.
    virtual void onPressStateChangedToNormal() {}
    virtual void onPressStateChangedToPressed() {}
    virtual void onPressStateChangedToDisabled() {}
    // A touch ended inside (ended, then click) or elsewhere (canceled).
    virtual void releaseUpEvent();
    virtual void cancelUpEvent();
    // Deferred renderer fitting, run at the start of each visit.
    virtual void adaptRenderers() {}

    // Cloning steps: a new instance of the class, the subclass's own
    // properties, and the children.
    virtual Widget* createCloneInstance();
    virtual void copySpecialProperties(Widget* model) {}
    virtual void copyClonedWidgetChildren(Widget* model);

    // Calls the touch callback and the old-style listener with `event`,
    // keeping the widget alive meanwhile.
    void pushTouchEvent(TouchEventType event);
    // Reports a touch phase to the widget parent when propagation is on.
    void propagateTouchEvent(TouchEventType event, Widget* sender, Touch* touch);
    // The content size of the widget parent, else of the node parent, else zero.
    Size parentContentSize() const;
    // The widget's layout component, attached first when it has none.
    LayoutComponent* layoutComponent();
    // Whether the widget, its widget ancestors and every node above it let a
    // touch begin here.
    bool isTouchable();

    bool _usingLayoutComponent = false;
    bool _unifySize = false;
    bool _enabled = true;
    bool _bright = true;
    bool _touchEnabled = false;
    bool _highlight = false;
    bool _ignoreSize = false;
    bool _propagateTouchEvents = true;

    BrightStyle _brightStyle = BrightStyle::NONE;
    SizeType _sizeType = SizeType::ABSOLUTE;
    PositionType _positionType = PositionType::ABSOLUTE;
    int _actionTag = 0;

    Size _customSize;
    Vec2 _sizePercent;
    Vec2 _positionPercent;

    bool _hitted = false;
    EventListenerTouchOneByOne* _touchListener = nullptr;
    Vec2 _touchBeganPosition;
    Vec2 _touchMovePosition;
    Vec2 _touchEndPosition;

    std::unordered_map<int, LayoutParameter*> _layoutParameterDictionary;
    LayoutParameter::Type _layoutParameterType = LayoutParameter::Type::NONE;

    bool _focused = false;
    bool _focusEnabled = true;

    Ref* _touchEventTarget = nullptr;
    SEL_TouchEvent _touchEventSelector = nullptr;
    WidgetTouchCallback _touchEventCallback;
    WidgetClickCallback _clickEventCallback;
    WidgetEventCallback _editorEventCallback;

    // The widget holding the focus (null at start).
    static Widget* _focusedWidget;
    // Made by enableFocusNavigation (null at start).
    static FocusNavigator* _focusNavigator;

private:
    // Turns navigation on when the configuration asks and there is no navigator.
    static void followFocusNavigationSetting();
};

} // namespace ui
} // namespace e2d
