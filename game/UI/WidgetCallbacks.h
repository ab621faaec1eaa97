#pragma once
// The widget callback registry of the ui module: one Lua function per kind
// of widget event, shared by every widget of that kind, kept in the Lua
// registry under the light userdata of a fixed key string. geui_setCallback
// stores them by kind name ("EditBox", "CheckBox", "PageView", "ListView",
// "ScrollView", "VideoPlayer", "WebView"); a widget's events reach its
// kind's function as fn(widget, code) -- fn(widget, code, url) for a web
// view -- once the script has asked for them (the widget's
// addEventListener row; edit boxes report through the shared delegate).
// Main thread only.

#include <lua.hpp>

#include <string>

namespace e2d {
class Ref;
}

namespace widget_callbacks {

extern const char kEditBoxKey[];
extern const char kCheckBoxKey[];
extern const char kPageViewKey[];
extern const char kListViewKey[];
extern const char kScrollViewKey[];
extern const char kVideoPlayerKey[];
extern const char kWebViewKey[];

// The row geui_setCallback(kind, fn): stores fn under the kind's key; any
// other kind name stores nothing.
int storeByKind(lua_State* L);

// Calls the function under `key` with (widget, code) in the application's
// current Lua state, through the script's message handler; nothing happens
// without a state or when the stored value is no function, nor when calls
// into the script are refused (ScriptCallGuard: nested too deep, or the game
// is stopping). The result is ignored.
void call(const char* key, e2d::Ref* widget, int code);
// The same with a third argument, `text`, when it is given.
void callWithText(const char* key, e2d::Ref* widget, int code, const std::string* text);

// An engine callback of signature void(Ref*, Event) that reports the
// widget's events under `key`. It captures the widget, whose callback it
// becomes, so it lives no longer than the widget.
template <class Event, class Widget>
auto reporter(const char* key, Widget* widget)
{
    return [key, widget](e2d::Ref*, Event event) { call(key, widget, static_cast<int>(event)); };
}

} // namespace widget_callbacks
