/*
 * Implements the base UI widget: enabled, bright and highlight state mapped to press-state hooks,
 * touch handling through a retained one-by-one listener, sizing and positioning in absolute or
 * percent-of-parent terms, layout parameters kept per layout kind, cloning, and one focus shared
 * by all widgets. A touch goes from onTouchBegan through the touchable, hit and clipping checks to
 * the highlight, the parent widgets' intercept and then the listeners. At release, ENDED plus a
 * click or CANCELED is chosen by whether the widget is still highlighted. Size and position
 * percentages are recorded only while running without a layout component, and applied again from
 * the parent's size in onEnter and in the parent's onSizeChanged. The focused widget and the focus
 * navigator are static, so every widget shares them.
 */
#include "engine/widgets/Widget.h"

#include "engine/core/Configuration.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventFocus.h"
#include "engine/core/EventListenerTouch.h"
#include "engine/core/Log.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/Scheduler.h"
#include "engine/core/Touch.h"
#include "engine/render/GLProgramState.h"
#include "engine/scene/Director.h"
#include "engine/widgets/FocusNavigator.h"
#include "engine/widgets/GrayShader.h"
#include "engine/widgets/Layout.h"
#include "engine/widgets/LayoutComponent.h"
#include "engine/widgets/detail/FocusWalk.h"

#include <new>

