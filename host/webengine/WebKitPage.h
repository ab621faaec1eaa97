#pragma once
// WebKitPage: one web page of the WebEngine -- a WebKit web view in an
// off-screen GTK window of the page's size. What WebKit reports (navigation
// decisions, load events, focus of text fields) is queued as it happens and
// handed to the client by the engine's pump; a navigation waits for the
// client's answer meanwhile. Loads the view starts need no answer. Responses
// WebKit cannot show are dropped, never downloaded; new windows load in the
// page itself (once the client agrees); permission requests, file choosers
// and context menus are refused. Where neither the content filter nor the
// file guard (WebEngine) keeps a page inside the resource folder, it loads
// no "file:" document and content given a "file:" base loads without it.
//
// The picture is read from the off-screen window after WebKit has drawn
// into it. Pointer and key events are sent to the web view as GDK events;
// typed text reaches the focused field through the page's input method.
// Main thread only; made by WebEngine::createPage.

#include "host/webpage/WebPage.h"

#include <glib.h>

#include <deque>
#include <memory>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitPolicyDecision WebKitPolicyDecision;
typedef struct _WebKitInputMethodContext WebKitInputMethodContext;

namespace host {
namespace web {

class WebEngine;

class WebKitPage : public WebPage {
public:
    // Seconds a script has to answer evaluateScript (less once the game is
    // stopping: WebEngine::abandonWaits).
    static constexpr double kScriptTimeoutSeconds = 5.0;
    // Most characters (UTF-16 units, as the script's `length` counts them)
    // of the text evaluateScript hands back; a script whose value is longer
    // fails as one that throws, before its text is copied out of WebKit.
    static constexpr size_t kMaxScriptValueLength = 4u << 20;
    // WebKit keeps what it knows of every navigation refused (the URL in
    // several copies) until the page's process ends. A page may ask for so
    // many refused navigations within a second, and for refused navigations
    // of so many bytes of URL (each counting the overhead too) while its
    // process lives; past either it is stopped: the process ends, and with it
    // the page's scripts and what WebKit kept.
    static constexpr int kMaxRefusalsPerSecond = 25;
    static constexpr size_t kMaxRefusedBytes = 16u << 20;
    static constexpr size_t kRefusalOverheadBytes = 4096;
    // The game answers navigations once a frame. A page that asks for more
    // than so many before it is answered (or for more bytes of URL than
    // kMaxRefusedBytes) is stopped at once: WebKit hands a flood of requests
    // over in one go, and no frame would come to answer them meanwhile.
    static constexpr int kMaxWaitingNavigations = 64;

    WebKitPage(WebEngine& engine, WebPageClient& client);
    // The web view goes with its window; pending navigations are refused.
    ~WebKitPage() override;

    void loadURL(const std::string& url) override;
    void loadContent(const std::string& bytes, const std::string& mimeType, const std::string& encoding,
                     const std::string& baseURL) override;
    void stopLoading() override;
    void reload() override;
    bool canGoBack() const override;
    bool canGoForward() const override;
    void goBack() override;
    void goForward() override;
    bool isLoading() const override;
    std::string currentURL() const override;
    std::optional<std::string> evaluateScript(const std::string& script) override;
    void setSize(int width, int height) override;
    void setScalesPageToFit(bool scales) override { _scalesPageToFit = scales; }
    const PagePicture& picture() const override { return _picture; }
    void pointer(PointerPhase phase, float x, float y) override;
    void scroll(float x, float y, float dx, float dy) override;
    void insertText(const std::string& text) override;
    void pressKey(PageKey key) override;

    // The engine's pump: reads the picture when WebKit drew, then hands the
    // queued reports to the client (which may end the page).
    void takePicture();
    void deliverReports();

    WebKitWebView* webView() const { return _view; }

private:
    struct Report {
        enum class Kind { Navigate, NewWindow, Started, Finished, Failed, Focus, Drew } kind = Kind::Started;
        Navigation navigation;
        WebKitPolicyDecision* decision = nullptr; // referenced while queued
        PageError error;
        bool focused = false;
    };

    // WebKit's signals.
    static gboolean onDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, int type, gpointer self);
    static void onLoadChanged(WebKitWebView* view, int event, gpointer self);
    static gboolean onLoadFailed(WebKitWebView* view, int event, const char* uri, GError* error, gpointer self);
    static gboolean onDamage(GtkWidget* widget, void* event, gpointer self);
    static void onProcessTerminated(WebKitWebView* view, int reason, gpointer self);
    static void onFocusIn(WebKitInputMethodContext* context, gpointer self);
    static void onFocusOut(WebKitInputMethodContext* context, gpointer self);

    // Counts a refused navigation to `url`; past the limits the page is stopped.
    void noteRefusal(const std::string& url);
    // Ends the page's process, saying why; the navigations it still asks for
    // are refused unseen until the view loads again.
    void stop(const std::string& reason);
    // Ignores the navigations still queued (the page is stopped).
    void dropQueuedNavigations();
    // Whether `url` is on a port browsers never connect to (it is logged).
    static bool refusedForItsPort(const std::string& url);
    // Reports the failure of a load to such a port.
    void queueRestrictedPortFailure(const std::string& url);
    // Whether `url` is a file the page may not load (it is logged): none
    // where nothing keeps the page inside the resource folder.
    bool refusedAsFile(const std::string& url) const;
    // A main-frame navigation the view itself started comes next.
    void expectOwnLoad()
    {
        ++_ownLoads;
        _stopped = false;
    }
    void queue(Report report);
    // The status of an HTTP main resource that was not 2xx; 0 otherwise.
    unsigned failedStatus() const;
    void fitToWidth();
    void sendButton(int type, float x, float y);
    void sendKey(unsigned keyval);

    WebEngine& _engine;
    WebPageClient& _client;
    GtkWidget* _window = nullptr;
    WebKitWebView* _view = nullptr;
    WebKitInputMethodContext* _input = nullptr;
    PagePicture _picture;
    bool _dirty = false;
    std::deque<Report> _reports;
    int _ownLoads = 0;
    bool _failed = false;
    bool _buttonDown = false;
    bool _scalesPageToFit = false;
    int _width = 1;
    int _height = 1;
    // Refused navigations since `_refusalsSince` (monotonic microseconds),
    // and their bytes since the page's process started.
    int _refusals = 0;
    int64_t _refusalsSince = 0;
    size_t _refusedBytes = 0;
    // Navigations queued for the client's answer, and the bytes of their URLs.
    int _waitingNavigations = 0;
    size_t _waitingBytes = 0;
    bool _stopped = false;
    // Whether the page may load files: not when neither the content filter
    // nor the file guard keeps them inside the resource folder.
    bool _loadsFiles = true;
    // Goes with the page: a report's client call may end it.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace web
} // namespace host
