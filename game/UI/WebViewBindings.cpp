/*
 * Binds the engine's web view to Lua as a row table of its own, registered under the same "lib2d"
 * module name as the ui rows. The text rows go through doWithText, which reads argument 2 as a
 * string before it resolves self. evaluateJS hands the script's value back through pushString.
 * addEventListener installs three engine callbacks, and each forwards to the function stored for
 * the "WebView" kind with its own code and the URL as the third argument.
 */
#include "game/UI/WebViewBindings.h"

#include "engine/widgets/WebView.h"
#include "game/LuaBase/LuaBinding.h"
#include "game/UI/UiBindingSupport.h"
#include "game/UI/WidgetCallbacks.h"

using namespace binding_args;
using e2d::experimental::ui::WebView;

namespace ui_bindings {
namespace {

// Scripts receive these codes as the second argument of the web view callback.
enum WebViewEvent { kPageFinished = 0, kPageFailed = 1, kPageCalled = 2 };

// A row doing act(self, text) on a web view.
template <void (WebView::*Act)(const std::string&)>
int doWithText(lua_State* L)
{
    const std::string text = checkString(L, 2);
    // The text is captured by reference, which is valid because withSelf calls the lambda before
    // this function returns.
    return withSelf<WebView>(L, [&text](WebView& view) {
        (view.*Act)(text);
        return 0;
    });
}

int geWebView_create(lua_State* L)
{
    const float width = checkFloat(L, 1);
    const float height = checkFloat(L, 2);
    // A failed create skips the size and pushes nil.
    WebView* view = WebView::create();
    if (view) {
        view->setContentSize(e2d::Size(width, height));
    }
    pushObject(L, view);
    return 1;
}

int geWebView_loadURL(lua_State* L)
{
    return doWithText<&WebView::loadURL>(L);
}

int geWebView_loadFile(lua_State* L)
{
    return doWithText<&WebView::loadFile>(L);
}

int geWebView_loadHTMLString(lua_State* L)
{
    const std::string html = checkString(L, 2);
    // A missing or non-string third argument gives an empty base URL. lua_isstring also accepts
    // numbers, which lua_tostring converts to text.
    const std::string baseURL = lua_isstring(L, 3) ? lua_tostring(L, 3) : "";
    return withSelf<WebView>(L, [&](WebView& view) {
        view.loadHTMLString(html, baseURL);
        return 0;
    });
}

int geWebView_setJavascriptInterfaceScheme(lua_State* L)
{
    return doWithText<&WebView::setJavascriptInterfaceScheme>(L);
}

int geWebView_evaluateJS(lua_State* L)
{
    const std::string script = checkString(L, 2);
    // This returns one result when self resolves but none when self is refused, so the script then
    // gets no value at all, not an empty string.
    return withSelf<WebView>(L, [L, &script](WebView& view) { return pushString(L, view.evaluateJS(script)); });
}

int geWebView_addEventListener(lua_State* L)
{
    return withSelf<WebView>(L, [](WebView& view) {
        // report(code) builds one engine callback per event. The code is captured by value, so
        // each of the three callbacks keeps its own code.
        auto report = [](int code) {
            return [code](WebView* sender, const std::string& url) {
                // The url reference is valid only for the length of this call, and the pointer to
                // it is passed on only for that call.
                widget_callbacks::callWithText(widget_callbacks::kWebViewKey, sender, code, &url);
            };
        };
        view.setOnDidFinishLoading(report(kPageFinished));
        view.setOnDidFailLoading(report(kPageFailed));
        view.setOnJSCallback(report(kPageCalled));
        return 0;
    });
}

int geWebView_reload(lua_State* L)
{
    return withSelf<WebView>(L, [](WebView& view) {
        view.reload();
        return 0;
    });
}

const luaL_Reg kWebViewRows[] = {
    GE_LUA_ROW(geWebView_create),
    GE_LUA_ROW(geWebView_loadURL),
    GE_LUA_ROW(geWebView_loadFile),
    GE_LUA_ROW(geWebView_loadHTMLString),
    GE_LUA_ROW(geWebView_setJavascriptInterfaceScheme),
    GE_LUA_ROW(geWebView_evaluateJS),
    GE_LUA_ROW(geWebView_addEventListener),
    GE_LUA_ROW(geWebView_reload),
    {nullptr, nullptr},
};

} // namespace
} // namespace ui_bindings

void register_webview_bindings(lua_State* L)
{
    // This uses the same module name as register_ui_bindings.
    registerLuaModule(L, "lib2d", ui_bindings::kWebViewRows);
}
