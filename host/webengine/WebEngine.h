#pragma once
// WebEngine: the one browser engine of the process, WebKitGTK 4.1 behind
// every web page (WebKitPage) that the web views make. One WebKit context
// serves them all; its data and cache folders lie in the game's caches
// folder ("WebKit/"). Pages render off screen with the CPU (no hardware
// acceleration) in WebKit's own processes, which end with the game; those
// processes run in WebKit's sandbox when the system can make one (bwrap
// works here), without it otherwise. With the game confined, its content
// processes start through WebProcessSpawner, outside the confinement,
// where bwrap still works.
//
// Each of those processes may use kProcessMemoryLimitMB; WebKit ends one
// that grows well past it (the page reports its process ended). The game
// ends them as it ends (endProcesses), not leaving them to notice its end.
// Pages made from the resources load files from inside the resource folder
// only. Two things keep them there: a content filter refuses every file
// subresource (image, script, style, frame content, fetch) whose URL lies
// outside it, and the file guard, a web extension in each page's process,
// cancels every request for a file that really lies outside it, through
// links, ".." and encoded separators (FileRequestRule). Without the guard
// (its module missing) the filter lets no file subresource load at all;
// with neither, pages load no file at all.
//
// Nothing starts until the first page is made: then GTK opens the display
// named by DISPLAY, or, without one, a virtual display of the engine's own
// (VirtualDisplay, Xvfb). When neither can be had the engine makes no pages
// (one log line) and web views go on without them.
//
// GTK runs on the main thread, which is the GL thread: pump() runs what GTK
// has pending without waiting, then hands each page's reports to its client.
// The game calls it once a frame; the engine's GL context is current again
// afterwards. Main thread only.

#include "host/webpage/WebPage.h"
#include "host/webengine/VirtualDisplay.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitUserContentFilter WebKitUserContentFilter;

namespace host {
namespace web {

class WebKitPage;

class WebEngine : public WebPageEngine {
public:
    // Most GTK events handled in one pump, and the time it may take for
    // them (a busy page would otherwise keep the frame waiting).
    static constexpr int kMaxEventsPerPump = 200;
    static constexpr int64_t kMaxPumpMicroseconds = 8000;
    // Memory (MiB) each of the engine's processes may use; WebKit ends one
    // that passes kProcessKillFactor times that.
    static constexpr unsigned kProcessMemoryLimitMB = 1024;
    static constexpr double kProcessKillFactor = 1.5;

    static WebEngine& shared();
    // The cookie file of the virtual display, in the caches folder; empty
    // without one (pages are then not shown).
    static std::string displayAuthorityFile();
    // The file guard's module: lib/web-extensions/libe2d_file_guard.so
    // beside the folder of the running executable; empty when it is not
    // there.
    static std::string fileGuardModule();

    std::unique_ptr<WebPage> createPage(WebPageClient& client) override;

    // Runs GTK's pending work (not waiting), then delivers the pages' reports.
    void pump();
    // Runs GTK's work, waiting for it, until `done` answers true, `seconds`
    // have passed or waits are abandoned; delivers no reports. Answers done().
    bool waitFor(const std::function<bool()>& done, double seconds);
    // From now on every wait gives up at once (the game is stopping: a
    // script must not be held in one). Async-signal-safe: a signal that
    // breaks GTK's wait for events ends the wait under way too.
    static void abandonWaits();
    static bool waitsAbandoned();

    // Whether GTK and the WebKit context are up (after the first page).
    bool isRunning() const { return _context != nullptr; }
    // The display the pages use (":N"); empty before start.
    const std::string& displayName() const { return _displayName; }
    // The virtual display started for the pages, or null.
    const VirtualDisplay* virtualDisplay() const { return _virtualDisplay.get(); }
    // Whether WebKit's processes run in its sandbox.
    bool isSandboxed() const { return _sandboxed; }
    WebKitWebContext* context() const { return _context; }

    // Pages register themselves while they live (reports go to live ones).
    void addPage(WebKitPage* page) { _pages.insert(page); }
    void removePage(WebKitPage* page) { _pages.erase(page); }

    // The filter that keeps a page's file subresources inside the present
    // resource folder (made once per folder); null when WebKit could not
    // make it (it has said why).
    WebKitUserContentFilter* resourceFilter();
    // Whether the pages' processes carry the file guard (its module was
    // found as the engine started).
    bool hasFileGuard() const { return _fileGuard; }

    // Ends the engine's processes now (the game is ending): the pages'
    // content processes and the network process. Pages made or loaded later
    // start new ones.
    void endProcesses();

private:
    WebEngine() = default;
    // Display, GTK and the context; false (and no later try) when one fails.
    bool start();
    bool openDisplay();
    void makeContext();
    // Compiles `rules` into the filter store in `folder`; null (why in
    // `reason`) when WebKit cannot within kFilterCompileSeconds.
    WebKitUserContentFilter* compileFilter(const std::string& folder, const std::string& identifier,
                                           const std::string& rules, std::string* reason);
    // Takes the compiled filter `identifier` out of the store in `folder`, then the folder.
    void removeFilterStore(const std::string& folder, const std::string& identifier);

    bool _tried = false;
    WebKitWebContext* _context = nullptr;
    std::unique_ptr<VirtualDisplay> _virtualDisplay;
    std::string _displayName;
    bool _sandboxed = false;
    bool _fileGuard = false;
    std::set<WebKitPage*> _pages;
    bool _pumping = false;
    // Resource folder -> its compiled filter (null: it could not be made).
    std::map<std::string, WebKitUserContentFilter*> _filters;
};

} // namespace web
} // namespace host
