/*
 * Wraps one WebKitGTK web view in an off-screen GTK window: it loads URLs or content, feeds the
 * view made-up pointer, scroll and key events, and copies the rendered pixels into an RGBA picture
 * after GTK reports damage. WebKit's signal handlers never call the client: each turns what
 * happened into a Report in _reports, and deliverReports, run from the engine's pump, hands them
 * over in order. Navigations the page starts itself are held as referenced policy decisions until
 * the client answers. Refused navigations are counted per second and by bytes, and a page that
 * floods them is stopped by ending its web process.
 */
#include "host/webengine/WebKitPage.h"

#include "engine/core/Log.h"
#include "host/device/URLOpener.h"
#include "host/webengine/WebEngine.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstring>
#include <utility>

// The page's input method: WebKit tells it when a field that takes text
// gains or loses the focus, and text "committed" through it is typed into
// that field. It filters no keys, so keys reach the page as they are.
struct PageInput {
    // The only member is the base instance: the subtype adds behaviour through its class functions
    // and signals, not state.
    WebKitInputMethodContext parent;
};
struct PageInputClass {
    WebKitInputMethodContextClass parent_class;
};

// Defines page_input_get_type, registering PageInput as a subtype of WebKitInputMethodContext; it
// needs page_input_init and page_input_class_init, defined below.
G_DEFINE_TYPE(PageInput, page_input, WEBKIT_TYPE_INPUT_METHOD_CONTEXT)

namespace {

// Signal ids set by page_input_class_init when the type is first instantiated (the first page's
// constructor); 0 before that.
guint s_focusInSignal = 0;
guint s_focusOutSignal = 0;

// FALSE means the input method took no key, so every key event goes on to the page unchanged.
gboolean pageInputFilterKey(WebKitInputMethodContext*, GdkEventKey*)
{
    return FALSE;
}

// A class function gets no per-page data, so it re-emits a signal that each WebKitPage connects to
// with itself as data.
void pageInputFocusIn(WebKitInputMethodContext* context)
{
    g_signal_emit(context, s_focusInSignal, 0);
}

void pageInputFocusOut(WebKitInputMethodContext* context)
{
    g_signal_emit(context, s_focusOutSignal, 0);
}

// No composition is ever under way: empty text, no underlines, caret at 0. Each out pointer may be
// null, so each is checked before writing.
void pageInputPreedit(WebKitInputMethodContext*, gchar** text, GList** underlines, guint* cursorOffset)
{
    if (text) {
        *text = g_strdup("");
    }
    if (underlines) {
        *underlines = nullptr;
    }
    if (cursorOffset) {
        *cursorOffset = 0;
    }
}

} // namespace

static void page_input_init(PageInput*) {}

// Wires the four class functions and creates both signals with no parameters, no return value and
// no class handler.
static void page_input_class_init(PageInputClass* type)
{
    WebKitInputMethodContextClass* base = WEBKIT_INPUT_METHOD_CONTEXT_CLASS(type);
    base->filter_key_event = pageInputFilterKey;
    base->notify_focus_in = pageInputFocusIn;
    base->notify_focus_out = pageInputFocusOut;
    base->get_preedit = pageInputPreedit;
    s_focusInSignal = g_signal_new("page-field-focus-in", G_TYPE_FROM_CLASS(type), G_SIGNAL_RUN_LAST, 0, nullptr,
                                   nullptr, nullptr, G_TYPE_NONE, 0);
    s_focusOutSignal = g_signal_new("page-field-focus-out", G_TYPE_FROM_CLASS(type), G_SIGNAL_RUN_LAST, 0, nullptr,
                                    nullptr, nullptr, G_TYPE_NONE, 0);
}

namespace host {
namespace web {

namespace {

// WebKit's smooth scrolling moves this many pixels per unit of delta.
constexpr double kPixelsPerScrollStep = 40.0;

uint32_t eventTime()
{
    return static_cast<uint32_t>(g_get_monotonic_time() / 1000);
}

// Made-up events are tagged with the default seat's devices so GTK handles them as it would real
// ones.
GdkDevice* pointerDevice()
{
    return gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
}

GdkDevice* keyboardDevice()
{
    return gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default()));
}

// A new event of `type` for `view`'s window, marked as sent by us; null
// while the view has no window.
GdkEvent* newEventFor(WebKitWebView* view, GdkEventType type)
{
    // The window exists only once the view is realized, which gtk_widget_show_all in the
    // constructor does.
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(view));
    if (!window) {
        return nullptr;
    }
    GdkEvent* event = gdk_event_new(type);
    // The event holds its own reference to the window, released when deliver frees the event.
    event->any.window = GDK_WINDOW(g_object_ref(window));
    event->any.send_event = TRUE;
    return event;
}

// Hands `event` to `view` as coming from `device`, then frees it.
void deliver(WebKitWebView* view, GdkEvent* event, GdkDevice* device)
{
    gdk_event_set_device(event, device);
    // Dispatches at once through the view's event handlers, so the event has done its work before
    // it is freed.
    gtk_widget_event(GTK_WIDGET(view), event);
    gdk_event_free(event);
}