namespace e2d {
namespace ui {

// Shared by all widgets: at most one widget is recorded as focused, and the one navigator is made
// with new and freed with delete here.
Widget* Widget::_focusedWidget = nullptr;
FocusNavigator* Widget::_focusNavigator = nullptr;
// Configuration key whose boolean value turns focus navigation on when a widget enters, or after
// the focused widget is destroyed.
const char* const Widget::kFocusNavigationKey = "e2d.ui.focus_navigation";

namespace {

// Registers the name "Widget" so the object factory can build plain widgets by name.
const ObjectFactory::TypeEntry s_widgetType("Widget", []() -> Ref* { return Widget::create(); });

// Both components of `size` divided by the parent's, 0 where the parent's is
// not positive.
Vec2 fractionOf(const Size& size, const Size& parentSize)
{
    // For example, 50×0 over a 200×100 parent gives (0.25, 0); a parent 0 wide gives 0 on x
    // instead of dividing by zero.
    return Vec2(parentSize.width > 0 ? size.width / parentSize.width : 0,
                parentSize.height > 0 ? size.height / parentSize.height : 0);
}

} // namespace

Widget* Widget::create()
{
    // The nothrow form yields null instead of throwing when allocation fails.
    return initAndAutorelease(new (std::nothrow) Widget());
}

Widget::Widget()
{
    _layoutParameterDictionary.max_load_factor(1.0f);
}

Widget::~Widget()
{
    // The listener's lambdas capture this, so it leaves the dispatcher before the widget is gone.
    if (_touchListener) {
        _eventDispatcher->removeEventListener(_touchListener);
        E2D_SAFE_RELEASE_NULL(_touchListener);
    }
    // Each stored parameter was retained in setLayoutParameter; this is the matching release.
    for (auto& entry : _layoutParameterDictionary) {
        entry.second->release();
    }
    // The static pointer must not outlive the widget it names.
    if (_focusedWidget == this) {
        _focusedWidget = nullptr;
        if (_focusNavigator) {
            // It would move the focus from this widget: it goes too.
            delete _focusNavigator;
            _focusNavigator = nullptr;
            // The navigator is rebuilt later on the main thread, and only if the configuration key
            // still asks for it.
            _scheduler->postToMainThread(&Widget::followFocusNavigationSetting);
        }
    }
}

bool Widget::init()
{
    if (!ProtectedNode::init()) {
        return false;
    }
    // The subclass renderers are created before setBright, because setBright runs the press-state
    // hooks that act on them; ignoring content adaptation comes after, since it may take the size
    // from getVirtualRendererSize.
    initRenderer();
    setBright(true);
    // Default focus handler: unfocuses the loser, focuses the winner and records it as the shared
    // focused widget; it can be replaced.
    onFocusChanged = [this](Widget* lost, Widget* got) { applyFocusChange(lost, got); };
    onNextFocusedWidget = nullptr;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    ignoreContentAdaptWithSize(true);
    return true;
}

std::string Widget::getDescription() const
{
    return "Widget";
}

// --- state ------------------------------------------------------------------------------

void Widget::setEnabled(bool enabled)
{
    _enabled = enabled;
}

void Widget::setBright(bool bright)
{
    _bright = bright;
    if (_bright) {
        // Reset to NONE first, so the same-style early return in setBrightStyle cannot skip the
        // normal hook when a widget already marked NORMAL is brightened again.
        _brightStyle = BrightStyle::NONE;
        setBrightStyle(BrightStyle::NORMAL);
    } else {
        onPressStateChangedToDisabled();
    }
}

void Widget::setBrightStyle(BrightStyle style)
{
    // Hooks run only on a real change of style.
    if (_brightStyle == style) {
        return;
    }
    _brightStyle = style;
    switch (_brightStyle) {
    case BrightStyle::NORMAL:
        onPressStateChangedToNormal();
        break;
    case BrightStyle::HIGHLIGHT:
        onPressStateChangedToPressed();
        break;
    case BrightStyle::NONE:
        break;
    }
}

void Widget::setHighlighted(bool highlight)
{
    if (highlight == _highlight) {
        return;
    }
    _highlight = highlight;
    // A dimmed widget never shows highlight; the disabled hook runs again instead.
    if (_bright) {
        setBrightStyle(_highlight ? BrightStyle::HIGHLIGHT : BrightStyle::NORMAL);
    } else {
        onPressStateChangedToDisabled();
    }
}

// --- touches ----------------------------------------------------------------------------

void Widget::setTouchEnabled(bool enabled)
{
    if (enabled == _touchEnabled) {
        return;
    }
    _touchEnabled = enabled;
    if (_touchEnabled) {
        _touchListener = EventListenerTouchOneByOne::create();
        if (!_touchListener) {
            // Without a listener the flag goes back to false, so a touch-enabled widget always has
            // one.
            _touchEnabled = false;
            return;
        }
        _touchListener->retain();
        // Swallowing by default: a touch this widget claims in onTouchBegan is offered to no
        // listener after it.
        _touchListener->setSwallowTouches(true);
        // Through virtual calls, so that subclasses receive the events.
        _touchListener->onTouchBegan = [this](Touch* touch, Event* event) { return onTouchBegan(touch, event); };
        _touchListener->onTouchMoved = [this](Touch* touch, Event* event) { onTouchMoved(touch, event); };
        _touchListener->onTouchEnded = [this](Touch* touch, Event* event) { onTouchEnded(touch, event); };
        _touchListener->onTouchCancelled = [this](Touch* touch, Event* event) { onTouchCancelled(touch, event); };
        _eventDispatcher->addEventListenerWithSceneGraphPriority(_touchListener, this);
    } else {
        _eventDispatcher->removeEventListener(_touchListener);
        E2D_SAFE_RELEASE_NULL(_touchListener);
    }
}

void Widget::setSwallowTouches(bool swallow)
{
    if (_touchListener) {
        _touchListener->setSwallowTouches(swallow);
    }
}

bool Widget::isSwallowTouches() const
{
    // False while touch is off, since no listener exists then.
    return _touchListener && _touchListener->isSwallowTouches();
}

void Widget::addTouchEventListener(Ref* target, SEL_TouchEvent selector)
{
    // Replaces any earlier target and selector; the target is not retained.
    _touchEventTarget = target;
    _touchEventSelector = selector;
}

bool Widget::hitTest(const Vec2& point)
{
    const Vec2 local = convertToNodeSpace(point);
    // The world point is moved into node space and tested against the content rectangle from the
    // origin, so the anchor does not shift the area: a 100×40 widget covers local x 0 to 100 and y
    // 0 to 40.
    return Rect(0, 0, _contentSize.width, _contentSize.height).containsPoint(local);
}

bool Widget::isInsideClippingParents(const Vec2& point)
{
    // Only the nearest clipping Layout is tested here; it then tests its own clipping ancestors in
    // turn, so the point must lie inside every clipping ancestor. Layouts that do not clip, and
    // plain widgets, are passed over.
    for (Widget* ancestor = getAncestorWidget(this); ancestor; ancestor = getAncestorWidget(ancestor)) {
        auto* layout = dynamic_cast<Layout*>(ancestor);
        if (layout && layout->isClippingEnabled()) {
            return layout->hitTest(point) && layout->isInsideClippingParents(point);
        }
    }
    return true;
}

bool Widget::isTouchable()
{
    if (!_visible || !_enabled) {
        return false;
    }
    // A disabled ancestor widget blocks touches; visibility is checked on every ancestor node,
    // whether a widget or not.
    for (Widget* ancestor = getAncestorWidget(this); ancestor; ancestor = getAncestorWidget(ancestor)) {
        if (!ancestor->isEnabled()) {
            return false;
        }
    }
    for (const Node* node = _parent; node; node = node->getParent()) {
        if (!node->isVisible()) {
            return false;
        }
    }
    return true;
}

bool Widget::onTouchBegan(Touch* touch, Event* unusedEvent)
{
    _hitted = false;
    if (isTouchable()) {
        _touchBeganPosition = touch->getLocation();
        _hitted = hitTest(_touchBeganPosition) && isInsideClippingParents(_touchBeganPosition);
    }
    if (!_hitted) {
        // Refusing lets the dispatcher offer the touch to other listeners, and this widget gets no
        // moved or ended events for it.
        return false;
    }
    // The order is: highlight (the pressed hook), then the parents' intercept, then this widget's
    // listeners hear BEGAN.
    setHighlighted(true);
    propagateTouchEvent(TouchEventType::BEGAN, this, touch);
    pushTouchEvent(TouchEventType::BEGAN);
    return true;
}

void Widget::onTouchMoved(Touch* touch, Event* unusedEvent)
{
    _touchMovePosition = touch->getLocation();
    // The highlight follows whether the finger is still over the widget, judged by hitTest alone
    // without the clipping check; this decides between ENDED and CANCELED at release.
    setHighlighted(hitTest(_touchMovePosition));
    propagateTouchEvent(TouchEventType::MOVED, this, touch);
    pushTouchEvent(TouchEventType::MOVED);
}

void Widget::onTouchEnded(Touch* touch, Event* unusedEvent)
{
    _touchEndPosition = touch->getLocation();
    propagateTouchEvent(TouchEventType::ENDED, this, touch);
    // Read before clearing: still over the widget at release gives ENDED plus a click, otherwise
    // CANCELED.
    const bool highlighted = _highlight;
    setHighlighted(false);
    if (highlighted) {
        releaseUpEvent();
    } else {
        cancelUpEvent();
    }
}

void Widget::onTouchCancelled(Touch* touch, Event* unusedEvent)
{
    // A cancelled touch never counts as a click.
    setHighlighted(false);
    cancelUpEvent();
}

void Widget::propagateTouchEvent(TouchEventType event, Widget* sender, Touch* touch)
{
    // With propagation off, parent widgets never see this widget's touches.
    if (!_propagateTouchEvents) {
        return;
    }
    if (Widget* parent = parentWidget()) {
        parent->interceptTouchEvent(event, sender, touch);
    }
}

void Widget::interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch)
{
    // The base only passes the event on to the direct parent, so it climbs widget by widget and
    // stops at the first parent that is not a widget; subclasses override this to react.
    if (Widget* parent = parentWidget()) {
        parent->interceptTouchEvent(event, sender, touch);
    }
}

void Widget::pushTouchEvent(TouchEventType event)
{
    // A callback may remove this widget from the scene.
    retain();
    // The std::function callback runs before the target and selector pair.
    if (_touchEventCallback) {
        _touchEventCallback(this, event);
    }
    if (_touchEventTarget && _touchEventSelector) {
        (_touchEventTarget->*_touchEventSelector)(this, event);
    }
    release();
}

void Widget::releaseUpEvent()
{
    // Keeps the widget alive through the click callback too, since the retain inside
    // pushTouchEvent ends before the click runs.
    retain();
    pushTouchEvent(TouchEventType::ENDED);
    if (_clickEventCallback) {
        _clickEventCallback(this);
    }
    release();
}

void Widget::cancelUpEvent()
{
    pushTouchEvent(TouchEventType::CANCELED);
}

// --- parents ----------------------------------------------------------------------------

Widget* Widget::parentWidget() const
{
    // Only the direct parent; null when that parent is not a widget, unlike getAncestorWidget,
    // which skips nodes that are not widgets.
    return dynamic_cast<Widget*>(_parent);
}

Widget* Widget::getAncestorWidget(Node* node)
{
    if (!node) {
        return nullptr;
    }
    // Starts from the parent, so `node` itself is never returned.
    for (Node* parent = node->getParent(); parent; parent = parent->getParent()) {
        if (auto* widget = dynamic_cast<Widget*>(parent)) {
            return widget;
        }
    }
    return nullptr;
}

Size Widget::parentContentSize() const
{
    return _parent ? _parent->getContentSize() : Size::ZERO;
}

// --- size and position ------------------------------------------------------------------

void Widget::setContentSize(const Size& contentSize)
{
    ProtectedNode::setContentSize(contentSize);
    // The requested size is kept even when ignoring adaptation replaces the shown size with the
    // renderer's size just below.
    _customSize = contentSize;
    if (!_unifySize && _ignoreSize) {
        ProtectedNode::setContentSize(getVirtualRendererSize());
    }
    // For example, 50×20 in a 200×100 parent records (0.25, 0.2); nothing is recorded before
    // entering a scene or under a layout component.
    if (!_usingLayoutComponent && _running) {
        _sizePercent = fractionOf(_customSize, parentContentSize());
    }
    // Child widgets apply their sizes again from the new size.
    onSizeChanged();
}

void Widget::setSize(const Size& size)
{
    setContentSize(size);
}

const Size& Widget::getSize() const
{
    return _contentSize;
}

void Widget::onSizeChanged()
{
    if (_usingLayoutComponent) {
        return;
    }
    forEachNode(_children, [this](Node* child) {
        if (auto* widget = dynamic_cast<Widget*>(child)) {
            widget->applyParentSize(_contentSize);
        }
    });
}

LayoutComponent* Widget::layoutComponent()
{
    return LayoutComponent::bindLayoutComponent(this);
}

void Widget::setSizePercent(const Vec2& percent)
{
    if (_usingLayoutComponent) {
        if (LayoutComponent* component = layoutComponent()) {
            component->setUsingPercentContentSize(true);
            component->setPercentContentSize(percent);
            component->refreshLayout();
        }
        return;
    }
    _sizePercent = percent;
    Size size = _customSize;
    // Before entering a scene the parent's size is not used: the old custom size stays and the
    // percent is applied in onEnter.
    if (_running) {
        const Size parentSize = parentContentSize();
        size = Size(parentSize.width * percent.x, parentSize.height * percent.y);
    }
    setContentSize(_ignoreSize ? getVirtualRendererSize() : size);
    // Set after setContentSize, which stores its argument (possibly the renderer's size) as the
    // custom size.
    _customSize = size;
}

void Widget::setSizeType(SizeType type)
{
    _sizeType = type;
    if (_usingLayoutComponent) {
        if (LayoutComponent* component = layoutComponent()) {
            component->setUsingPercentContentSize(type == SizeType::PERCENT);
        }
    }
}

void Widget::setPosition(const Vec2& position)
{
    // For example, position (50, 25) in a 200×100 parent widget records (0.25, 0.25); a parent
    // with no area records zero.
    if (!_usingLayoutComponent && _running) {
        if (Widget* parent = parentWidget()) {
            const Size& parentSize = parent->getContentSize();
            if (parentSize.width <= 0 || parentSize.height <= 0) {
                _positionPercent = Vec2::ZERO;
            } else {
                _positionPercent = Vec2(position.x / parentSize.width, position.y / parentSize.height);
            }
        }
    }
    ProtectedNode::setPosition(position);
}

void Widget::setPositionPercent(const Vec2& percent)
{
    if (_usingLayoutComponent) {
        if (LayoutComponent* component = layoutComponent()) {
            component->setPositionPercentX(percent.x);
            component->setPositionPercentY(percent.y);
            component->refreshLayout();
        }
        return;
    }
    _positionPercent = percent;
    if (_running) {
        if (Widget* parent = parentWidget()) {
            const Size& parentSize = parent->getContentSize();
            // This setPosition also records the percent again from the position it computes.
            setPosition(Vec2(parentSize.width * percent.x, parentSize.height * percent.y));
        }
    }
}

void Widget::setPositionType(PositionType type)
{
    _positionType = type;
    if (_usingLayoutComponent) {
        if (LayoutComponent* component = layoutComponent()) {
            // Any type other than ABSOLUTE turns percent positioning on for both axes.
            const bool percent = type != PositionType::ABSOLUTE;
            component->setPositionPercentXEnabled(percent);
            component->setPositionPercentYEnabled(percent);
        }
    }
}

void Widget::applyParentSize(const Size& parentSize)
{
    // Called from onEnter and from the parent's onSizeChanged. ABSOLUTE applies the stored size
    // again and works out the percent from it; PERCENT takes the size from the parent, e.g. (0.5,
    // 0.25) in 400×200 gives 200×50.
    switch (_sizeType) {
    case SizeType::ABSOLUTE:
        setContentSize(_ignoreSize ? getVirtualRendererSize() : _customSize);
        _sizePercent = fractionOf(_customSize, parentSize);
        break;
    case SizeType::PERCENT: {
        const Size size(parentSize.width * _sizePercent.x, parentSize.height * _sizePercent.y);
        setContentSize(_ignoreSize ? getVirtualRendererSize() : size);
        // setContentSize may have stored the renderer's size; this puts back the size derived from
        // the percent.
        _customSize = size;
        break;
    }
    }

    Vec2 position = _position;
    switch (_positionType) {
    case PositionType::ABSOLUTE:
        if (parentSize.width <= 0 || parentSize.height <= 0) {
            _positionPercent = Vec2::ZERO;
        } else {
            _positionPercent = Vec2(position.x / parentSize.width, position.y / parentSize.height);
        }
        break;
    case PositionType::PERCENT:
        position = Vec2(parentSize.width * _positionPercent.x, parentSize.height * _positionPercent.y);
        break;
    }
    // Also records the position percent while running.
    setPosition(position);
}

void Widget::ignoreContentAdaptWithSize(bool ignore)
{
    // With unified size, the ignore flag is left as it is and only the custom size is applied
    // again.
    if (_unifySize) {
        setContentSize(_customSize);
        return;
    }
    if (_ignoreSize == ignore) {
        return;
    }
    _ignoreSize = ignore;
    setContentSize(_ignoreSize ? getVirtualRendererSize() : _customSize);
}

void Widget::updateContentSizeWithTextureSize(const Size& size)
{
    // Under unified or ignored sizing the texture size wins; otherwise the user's size stays.
    setContentSize(_unifySize || _ignoreSize ? size : _customSize);
}

float Widget::getLeftBoundary() const
{
    // Scale and rotation are not applied: x 100, anchor 0.5 and width 40 give left 80 and right
    // 120.
    return _position.x - _anchorPoint.x * _contentSize.width;
}

float Widget::getBottomBoundary() const
{
    return _position.y - _anchorPoint.y * _contentSize.height;
}

float Widget::getRightBoundary() const
{
    return getLeftBoundary() + _contentSize.width;
}

float Widget::getTopBoundary() const
{
    return getBottomBoundary() + _contentSize.height;
}

Node* Widget::getVirtualRenderer()
{
    // The base widget is its own renderer; subclasses return their inner node.
    return this;
}

Size Widget::getVirtualRendererSize() const
{
    return _contentSize;
}

// --- layout parameters ------------------------------------------------------------------

void Widget::setLayoutParameter(LayoutParameter* parameter)
{
    if (!parameter) {
        return;
    }
    const int type = static_cast<int>(parameter->getLayoutType());
    // Retained before the old entry is released, so setting the same object again never lets its
    // count fall to zero.
    parameter->retain();
    auto it = _layoutParameterDictionary.find(type);
    if (it != _layoutParameterDictionary.end()) {
        it->second->release();
        it->second = parameter;
    } else {
        _layoutParameterDictionary.emplace(type, parameter);
    }
    // The newest parameter set becomes the current kind.
    _layoutParameterType = parameter->getLayoutType();
}

LayoutParameter* Widget::getLayoutParameter() const
{
    // Only the current kind's parameter; the others stay stored.
    auto it = _layoutParameterDictionary.find(static_cast<int>(_layoutParameterType));
    return it != _layoutParameterDictionary.end() ? it->second : nullptr;
}

// --- cloning ----------------------------------------------------------------------------

Widget* Widget::clone()
{
    // createCloneInstance gives the subclass's type, copyProperties carries the state over, and
    // child widgets are cloned recursively.
    Widget* widget = createCloneInstance();
    if (!widget) {
        return nullptr;
    }
    widget->copyProperties(this);
    widget->copyClonedWidgetChildren(this);
    return widget;
}

Widget* Widget::createCloneInstance()
{
    return Widget::create();
}

void Widget::copyClonedWidgetChildren(Widget* model)
{
    for (Node* child : model->getChildren()) {
        // Children that are not widgets are not copied.
        if (auto* widget = dynamic_cast<Widget*>(child)) {
            if (Widget* copy = widget->clone()) {
                addChild(copy);
            }
        }
    }
}

void Widget::copyProperties(Widget* model)
{
    setEnabled(model->isEnabled());
    setVisible(model->isVisible());
    setBright(model->isBright());
    setTouchEnabled(model->isTouchEnabled());
    setLocalZOrder(model->getLocalZOrder());
    setTag(model->getTag());
    setName(model->getName());
    setActionTag(model->getActionTag());
    // Set directly before setContentSize, so the copy sizes itself the model's way; the custom
    // size is then overwritten because setContentSize may have stored the renderer's size.
    _ignoreSize = model->_ignoreSize;
    setContentSize(model->_contentSize);
    _customSize = model->_customSize;
    _sizeType = model->getSizeType();
    _sizePercent = model->_sizePercent;
    _positionType = model->_positionType;
    _positionPercent = model->_positionPercent;
    setPosition(model->getPosition());
    setAnchorPoint(model->getAnchorPoint());
    setScaleX(model->getScaleX());
    setScaleY(model->getScaleY());
    setRotation(model->getRotation());
    setRotationSkewX(model->getRotationSkewX());
    setRotationSkewY(model->getRotationSkewY());
    setFlippedX(model->isFlippedX());
    setFlippedY(model->isFlippedY());
    setColor(model->getColor());
    setOpacity(model->getOpacity());
    _touchEventCallback = model->_touchEventCallback;
    _touchEventTarget = model->_touchEventTarget;
    _touchEventSelector = model->_touchEventSelector;
    _clickEventCallback = model->_clickEventCallback;
    _focused = model->_focused;
    _focusEnabled = model->_focusEnabled;
    _propagateTouchEvents = model->_propagateTouchEvents;

    // Runs after the base properties, so subclasses can build on or override them.
    copySpecialProperties(model);

    for (auto& entry : model->_layoutParameterDictionary) {
        setLayoutParameter(entry.second->clone());
    }
    // The model's current kind stays the current one, whatever order the
    // parameters were copied in.
    _layoutParameterType = model->_layoutParameterType;
}

// --- misc -------------------------------------------------------------------------------

void Widget::reapplyColorAndOpacity()
{
    setColor(getColor());
    setOpacity(getOpacity());
}

GLProgramState* Widget::getNormalGLProgramState()
{
    return GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTextureColor_noMVP");
}

GLProgramState* Widget::getGrayGLProgramState()
{
    return detail::grayProgramState();
}

// --- node -------------------------------------------------------------------------------

void Widget::onEnter()
{
    // The size and position come from the parent before the base onEnter, so children entering
    // afterwards see this widget's final size.
    if (!_usingLayoutComponent && _parent) {
        applyParentSize(_parent->getContentSize());
    }
    followFocusNavigationSetting();
    ProtectedNode::onEnter();
}

void Widget::onExit()
{
    // Stops any update a subclass scheduled; subclasses start it again in their onEnter.
    unscheduleUpdate();
    ProtectedNode::onExit();
}

void Widget::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    // Invisible widgets skip adaptRenderers and drawing entirely, their children too.
    if (!_visible) {
        return;
    }
    adaptRenderers();
    ProtectedNode::visit(renderer, parentTransform, parentFlags);
}

