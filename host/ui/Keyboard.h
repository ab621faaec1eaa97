#pragma once
// The on-screen keyboard of the headless tree: it has a settable height and
// comes up when a text field becomes first responder (and goes when none is).
// Each change posts the platform's notices through the default notification
// centre on the main thread: kKeyboardWillShowNotification then
// kKeyboardDidShowNotification (and the Hide pair), with the keyboard's
// frame in window coordinates, at the bottom of the main screen, under
// "UIKeyboardFrameEndUserInfoKey" (a dictionary "x", "y", "width", "height").
// Main thread only.

#include "host/runtime/NotificationCenter.h"
#include "host/ui/Geometry.h"

namespace host {
namespace ui {

extern const char* const kKeyboardWillShowNotification;
extern const char* const kKeyboardDidShowNotification;
extern const char* const kKeyboardWillHideNotification;
extern const char* const kKeyboardDidHideNotification;
extern const char* const kKeyboardFrameEndUserInfoKey;

namespace keyboard {

// 162 points (a landscape phone keyboard) unless set.
double height();
void setHeight(double height);
bool isShown();
// The frame the keyboard takes (or would take) on the main screen.
Rect frame();
// Reads the end frame out of a keyboard notification ((0,0,0,0) when absent).
Rect endFrame(const Notification& notification);

// Used by text fields.
void show();
void hide();
// Back to the defaults, keyboard down, without notices (tests).
void reset();

} // namespace keyboard

// A rectangle as a notification dictionary, and back.
e2d::Value rectValue(const Rect& rect);
Rect rectFromValue(const e2d::Value& value);

} // namespace ui
} // namespace host