// The platform's code for what WebKit reports of a failed load.
int platformCode(const GError* error)
{
    // A failure without an error is reported as a failed connection.
    if (!error) {
        return kPageErrorCannotConnect;
    }
    if (error->domain == WEBKIT_NETWORK_ERROR) {
        switch (error->code) {
        case WEBKIT_NETWORK_ERROR_CANCELLED:
            return kPageErrorCancelled;
        case WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST:
            return kPageErrorFileDoesNotExist;
        case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL:
            return kPageErrorUnsupportedURL;
        default:
            return kPageErrorCannotConnect;
        }
    }
    // Any policy error, whatever its code, means the load was interrupted by policy.
    if (error->domain == WEBKIT_POLICY_ERROR) {
        return kPageErrorInterruptedByPolicy;
    }
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
        case G_IO_ERROR_CANCELLED:
            return kPageErrorCancelled;
        case G_IO_ERROR_TIMED_OUT:
            return kPageErrorTimedOut;
        case G_IO_ERROR_NOT_FOUND:
            return kPageErrorFileDoesNotExist;
        case G_IO_ERROR_HOST_NOT_FOUND:
            return kPageErrorCannotFindHost;
        default:
            return kPageErrorCannotConnect;
        }
    }
    if (error->domain == G_RESOLVER_ERROR) {
        return kPageErrorCannotFindHost;
    }
    // Errors of any other domain also count as a failed connection.
    return kPageErrorCannotConnect;
}

// The port of an http or https URL that browsers never connect to (the
// Fetch standard's "bad ports"), or 0. WebKit shows an empty page in place
// of a load to one of them, and reports no failure.
int restrictedPortOf(const std::string& url)
{
    static const int kRestricted[] = {
        1,    7,    9,    11,   13,   15,   17,   19,   20,   21,   22,   23,   25,   37,   42,   43,   53,
        69,   77,   79,   87,   95,   101,  102,  103,  104,  109,  110,  111,  113,  115,  117,  119,  123,
        135,  137,  139,  143,  161,  179,  389,  427,  465,  512,  513,  514,  515,  526,  530,  531,  532,
        540,  548,  554,  556,  563,  587,  601,  636,  989,  990,  993,  995,  1719, 1720, 1723, 2049, 3659,
        4045, 4190, 5060, 5061, 6000, 6566, 6665, 6666, 6667, 6668, 6669, 6679, 6697, 10080};
    // Only URLs urls::isWebURL accepts are looked at; every other URL answers 0 without parsing.
    if (!urls::isWebURL(url)) {
        return 0;
    }
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    // A URL GUri cannot parse, or one naming no port, gives -1, which is not in the table, so such
    // a URL answers 0.
    const int port = uri ? g_uri_get_port(uri) : -1;
    if (uri) {
        g_uri_unref(uri);
    }
    // Answers the port itself, not a flag, so the caller can name it in its log line: a URL with
    // port 25 answers 25.
    return std::find(std::begin(kRestricted), std::end(kRestricted), port) != std::end(kRestricted) ? port : 0;
}

// A script's value as text: strings as they are (NULs included), undefined
// and null empty, other values as the script language writes them. Nothing
// (logged) when that text is longer than WebKitPage::kMaxScriptValueLength:
// its length is read from WebKit's own string before a byte is copied out.
std::optional<std::string> textOf(JSCValue* value)
{
    // Undefined, null and a missing value are a success with empty text, not a failure.
    if (!value || jsc_value_is_undefined(value) || jsc_value_is_null(value)) {
        return std::string();
    }
    JSCValue* text = nullptr;
    if (jsc_value_is_string(value)) {
        text = JSC_VALUE(g_object_ref(value));
    } else {
        // Non-strings go through the script's own String function, so the number 42 becomes "42".
        JSCValue* toString = jsc_context_evaluate(jsc_value_get_context(value), "String", -1);
        text = jsc_value_function_call(toString, JSC_TYPE_VALUE, value, G_TYPE_NONE);
        g_object_unref(toString);
    }
    // The length is read as a script property of WebKit's string, so an oversized value is refused
    // before it is turned into bytes.
    JSCValue* length = jsc_value_object_get_property(text, "length");
    // A length that is not a number counts as 0 and passes the check.
    const double characters = jsc_value_is_number(length) ? jsc_value_to_double(length) : 0;
    g_object_unref(length);
    if (characters > WebKitPage::kMaxScriptValueLength) {
        g_object_unref(text);
        e2d::log("web pages: a script failed: its value holds %.0f characters, more than the %zu a script may hand "
                 "back",
                 characters, WebKitPage::kMaxScriptValueLength);
        return std::nullopt;
    }
    // Converting to bytes gives the text with an explicit size, which keeps embedded NULs.
    GBytes* bytes = jsc_value_is_string(text) ? jsc_value_to_string_as_bytes(text) : nullptr;
    g_object_unref(text);
    if (!bytes) {
        return std::string();
    }
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // The size comes from the GBytes, not from a search for a NUL.
    std::string result(data ? data : "", data ? size : 0);
    g_bytes_unref(bytes);
    return result;
}

