#include "game/UI/WidgetCallbacks.h"

#include "engine/core/Ref.h"
#include "game/Application/geApplication.h"
#include "game/LuaBase/CallbackKeys.h"
#include "game/LuaBase/LuaBinding.h"

namespace widget_callbacks {

const char kEditBoxKey[] = "ge_editbox_event_key";
const char kCheckBoxKey[] = "ge_checkbox_event_key";
const char kPageViewKey[] = "ge_pageview_event_key";
const char kListViewKey[] = "ge_listview_event_key";
const char kScrollViewKey[] = "ge_scrollview_event_key";
const char kVideoPlayerKey[] = "ge_videoplayer_event_key";
const char kWebViewKey[] = "ge_webview_event_key";

int storeByKind(lua_State* L)
{
    static const NamedCallbackKey kKinds[] = {
        {"EditBox", kEditBoxKey},       {"CheckBox", kCheckBoxKey},     {"PageView", kPageViewKey},
        {"ListView", kListViewKey},     {"ScrollView", kScrollViewKey}, {"VideoPlayer", kVideoPlayerKey},
        {"WebView", kWebViewKey},
    };
    storeNamedCallback(L, kKinds);
    return 0;
}

void call(const char* key, e2d::Ref* widget, int code)
{
    callWithText(key, widget, code, nullptr);
}

namespace {

// Widget events a script may raise from inside its own widget event
// handlers, one within another (a video player's "playing" handler that
// stops it, whose "stopped" handler plays it again, ...). The event past
// the limit is not delivered: it ends the chain with a script error. (That
// report is a call into the script too: a logError that raises events again
// nests with the rest under ScriptCallGuard's bound on every call.)
constexpr int kMostNestedEvents = 32;
int s_nestedEvents = 0;
constexpr const char* kSourcePath = "Classes/LuaBase"; // where the ui module says its reports come from

} // namespace

void callWithText(const char* key, e2d::Ref* widget, int code, const std::string* text)
{
    lua_State* L = s_luaState;
    if (!L) {
        return;
    }
    if (s_nestedEvents >= kMostNestedEvents) {
        reportCppErrorFromHost(L, "nested widget events <= 32", kSourcePath, __LINE__);
        return;
    }
    LuaCallbackScope scope(L, key);
    if (!scope.isReady()) {
        return;
    }
    scope.pushObject(widget);
    scope.pushInteger(code);
    if (text) {
        scope.pushString(text->data(), text->size());
    }
    ++s_nestedEvents;
    scope.call();
    --s_nestedEvents;
}

} // namespace widget_callbacks