// --- focus ------------------------------------------------------------------------------

Widget* Widget::getCurrentFocusedWidget()
{
    return _focusedWidget;
}

void Widget::applyFocusChange(Widget* lost, Widget* got)
{
    if (lost) {
        lost->setFocused(false);
    }
    if (got) {
        got->setFocused(true);
        _focusedWidget = got;
        if (_focusNavigator) {
            _focusNavigator->setFirstFocusedWidget(got);
        }
    }
}

void Widget::enableFocusNavigation(bool enable)
{
    // Turning off deletes the navigator; turning on reuses an existing one and gives it the
    // current focus.
    if (!enable) {
        delete _focusNavigator;
        _focusNavigator = nullptr;
        return;
    }
    if (!_focusNavigator) {
        _focusNavigator = new FocusNavigator();
    }
    _focusNavigator->setEnabled(true);
    _focusNavigator->setFirstFocusedWidget(_focusedWidget);
}

FocusNavigator* Widget::getFocusNavigator()
{
    return _focusNavigator;
}

void Widget::followFocusNavigationSetting()
{
    // Only ever creates a navigator; it never deletes one when the setting is off.
    if (!_focusNavigator && Configuration::getInstance()->getValue(kFocusNavigationKey).asBool()) {
        enableFocusNavigation(true);
    }
}