// What an evaluateScript waits for; the answer may come after the wait gave up.
struct ScriptAnswer {
    // Set by onScriptAnswer once the result has arrived.
    bool done = false;
    // Set by evaluateScript when it stopped waiting; the callback then owns the struct and frees
    // it.
    bool abandoned = false;
    // Stays empty when the script failed or textOf refused its value.
    std::optional<std::string> value;
};

void onScriptAnswer(GObject* view, GAsyncResult* result, gpointer data)
{
    auto* answer = static_cast<ScriptAnswer*>(data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    // The waiter has returned and nobody reads the answer any more; the result and error are still
    // released below.
    if (answer->abandoned) {
        delete answer;
    } else {
        answer->done = true;
        if (value) {
            answer->value = textOf(value);
        } else {
            // The message starts with where the script stood (the page's address): left out.
            const char* message = error ? error->message : "no value";
            // Keeps what follows the last colon: a message "A:B: reason" logs " reason"; with
            // nothing after the last colon the whole message is logged.
            const char* reason = std::strrchr(message, ':');
            e2d::log("web pages: a script failed:%s", reason && reason[1] ? reason + 1 : message);
        }
    }
    if (value) {
        g_object_unref(value);
    }
    if (error) {
        g_error_free(error);
    }
}

// Zooms a page wider than its view out to the view's width.
struct FitRequest {
    // The page may be gone before the script answers: the view is only touched while this has not
    // expired.
    std::weak_ptr<bool> alive;
    WebKitWebView* view;
    // The view's width as it was when the fit was asked for.
    int width;
};

void onPageWidth(GObject* view, GAsyncResult* result, gpointer data)
{
    // Takes ownership of the request so every return frees it.
    std::unique_ptr<FitRequest> request(static_cast<FitRequest*>(data));
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
    if (!value) {
        return;
    }
    const double contentWidth = jsc_value_is_number(value) ? jsc_value_to_double(value) : 0;
    g_object_unref(value);
    // A content width of 0 or less leaves the zoom as it is.
    if (request->alive.expired() || contentWidth <= 0) {
        return;
    }
    // A page 1600 px wide in an 800 px view gets zoom 0.5; a 600 px page gets 1.0, undoing an
    // earlier zoom.
    const double zoom = contentWidth > request->width ? request->width / contentWidth : 1.0;
    webkit_web_view_set_zoom_level(request->view, zoom);
}

} // namespace

WebKitPage::WebKitPage(WebEngine& engine, WebPageClient& client) : _engine(engine), _client(client)
{
    WebKitSettings* settings = webkit_settings_new();
    // Pages render with the CPU only, as the engine renders off screen.
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);

    WebKitUserContentFilter* files = engine.resourceFilter();
    // File URLs may load when either the content filter or the file guard keeps them inside the
    // resource folder.
    _loadsFiles = files || engine.hasFileGuard();
    _window = gtk_offscreen_window_new();
    _view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", engine.context(), "settings", settings, nullptr));
    g_object_unref(settings);
    // The filter applies to this view's content manager alone, so each page adds it itself.
    if (files) {
        webkit_user_content_manager_add_filter(webkit_web_view_get_user_content_manager(_view), files);
    }
    // The custom input context carries field focus changes and committed text between the page and
    // the game.
    _input = WEBKIT_INPUT_METHOD_CONTEXT(g_object_new(page_input_get_type(), nullptr));
    webkit_web_view_set_input_method_context(_view, _input);

    gtk_container_add(GTK_CONTAINER(_window), GTK_WIDGET(_view));
    // Applies the initial size through setSize, which clamps it and sizes both view and window.
    setSize(_width, _height);

    g_signal_connect(_view, "decide-policy", G_CALLBACK(onDecidePolicy), this);
    g_signal_connect(_view, "load-changed", G_CALLBACK(onLoadChanged), this);
    g_signal_connect(_view, "load-failed", G_CALLBACK(onLoadFailed), this);
    g_signal_connect(_view, "web-process-terminated", G_CALLBACK(onProcessTerminated), this);
    // Returning TRUE suppresses WebKit's context menu.
    g_signal_connect(_view, "context-menu", G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                                           WebKitHitTestResult*, gpointer) -> gboolean { return TRUE; }),
                     nullptr);
    // Every permission a page asks for is denied.
    g_signal_connect(_view, "permission-request",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* request, gpointer) -> gboolean {
                         webkit_permission_request_deny(request);
                         return TRUE;
                     }),
                     nullptr);
    // File choosers are cancelled at once: the page never gets a file from the player.
    g_signal_connect(_view, "run-file-chooser",
                     G_CALLBACK(+[](WebKitWebView*, WebKitFileChooserRequest* request, gpointer) -> gboolean {
                         webkit_file_chooser_request_cancel(request);
                         return TRUE;
                     }),
                     nullptr);
    // Damage on the off-screen window marks the picture out of date; takePicture copies pixels
    // only after that.
    g_signal_connect(_window, "damage-event", G_CALLBACK(onDamage), this);
    g_signal_connect(_input, "page-field-focus-in", G_CALLBACK(onFocusIn), this);
    g_signal_connect(_input, "page-field-focus-out", G_CALLBACK(onFocusOut), this);

    // Showing realizes the window and view, so newEventFor finds a GdkWindow from now on.
    gtk_widget_show_all(_window);
    gtk_widget_grab_focus(GTK_WIDGET(_view));
    // The page holds the focus, as the view the player looks at does (its
    // fields then take the caret and report their focus). Told to the web
    // view alone: the off-screen window has no pointer to ask about.
    GdkEvent* focus = gdk_event_new(GDK_FOCUS_CHANGE);
    focus->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(_view))));
    focus->focus_change.send_event = TRUE;
    focus->focus_change.in = TRUE;
    gboolean handled = FALSE;
    // Emitted on the view's signal directly; whether a handler took it is of no interest.
    g_signal_emit_by_name(_view, "focus-in-event", focus, &handled);
    gdk_event_free(focus);

    // Registered last, once the page is fully built, so pump delivers its reports.
    _engine.addPage(this);
}

