#pragma once
// FocusNavigator: moves the widget focus from the keyboard. It owns a
// keyboard listener on the director's event dispatcher: while the navigator
// is enabled, the arrow keys move the focus left, right, up and down from its
// first focused widget through the widgets' focus search
// (Widget::findNextFocusedWidget), Tab moves it to the next widget of the
// focused widget's container and Shift-Tab to the previous one (right and
// left in a horizontal container or outside any, down and up in a vertical
// one). With no focused widget in the running scene yet, the first such key
// gives the focus to the running scene's first widget that may take it
// (depth first, in child order, skipping hidden nodes and containers).
//
// The widgets tell it each newly focused widget (setFirstFocusedWidget);
// it does not retain it. There is at most one, kept by Widget
// (Widget::enableFocusNavigation), which deletes it when the focused widget
// dies, so its first focused widget never outlives the widget. Main thread
// only.

#include "engine/core/EventKeyboard.h"

namespace e2d {

class Event;
class EventDispatcher;
class EventListenerKeyboard;

namespace ui {

class Widget;

class FocusNavigator {
public:
    // Registers the keyboard listener with the director's event dispatcher;
    // starts disabled, with no first focused widget.
    FocusNavigator();
    // Removes the keyboard listener from the dispatcher it was given to.
    ~FocusNavigator();
    FocusNavigator(const FocusNavigator&) = delete;
    FocusNavigator& operator=(const FocusNavigator&) = delete;

    void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }
    // The widget the next key moves the focus from (not retained).
    void setFirstFocusedWidget(Widget* widget) { _firstFocusedWidget = widget; }
    Widget* getFirstFocusedWidget() const { return _firstFocusedWidget; }
    EventListenerKeyboard* getKeyboardListener() const { return _keyboardListener; }

    // What the listener calls; a key that moves nothing is ignored.
    void onKeyPressed(EventKeyboard::KeyCode keyCode, Event* event);
    void onKeyReleased(EventKeyboard::KeyCode keyCode, Event* event);

private:
    // Gives the focus to the running scene's first focusable widget.
    void focusFirstWidget();

    EventListenerKeyboard* _keyboardListener = nullptr; // retained
    EventDispatcher* _eventDispatcher = nullptr;        // retained while the listener is on it
    Widget* _firstFocusedWidget = nullptr;
    bool _enabled = false;
    // Shift keys held (left and right).
    bool _leftShiftDown = false;
    bool _rightShiftDown = false;
};

} // namespace ui
} // namespace e2d
