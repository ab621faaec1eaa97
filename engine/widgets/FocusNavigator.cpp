#include "engine/widgets/FocusNavigator.h"

#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListenerKeyboard.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "engine/widgets/Layout.h"
#include "engine/widgets/Widget.h"

namespace e2d {
namespace ui {

namespace {

// The keyboard listener's place among the fixed-priority listeners: after
// the scene's own key handlers.
constexpr int kKeyboardPriority = 1;

using KeyCode = EventKeyboard::KeyCode;
using Direction = Widget::FocusDirection;

// The first widget under `node` (depth first, in child order) that may take
// the focus and is not a container; hidden nodes and what they hold are
// skipped.
Widget* firstFocusableWidget(Node* node)
{
    for (Node* child : node->getChildren()) {
        if (!child->isVisible()) {
            continue;
        }
        auto* widget = dynamic_cast<Widget*>(child);
        if (widget && widget->isFocusEnabled() && !dynamic_cast<Layout*>(widget)) {
            return widget;
        }
        if (Widget* found = firstFocusableWidget(child)) {
            return found;
        }
    }
    return nullptr;
}

// The direction Tab (forward) or Shift-Tab goes from `widget`: along the
// axis of the container holding it.
Direction tabDirection(const Widget* widget, bool forward)
{
    const auto* container = dynamic_cast<const Layout*>(widget->getParent());
    if (container && container->getLayoutType() == Layout::Type::VERTICAL) {
        return forward ? Direction::DOWN : Direction::UP;
    }
    return forward ? Direction::RIGHT : Direction::LEFT;
}

} // namespace

FocusNavigator::FocusNavigator()
{
    _keyboardListener = EventListenerKeyboard::create();
    if (!_keyboardListener) {
        return;
    }
    _keyboardListener->retain();
    _keyboardListener->onKeyPressed = [this](KeyCode key, Event* event) { onKeyPressed(key, event); };
    _keyboardListener->onKeyReleased = [this](KeyCode key, Event* event) { onKeyReleased(key, event); };
    _eventDispatcher = Director::getInstance()->getEventDispatcher();
    _eventDispatcher->retain();
    _eventDispatcher->addEventListenerWithFixedPriority(_keyboardListener, kKeyboardPriority);
}

FocusNavigator::~FocusNavigator()
{
    if (_keyboardListener) {
        // A director that went (and emptied its dispatcher) took the listener off already.
        if (_keyboardListener->isRegistered()) {
            _eventDispatcher->removeEventListener(_keyboardListener);
        }
        _keyboardListener->release();
    }
    if (_eventDispatcher) {
        _eventDispatcher->release();
    }
}

void FocusNavigator::onKeyPressed(KeyCode keyCode, Event*)
{
    Direction direction;
    switch (keyCode) {
    case KeyCode::KEY_LEFT_SHIFT:
        _leftShiftDown = true;
        return;
    case KeyCode::KEY_RIGHT_SHIFT:
        _rightShiftDown = true;
        return;
    case KeyCode::KEY_LEFT_ARROW:
        direction = Direction::LEFT;
        break;
    case KeyCode::KEY_RIGHT_ARROW:
        direction = Direction::RIGHT;
        break;
    case KeyCode::KEY_UP_ARROW:
        direction = Direction::UP;
        break;
    case KeyCode::KEY_DOWN_ARROW:
        direction = Direction::DOWN;
        break;
    case KeyCode::KEY_TAB:
        // Settled below, against the focused widget's container.
        direction = Direction::RIGHT;
        break;
    default:
        return;
    }
    if (!_enabled) {
        return;
    }
    Widget* from = _firstFocusedWidget;
    if (!from || !from->isRunning()) {
        // Nothing focused on screen yet (or the focus went off screen with
        // its scene): this key only brings the focus in.
        focusFirstWidget();
        return;
    }
    if (keyCode == KeyCode::KEY_TAB) {
        direction = tabDirection(from, !(_leftShiftDown || _rightShiftDown));
    }
    // The search moves the focus; the widgets tell this navigator where it went.
    from->findNextFocusedWidget(direction, from);
}

void FocusNavigator::onKeyReleased(KeyCode keyCode, Event*)
{
    if (keyCode == KeyCode::KEY_LEFT_SHIFT) {
        _leftShiftDown = false;
    } else if (keyCode == KeyCode::KEY_RIGHT_SHIFT) {
        _rightShiftDown = false;
    }
}

void FocusNavigator::focusFirstWidget()
{
    Scene* scene = Director::getInstance()->getRunningScene();
    Widget* first = scene ? firstFocusableWidget(scene) : nullptr;
    if (first) {
        first->moveFocus(Widget::getCurrentFocusedWidget(), first);
    }
}

} // namespace ui
} // namespace e2d