WebKitPage::~WebKitPage()
{
    // Leaves the engine first, so no pump delivers to a page being torn down.
    _engine.removePage(this);
    // Ignores and releases every navigation decision still held in the queue.
    dropQueuedNavigations();
    // Handlers pointing at this page are disconnected before the load is stopped and the widgets
    // destroyed, so signals raised during teardown reach no freed page.
    g_signal_handlers_disconnect_by_data(_view, this);
    g_signal_handlers_disconnect_by_data(_window, this);
    g_signal_handlers_disconnect_by_data(_input, this);
    webkit_web_view_stop_loading(_view);
    gtk_widget_destroy(_window); // and the web view in it
    // Releases the reference g_object_new gave this page.
    g_object_unref(_input);
}

// --- loading ---------------------------------------------------------------------------------

void WebKitPage::loadURL(const std::string& url)
{
    // A refusal is reported as a load would be, Started then Failed, and delivered at the next
    // pump rather than inside this call.
    if (refusedForItsPort(url)) {
        Report started;
        started.kind = Report::Kind::Started;
        queue(std::move(started));
        queueRestrictedPortFailure(url);
        return;
    }
    // File URLs are refused when neither the filter nor the guard could keep the page inside the
    // resource folder.
    if (refusedAsFile(url)) {
        Report started;
        started.kind = Report::Kind::Started;
        queue(std::move(started));
        Report failed;
        failed.kind = Report::Kind::Failed;
        failed.error = PageError{kPageErrorInterruptedByPolicy, "no file loads in this page", url};
        queue(std::move(failed));
        return;
    }
    // Announced before the load, so onDecidePolicy lets the navigation it causes through without
    // asking the client back.
    expectOwnLoad();
    webkit_web_view_load_uri(_view, url.c_str());
}

bool WebKitPage::refusedAsFile(const std::string& url) const
{
    // Any URL whose scheme is not "file", or any URL at all while file loads are kept inside the
    // resource folder, passes.
    if (_loadsFiles || urls::schemeOf(url) != "file") {
        return false;
    }
    // A page's own URL may be long: its start names it.
    e2d::log("web pages: %.200s is not loaded: nothing would keep its page from files outside the resource folder",
             url.c_str());
    return true;
}

bool WebKitPage::refusedForItsPort(const std::string& url)
{
    // Only scheme, host and port are logged, never the rest of the address.
    const int port = restrictedPortOf(url);
    if (port == 0) {
        return false;
    }
    e2d::log("web pages: %s://%s:%d is not loaded: browsers never connect to port %d", urls::schemeOf(url).c_str(),
             urls::hostOf(url).c_str(), port, port);
    return true;
}

void WebKitPage::queueRestrictedPortFailure(const std::string& url)
{
    Report failed;
    failed.kind = Report::Kind::Failed;
    failed.error = PageError{kPageErrorRestrictedPort, "Not allowed to use restricted network port", url};
    queue(std::move(failed));
}

void WebKitPage::loadContent(const std::string& bytes, const std::string& mimeType, const std::string& encoding,
                             const std::string& baseURL)
{
    expectOwnLoad();
    // Without a base of its own the content loads no file either.
    const bool withBase = !baseURL.empty() && !refusedAsFile(baseURL);
    GBytes* content = g_bytes_new(bytes.data(), bytes.size());
    // An empty MIME type means HTML; an empty encoding passes null, leaving the choice to WebKit.
    webkit_web_view_load_bytes(_view, content, mimeType.empty() ? "text/html" : mimeType.c_str(),
                               encoding.empty() ? nullptr : encoding.c_str(), withBase ? baseURL.c_str() : nullptr);
    g_bytes_unref(content);
}