void Widget::moveFocus(Widget* lose, Widget* get)
{
    // A named loser that is not focused is swapped for the widget that actually holds the focus.
    if (lose && !lose->isFocused()) {
        lose = _focusedWidget;
    }
    if (get == lose) {
        return;
    }
    // The winner's handler runs first, then the loser's; with the default handlers both make the
    // same swap, and then the focus event is dispatched.
    if (get && get->onFocusChanged) {
        get->onFocusChanged(lose, get);
    }
    if (lose && lose->onFocusChanged) {
        lose->onFocusChanged(lose, get);
    }
    EventFocus event(lose, get);
    Director::getInstance()->getEventDispatcher()->dispatchEvent(&event);
}

Widget* Widget::findNextFocusedWidget(FocusDirection direction, Widget* current)
{
    const detail::FocusWalk walk;
    // While the FocusWalk reports abandoned, focus does not move.
    if (walk.isAbandoned()) {
        return current;
    }
    // A custom chooser wins, and its answer gets the focus at once.
    if (onNextFocusedWidget) {
        if (Widget* next = onNextFocusedWidget(direction)) {
            moveFocus(this, next);
            return next;
        }
    }
    auto* currentLayout = dynamic_cast<Layout*>(current);
    // An unfocused widget whose current widget is not a layout leaves the focus where it is.
    if (!isFocused() && !currentLayout) {
        return current;
    }
    // Otherwise the search goes to the parent layout, or to `current` itself when it is a layout.
    if (auto* parentLayout = dynamic_cast<Layout*>(_parent)) {
        return parentLayout->findNextFocusedWidget(direction, current);
    }
    return currentLayout ? currentLayout->findNextFocusedWidget(direction, current) : current;
}

} // namespace ui
} // namespace e2d
