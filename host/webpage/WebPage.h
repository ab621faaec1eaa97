#pragma once
// WebPage: what a web view asks of the browser engine behind it -- one page
// that loads URLs and content, runs scripts, draws itself into a picture and
// takes pointer and keyboard input. The web views of the widgets
// (host::webview) and of the SDK's view tree (host::ui) each drive one.
//
// The engine is installed once by the game's start-up (WebPageEngine::
// install); until one is, web views make no page: they still load and report
// through the network as before, but draw nothing and run no script.
//
// The page reports to its client only from the engine's frame pump, never
// from inside a call the view makes, so a client may call the page (or
// destroy it) from any report. Navigations the page starts itself (links,
// scripts, redirects, frames, back and forward) are put to the client first;
// loads the view starts (loadURL, loadContent, reload) are not: the view has
// decided already. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace host {
namespace web {

// How a navigation came about, with the platform's codes.
enum class NavigationKind {
    LinkClicked = 0,
    FormSubmitted = 1,
    BackForward = 2,
    Reload = 3,
    FormResubmitted = 4,
    Other = 5,
};

struct Navigation {
    std::string url;
    NavigationKind kind = NavigationKind::Other;
    bool redirect = false;
};

// The platform's codes for a failed load.
constexpr int kPageErrorCancelled = -999;
constexpr int kPageErrorTimedOut = -1001;
constexpr int kPageErrorUnsupportedURL = -1002;
constexpr int kPageErrorCannotFindHost = -1003;
constexpr int kPageErrorCannotConnect = -1004;
constexpr int kPageErrorBadServerResponse = -1011;
constexpr int kPageErrorFileDoesNotExist = -1100;
// A navigation the client refused in the middle of a load (a redirect).
constexpr int kPageErrorInterruptedByPolicy = 102;
// A URL on a port browsers never connect to.
constexpr int kPageErrorRestrictedPort = 103;

struct PageError {
    int code = 0;
    std::string description;
    std::string failingURL; // empty when the failure names none
};

// What the page shows: RGBA8, rows from the top down, not premultiplied.
// `serial` grows with every new picture.
struct PagePicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    uint64_t serial = 0;
};

enum class PointerPhase { Down, Move, Up };
enum class PageKey { Backspace, Return };

class WebPageClient {
public:
    virtual ~WebPageClient() = default;
    // A navigation the page starts; false refuses it.
    virtual bool pageShouldNavigate(const Navigation& navigation) { return true; }
    virtual void pageDidStartLoad() {}
    virtual void pageDidFinishLoad() {}
    virtual void pageDidFailLoad(const PageError& error) {}
    // A field of the page that takes text gained (true) or lost the focus.
    virtual void pageFieldFocusChanged(bool focused) {}
    // The picture changed.
    virtual void pageDidDraw() {}
};

class WebPage {
public:
    virtual ~WebPage() = default;

    virtual void loadURL(const std::string& url) = 0;
    // `bytes` shown as `mimeType` in `encoding`, as if it came from `baseURL`.
    virtual void loadContent(const std::string& bytes, const std::string& mimeType, const std::string& encoding,
                             const std::string& baseURL) = 0;
    virtual void stopLoading() = 0;
    virtual void reload() = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual bool isLoading() const = 0;
    // The URL of the page shown (or loading); empty before the first load.
    virtual std::string currentURL() const = 0;

    // Runs `script` in the page and answers its value as text (a string as
    // it is, other values as the script language writes them; "" for
    // undefined and null); nothing when it throws or does not answer in time.
    // Waits for the answer: the page's reports wait meanwhile.
    virtual std::optional<std::string> evaluateScript(const std::string& script) = 0;

    // The page's size in pixels (the picture's size; CSS pixels at zoom 1).
    virtual void setSize(int width, int height) = 0;
    // Shrinks a page wider than the view to its width once it has loaded.
    virtual void setScalesPageToFit(bool scales) = 0;
    virtual const PagePicture& picture() const = 0;

    // Input, in pixels of the picture from its top left corner.
    virtual void pointer(PointerPhase phase, float x, float y) = 0;
    // Scrolls by (dx, dy) pixels at (x, y).
    virtual void scroll(float x, float y, float dx, float dy) = 0;
    // Text typed into the focused field (UTF-8).
    virtual void insertText(const std::string& text) = 0;
    virtual void pressKey(PageKey key) = 0;
};

// Types `text` (UTF-8) into the page's focused field as a keyboard would:
// each line feed is the return key, the runs between are text.
void typeText(WebPage& page, const std::string& text);

class WebPageEngine {
public:
    virtual ~WebPageEngine() = default;
    // A new page reporting to `client` (which outlives it); null when the
    // engine cannot make one (it has said why).
    virtual std::unique_ptr<WebPage> createPage(WebPageClient& client) = 0;

    // The installed engine, or null.
    static WebPageEngine* installed();
    // Not owned; null uninstalls. Pages already made keep their engine.
    static void install(WebPageEngine* engine);
};

} // namespace web
} // namespace host