void WebKitPage::stopLoading()
{
    webkit_web_view_stop_loading(_view);
}

void WebKitPage::reload()
{
    expectOwnLoad();
    // A reload's navigation has the Reload kind, which onDecidePolicy matches against the
    // announced own loads.
    webkit_web_view_reload(_view);
}

bool WebKitPage::canGoBack() const
{
    return webkit_web_view_can_go_back(_view);
}

bool WebKitPage::canGoForward() const
{
    return webkit_web_view_can_go_forward(_view);
}

void WebKitPage::goBack()
{
    // Clears the stop so the history navigation is not ignored; it is not announced, so the client
    // is asked about it.
    _stopped = false;
    webkit_web_view_go_back(_view);
}

void WebKitPage::goForward()
{
    _stopped = false;
    webkit_web_view_go_forward(_view);
}

bool WebKitPage::isLoading() const
{
    return webkit_web_view_is_loading(_view);
}

std::string WebKitPage::currentURL() const
{
    const char* uri = webkit_web_view_get_uri(_view);
    return uri ? uri : "";
}

std::optional<std::string> WebKitPage::evaluateScript(const std::string& script)
{
    // On the heap: the answer may arrive after this call has returned.
    auto* answer = new ScriptAnswer();
    webkit_web_view_evaluate_javascript(_view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, onScriptAnswer, answer);
    // waitFor runs GTK's loop until the callback marks the answer done, kScriptTimeoutSeconds pass
    // or waits are abandoned.
    if (!_engine.waitFor([answer] { return answer->done; }, kScriptTimeoutSeconds)) {
        answer->abandoned = true; // its answer frees it when it comes
        if (WebEngine::waitsAbandoned()) {
            e2d::log("web pages: a script's answer is not waited for: the game is stopping");
            return std::nullopt;
        }
        // A script that runs on would hold every later call as long: the
        // page's process ends, and with it the script (a load starts a new one).
        e2d::log("web pages: a script did not answer within %.0f s; the page's scripts are stopped",
                 kScriptTimeoutSeconds);
        // The termination comes back through onProcessTerminated with the API reason, which logs
        // nothing more.
        webkit_web_view_terminate_web_process(_view);
        return std::nullopt;
    }
    // Empty when the script failed or its value was too long.
    std::optional<std::string> value = std::move(answer->value);
    delete answer;
    return value;
}

// --- the picture -----------------------------------------------------------------------------

void WebKitPage::setSize(int width, int height)
{
    // Sizes below 1 become 1: a width of 0 or -5 gives 1 px.
    _width = std::max(1, width);
    _height = std::max(1, height);
    gtk_widget_set_size_request(GTK_WIDGET(_view), _width, _height);
    gtk_window_resize(GTK_WINDOW(_window), _width, _height);
}

void WebKitPage::takePicture()
{
    // Nothing is copied until GTK has reported damage since the last picture.
    if (!_dirty) {
        return;
    }
    _dirty = false;
    // The flag is cleared even when no pixbuf comes, so the next damage tries again.
    GdkPixbuf* pixbuf = gtk_offscreen_window_get_pixbuf(GTK_OFFSCREEN_WINDOW(_window));
    if (!pixbuf) {
        return;
    }
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    // Only 8-bit RGB or RGBA pixbufs are copied; any other leaves the picture as it was and
    // reports nothing.
    if (gdk_pixbuf_get_bits_per_sample(pixbuf) == 8 && (channels == 3 || channels == 4)) {
        _picture.width = width;
        _picture.height = height;
        // Tightly packed RGBA: an 800x600 picture takes 1,920,000 bytes.
        _picture.rgba.resize(static_cast<size_t>(width) * height * 4);
        uint8_t* out = _picture.rgba.data();
        for (int y = 0; y < height; ++y) {
            // Rows may be padded past width times channels, so each starts at y times the row
            // stride.
            const guchar* row = pixels + static_cast<size_t>(y) * stride;
            if (channels == 4) {
                std::memcpy(out, row, static_cast<size_t>(width) * 4);
                out += static_cast<size_t>(width) * 4;
                continue;
            }
            for (int x = 0; x < width; ++x, out += 4) {
                out[0] = row[x * 3];
                out[1] = row[x * 3 + 1];
                out[2] = row[x * 3 + 2];
                // RGB pixels become fully opaque.
                out[3] = 0xFF;
            }
        }
        // The serial changes with each new picture, so the client can tell one from the last.
        ++_picture.serial;
        Report drew;
        drew.kind = Report::Kind::Drew;
        queue(std::move(drew));
    }
    g_object_unref(pixbuf);
}

// --- input -----------------------------------------------------------------------------------

