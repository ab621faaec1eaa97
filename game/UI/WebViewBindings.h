#pragma once
// The web view module of lib2d (8 rows), beside the ui module: a web page
// shown over the game in a web view widget, for notices and help pages.
// - geWebView_create(width, height): a widget of that size (points).
// - geWebView_loadURL(self, url), geWebView_loadFile(self, file) (found
//   through the search paths), geWebView_loadHTMLString(self, html[, baseURL]),
//   geWebView_reload(self): only http, https and files inside the resource
//   folder load.
// - geWebView_setJavascriptInterfaceScheme(self, scheme): the page calls the
//   game by navigating to a URL of that scheme.
// - geWebView_evaluateJS(self, script): the script's value as a string; ""
//   when it throws, does not answer within 5 s (or before the game stops)
//   or is longer than 4 Mi characters (each logged).
// - geWebView_addEventListener(self): the view's events reach the function
//   stored with geui_setCallback("WebView", fn) as fn(view, code, url): code
//   0 a page finished, 1 a page failed, 2 the page called the game (url is
//   the URL it navigated to).
// Arguments follow BindingArguments.h; self is reported as the ui module's
// rows report it. Main thread only.

#include <lua.hpp>

void register_webview_bindings(lua_State* L);
