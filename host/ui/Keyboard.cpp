/*
 * Keeps the keyboard's height and shown flag in file-level globals, and turns show and hide into
 * will/did notification pairs. Each pair carries the end frame as an x/y/width/height dictionary.
 * frame() is recomputed from the main screen's bounds on every call, so a changed height shows up
 * in the next notice. hide() does nothing while the keyboard is down, but show() posts on every
 * call; reset() restores the defaults without posting.
 */
#include "host/ui/Keyboard.h"

#include "host/runtime/Json.h"
#include "host/ui/Window.h"

namespace host {
namespace ui {

const char* const kKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
const char* const kKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
const char* const kKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
const char* const kKeyboardDidHideNotification = "UIKeyboardDidHideNotification";
const char* const kKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";

namespace {

constexpr double kDefaultHeight = 162;
double g_height = kDefaultHeight;
bool g_shown = false;

void postPair(const char* will, const char* did, const Rect& end)
{
    e2d::ValueMap info;
    info[kKeyboardFrameEndUserInfoKey] = rectValue(end);
    // Both notices go out back to back with the same dictionary, and the will notice always comes
    // first.
    NotificationCenter::defaultCenter().post(will, nullptr, info);
    NotificationCenter::defaultCenter().post(did, nullptr, info);
}

} // namespace

e2d::Value rectValue(const Rect& rect)
{
    e2d::ValueMap map;
    map["x"] = rect.x();
    map["y"] = rect.y();
    map["width"] = rect.width();
    map["height"] = rect.height();
    return e2d::Value(std::move(map));
}

Rect rectFromValue(const e2d::Value& value)
{
    return Rect(doubleValue(member(value, "x")), doubleValue(member(value, "y")), doubleValue(member(value, "width")),
                doubleValue(member(value, "height")));
}

namespace keyboard {

double height()
{
    return g_height;
}

void setHeight(double height)
{
    // Negative heights clamp to 0, so setHeight(-5) gives a zero-height frame sitting on the
    // screen's bottom edge.
    g_height = height < 0 ? 0 : height;
}

bool isShown()
{
    return g_shown;
}

Rect frame()
{
    Rect screen = Screen::main().bounds();
    // On a 320x480 screen with the default height of 162, this gives (0, 318, 320, 162).
    return Rect(0, screen.height() - g_height, screen.width(), g_height);
}

Rect endFrame(const Notification& notification)
{
    auto found = notification.userInfo.find(kKeyboardFrameEndUserInfoKey);
    // A notification without the key yields an empty rect instead of failing.
    return found == notification.userInfo.end() ? Rect() : rectFromValue(found->second);
}

void show()
{
    // The platform repeats the show notices when the first responder moves
    // from one field to another; so do we.
    g_shown = true;
    postPair(kKeyboardWillShowNotification, kKeyboardDidShowNotification, frame());
}

void hide()
{
    if (!g_shown) {
        return;
    }
    g_shown = false;
    Rect gone = frame();
    // The hide end frame is the same rect moved just below the screen: its y equals the screen
    // height.
    gone.origin.y = Screen::main().bounds().height();
    postPair(kKeyboardWillHideNotification, kKeyboardDidHideNotification, gone);
}

void reset()
{
    g_height = kDefaultHeight;
    g_shown = false;
}

} // namespace keyboard
} // namespace ui
} // namespace host