void WebKitPage::sendButton(int type, float x, float y)
{
    GdkEvent* event = newEventFor(_view, static_cast<GdkEventType>(type));
    if (!event) {
        return;
    }
    event->button.time = eventTime();
    event->button.x = x;
    event->button.y = y;
    // The root coordinates equal the window ones: the off-screen window has no place on a screen.
    event->button.x_root = x;
    event->button.y_root = y;
    event->button.button = GDK_BUTTON_PRIMARY;
    // The state describes buttons before the event, so a release carries button 1 as still held.
    event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
    deliver(_view, event, pointerDevice());
}

void WebKitPage::pointer(PointerPhase phase, float x, float y)
{
    if (phase == PointerPhase::Down) {
        _buttonDown = true;
        sendButton(GDK_BUTTON_PRESS, x, y);
        return;
    }
    if (phase == PointerPhase::Up) {
        // An Up without a Down before it sends nothing, so the view never sees an unmatched
        // release.
        if (_buttonDown) {
            _buttonDown = false;
            sendButton(GDK_BUTTON_RELEASE, x, y);
        }
        return;
    }
    // Every other phase is a move, carrying button 1 while it is held, so the page sees a drag.
    GdkEvent* event = newEventFor(_view, GDK_MOTION_NOTIFY);
    if (!event) {
        return;
    }
    event->motion.time = eventTime();
    event->motion.x = x;
    event->motion.y = y;
    event->motion.x_root = x;
    event->motion.y_root = y;
    event->motion.state = _buttonDown ? GDK_BUTTON1_MASK : 0;
    deliver(_view, event, pointerDevice());
}

void WebKitPage::scroll(float x, float y, float dx, float dy)
{
    GdkEvent* event = newEventFor(_view, GDK_SCROLL);
    if (!event) {
        return;
    }
    event->scroll.time = eventTime();
    event->scroll.x = x;
    event->scroll.y = y;
    event->scroll.x_root = x;
    event->scroll.y_root = y;
    event->scroll.direction = GDK_SCROLL_SMOOTH;
    // WebKit scrolls kPixelsPerScrollStep pixels per delta unit: dy of 80 px gives a delta of 2.0,
    // scrolling 80 px.
    event->scroll.delta_x = dx / kPixelsPerScrollStep;
    event->scroll.delta_y = dy / kPixelsPerScrollStep;
    deliver(_view, event, pointerDevice());
}

void WebKitPage::insertText(const std::string& text)
{
    if (!text.empty()) {
        // The input context's "committed" signal types the text into the focused field; empty text
        // sends nothing.
        g_signal_emit_by_name(_input, "committed", text.c_str());
    }
}

void WebKitPage::sendKey(unsigned keyval)
{
    // The hardware keycode is the keymap's first entry for the key value, or 0 when it has none.
    guint16 keycode = 0;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys,
                                          &count) &&
        count > 0) {
        keycode = static_cast<guint16>(keys[0].keycode);
    }
    g_free(keys);
    // A press then a release; with no window, nothing is sent at all.
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* event = newEventFor(_view, type);
        if (!event) {
            return;
        }
        event->key.time = eventTime();
        event->key.keyval = keyval;
        event->key.hardware_keycode = keycode;
        deliver(_view, event, keyboardDevice());
    }
}

void WebKitPage::pressKey(PageKey key)
{
    sendKey(key == PageKey::Backspace ? GDK_KEY_BackSpace : GDK_KEY_Return);
}

// --- what WebKit reports ---------------------------------------------------------------------

void WebKitPage::queue(Report report)
{
    _reports.push_back(std::move(report));
}

gboolean WebKitPage::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, int type, gpointer data)
{
    auto* page = static_cast<WebKitPage*>(data);
    // Responses are judged first, even on a stopped page: only what WebKit can show is used.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        // What cannot be shown is dropped: the page downloads nothing.
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (webkit_response_policy_decision_is_mime_type_supported(response)) {
            webkit_policy_decision_use(decision);
        } else {
            webkit_policy_decision_ignore(decision);
        }
        return TRUE;
    }
    // After stop, every navigation is ignored until goBack or goForward clears the flag.
    if (page->_stopped) {
        webkit_policy_decision_ignore(decision); // what a stopped page still asked for
        return TRUE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    Report report;
    report.kind = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ? Report::Kind::NewWindow
                                                                        : Report::Kind::Navigate;
    report.navigation.url = uri ? uri : "";
    report.navigation.kind = static_cast<NavigationKind>(webkit_navigation_action_get_navigation_type(action));
    report.navigation.redirect = webkit_navigation_action_is_redirect(action);
    // Only plain navigations of the Other or Reload kind use up an announced own load, so clicks,
    // history moves and redirects still go to the client.
    if (report.kind == Report::Kind::Navigate && page->_ownLoads > 0 && !report.navigation.redirect &&
        (report.navigation.kind == NavigationKind::Other || report.navigation.kind == NavigationKind::Reload)) {
        --page->_ownLoads; // the view asked already
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    // Blank frames are let through without asking the client.
    if (report.kind == Report::Kind::Navigate && report.navigation.url == "about:blank") {
        webkit_policy_decision_use(decision); // an empty frame of the page's own
        return TRUE;
    }
    if (page->refusedAsFile(report.navigation.url)) {
        webkit_policy_decision_ignore(decision);
        page->noteRefusal(report.navigation.url); // counted as any refused navigation
        return TRUE;
    }
    // Limits what is held waiting for the game, by count and by URL bytes; going past them stops
    // the page, which also drops what is queued.
    if (page->_waitingNavigations >= kMaxWaitingNavigations ||
        page->_waitingBytes + report.navigation.url.size() > kMaxRefusedBytes) {
        webkit_policy_decision_ignore(decision);
        page->stop("more navigations than the game can answer (" + std::to_string(page->_waitingNavigations + 1) +
                   " waiting)");
        return TRUE;
    }
    ++page->_waitingNavigations;
    page->_waitingBytes += report.navigation.url.size();
    // Holds the decision until deliverReports or dropQueuedNavigations answers and releases it.
    report.decision = WEBKIT_POLICY_DECISION(g_object_ref(decision));
    page->queue(std::move(report));
    return TRUE;
}

void WebKitPage::onLoadChanged(WebKitWebView*, int event, gpointer data)
{
    auto* page = static_cast<WebKitPage*>(data);
    Report report;
    if (event == WEBKIT_LOAD_STARTED) {
        // A new load clears the failure, so its finish is reported again.
        page->_failed = false;
        report.kind = Report::Kind::Started;
        page->queue(std::move(report));
    } else if (event == WEBKIT_LOAD_FINISHED && !page->_failed) {
        // An HTTP status outside 2xx turns the finish into a failure, 404 for instance.
        if (const unsigned status = page->failedStatus()) {
            report.kind = Report::Kind::Failed;
            report.error = PageError{kPageErrorBadServerResponse, "HTTP status " + std::to_string(status),
                                     page->currentURL()};
        } else {
            report.kind = Report::Kind::Finished;
            if (page->_scalesPageToFit) {
                page->fitToWidth();
            }
        }
        page->queue(std::move(report));
    }
}

gboolean WebKitPage::onLoadFailed(WebKitWebView*, int, const char* uri, GError* error, gpointer data)
{
    auto* page = static_cast<WebKitPage*>(data);
    // Marked so the finish WebKit reports after a failure gives no second report.
    page->_failed = true;
    Report report;
    report.kind = Report::Kind::Failed;
    report.error = PageError{platformCode(error), error ? error->message : "the load failed", uri ? uri : ""};
    page->queue(std::move(report));
    return TRUE; // no error page of WebKit's own
}

gboolean WebKitPage::onDamage(GtkWidget*, void*, gpointer data)
{
    static_cast<WebKitPage*>(data)->_dirty = true;
    // FALSE lets GTK's own damage handling go on.
    return FALSE;
}

void WebKitPage::onProcessTerminated(WebKitWebView*, int reason, gpointer data)
{
    auto* page = static_cast<WebKitPage*>(data);
    // The refused-navigation counts start over with the process.
    page->_refusals = 0; // what WebKit kept of them went with the process
    page->_refusedBytes = 0;
    // The address may carry a session or a token: only where the page came from.
    const std::string url = page->currentURL();
    if (reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API) { // else the game ended it and has said why
        e2d::log("web pages: the process of a page from %s://%s ended (%s)", urls::schemeOf(url).c_str(),
                 urls::hostOf(url).c_str(),
                 reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
                 : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "it used too much memory"
                                                                      : "ended");
    }
    // Only a page that was loading gets a failure report; an idle one reports nothing, and _failed
    // keeps a later finish from being reported.
    if (page->isLoading()) {
        page->_failed = true;
        Report report;
        report.kind = Report::Kind::Failed;
        report.error = PageError{kPageErrorCannotConnect, "the page's process ended", page->currentURL()};
        page->queue(std::move(report));
    }
}

void WebKitPage::onFocusIn(WebKitInputMethodContext*, gpointer data)
{
    Report report;
    report.kind = Report::Kind::Focus;
    report.focused = true;
    static_cast<WebKitPage*>(data)->queue(std::move(report));
}

void WebKitPage::onFocusOut(WebKitInputMethodContext*, gpointer data)
{
    Report report;
    report.kind = Report::Kind::Focus;
    report.focused = false;
    static_cast<WebKitPage*>(data)->queue(std::move(report));
}

unsigned WebKitPage::failedStatus() const
{
    // Only web URLs have an HTTP status to judge; others answer 0.
    if (!urls::isWebURL(currentURL())) {
        return 0;
    }
    WebKitWebResource* resource = webkit_web_view_get_main_resource(_view);
    WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
    const unsigned status = response ? webkit_uri_response_get_status_code(response) : 0;
    // Status 0 (no response) counts as success; 404 answers 404, 204 answers 0.
    return status != 0 && (status < 200 || status > 299) ? status : 0;
}

void WebKitPage::fitToWidth()
{
    // The width is taken now, and the weak pointer lets onPageWidth tell whether the page is still
    // alive; onPageWidth frees the request.
    auto* request = new FitRequest{_alive, _view, _width};
    static const char kContentWidth[] =
        "Math.max(document.documentElement.scrollWidth, document.body ? document.body.scrollWidth : 0)";
    webkit_web_view_evaluate_javascript(_view, kContentWidth, -1, nullptr, nullptr, nullptr, onPageWidth, request);
}

void WebKitPage::noteRefusal(const std::string& url)
{
    const int64_t now = g_get_monotonic_time();
    // A fixed one-second window: the count starts over once a second has passed since the window
    // began, not a sliding one.
    if (now - _refusalsSince >= G_USEC_PER_SEC) {
        _refusalsSince = now;
        _refusals = 0;
    }
    ++_refusals;
    // The byte total is never reset by the window, only when the page's process ends.
    _refusedBytes += url.size() + kRefusalOverheadBytes;
    std::string reason;
    if (_refusals > kMaxRefusalsPerSecond) {
        reason = "more than " + std::to_string(kMaxRefusalsPerSecond) + " refused navigations within a second";
    } else if (_refusedBytes > kMaxRefusedBytes) {
        // The shift shows the byte limit in MiB.
        reason = "refused navigations holding more than " + std::to_string(kMaxRefusedBytes >> 20) + " MiB";
    } else {
        return;
    }
    stop(reason);
}

void WebKitPage::stop(const std::string& reason)
{
    const std::string shown = currentURL();
    // Only scheme and host are logged, not the full address.
    e2d::log("web pages: a page from %s://%s asked for %s; it is stopped", urls::schemeOf(shown).c_str(),
             urls::hostOf(shown).c_str(), reason.c_str());
    // Set before the process ends, so navigations asked for meanwhile are ignored.
    _stopped = true;
    // WebKit keeps what it knows of each refused navigation until the
    // page's process ends: ending it stops the page and lets that go.
    webkit_web_view_terminate_web_process(_view);
    dropQueuedNavigations();
}

void WebKitPage::dropQueuedNavigations()
{
    // Both counters return to zero because every held decision is removed below; reports without a
    // decision stay queued.
    _waitingNavigations = 0;
    _waitingBytes = 0;
    for (auto report = _reports.begin(); report != _reports.end();) {
        if (report->decision) {
            webkit_policy_decision_ignore(report->decision);
            g_object_unref(report->decision);
            report = _reports.erase(report);
        } else {
            ++report;
        }
    }
}

void WebKitPage::deliverReports()
{
    // A local copy, so it can still be checked after the client has destroyed the page and its
    // members.
    const std::weak_ptr<bool> alive = _alive;
    while (!_reports.empty()) {
        Report report = std::move(_reports.front());
        // Popped before the client is called, so reports the client's calls add go to the back of
        // the queue.
        _reports.pop_front();
        switch (report.kind) {
        case Report::Kind::Navigate:
        case Report::Kind::NewWindow: {
            // The counts fall as each held decision leaves the queue, whatever the client answers.
            --_waitingNavigations;
            _waitingBytes -= report.navigation.url.size();
            bool allowed = _client.pageShouldNavigate(report.navigation);
            // A port the client allowed is still refused here, and the navigation fails with a
            // report of its own.
            if (allowed && !alive.expired() && refusedForItsPort(report.navigation.url)) {
                allowed = false; // the page stays; its navigation failed
                queueRestrictedPortFailure(report.navigation.url);
            }
            // Only a Navigate uses its decision; a new window's decision is always ignored and an
            // allowed one loads in this view below.
            if (allowed && report.kind == Report::Kind::Navigate && !alive.expired()) {
                webkit_policy_decision_use(report.decision);
            } else {
                webkit_policy_decision_ignore(report.decision);
            }
            g_object_unref(report.decision);
            // A client's refusal counts toward the flood limits as a file refusal does.
            if (!allowed && !alive.expired()) {
                noteRefusal(report.navigation.url);
            }
            if (allowed && report.kind == Report::Kind::NewWindow && !alive.expired()) {
                loadURL(report.navigation.url); // one view: the new window is this one
            }
            break;
        }
        case Report::Kind::Started:
            _client.pageDidStartLoad();
            break;
        case Report::Kind::Finished:
            _client.pageDidFinishLoad();
            break;
        case Report::Kind::Failed:
            _client.pageDidFailLoad(report.error);
            break;
        case Report::Kind::Focus:
            _client.pageFieldFocusChanged(report.focused);
            break;
        case Report::Kind::Drew:
            _client.pageDidDraw();
            break;
        }
        // Checked after each report: once the page is gone, none of its members may be touched.
        if (alive.expired()) {
            return; // the client ended the page
        }
    }
}

} // namespace web
} // namespace host
