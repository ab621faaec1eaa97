#include "host/webengine/WebEngine.h"

#include "engine/core/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/linux/FileUtilsLinux.h"
#include "host/runtime/ChildProcess.h"
#include "host/runtime/FileURL.h"
#include "host/runtime/Paths.h"
#include "host/webengine/FileRequestRule.h"
#include "host/webengine/WebKitPage.h"
#include "host/webengine/WebProcessSpawner.h"

#include <EGL/egl.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

extern char** environ;

namespace host {
namespace web {

namespace {

// Puts `entries` (NAME=value) into the environment the engine's processes
// inherit, and takes the variables named in `removed` out of it. The
// environment is replaced as a whole by one pointer store and the old one is
// kept, so a thread reading it meanwhile never sees freed memory (setenv
// would reallocate it under such a reader).
void extendEnvironment(const std::vector<std::pair<std::string, std::string>>& entries,
                       const std::vector<std::string>& removed)
{
    std::vector<std::string> merged;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text = *entry;
        bool replaced = false;
        for (const auto& wanted : entries) {
            if (text.compare(0, wanted.first.size() + 1, wanted.first + "=") == 0) {
                replaced = true;
            }
        }
        for (const std::string& name : removed) {
            if (text.compare(0, name.size() + 1, name + "=") == 0) {
                replaced = true;
            }
        }
        if (!replaced) {
            merged.push_back(text);
        }
    }
    for (const auto& wanted : entries) {
        merged.push_back(wanted.first + "=" + wanted.second);
    }
    // Kept for the life of the process, as the environment must be.
    auto** table = new char*[merged.size() + 1];
    for (size_t i = 0; i < merged.size(); ++i) {
        table[i] = strdup(merged[i].c_str());
    }
    table[merged.size()] = nullptr;
    environ = table;
}

// The folder the game's files come from (file pages load from it).
std::string resourceRoot()
{
    auto* files = dynamic_cast<e2d::FileUtilsLinux*>(e2d::FileUtils::getInstance());
    return files ? files->getBundleRoot() : e2d::FileUtilsLinux::getDefaultBundleRoot();
}

// Seconds WebKit may take to compile a content filter.
constexpr double kFilterCompileSeconds = 10.0;
// The file guard's module, in its folder relative to the executable's.
constexpr const char* kFileGuardFolder = "lib/web-extensions";
constexpr const char* kFileGuardModule = "libe2d_file_guard.so";
// A store made for one compilation inside the temporary folder (g_mkdtemp's template).
constexpr const char* kTemporaryFilterStore = "WebKit-filters-XXXXXX";
// How often WebKit measures its processes' memory against the limit.
constexpr double kMemoryPollSeconds = 1.0;

// Every process WebKit starts directly from the game: its content, network
// and GPU processes (those in WebKit's sandbox end with their bwrap, which
// ends with the game or, started by the process spawner, with the game's
// process).
std::vector<pid_t> engineChildren()
{
    std::vector<pid_t> children;
    for (const host::process::ChildProcessEntry& child : host::process::childrenOf(getpid())) {
        if (child.name.compare(0, 6, "WebKit") == 0) {
            children.push_back(child.pid);
        }
    }
    return children;
}

// Kills what is left of the engine's processes as the game exits.
void endChildrenAtExit()
{
    for (const pid_t child : engineChildren()) {
        kill(child, SIGKILL);
    }
}

// A content filter's pattern (as JSON string content) matching `url` alone:
// a URL from fileURLWithPath, whose only character with a meaning in a
// pattern is ".".
std::string literalPattern(const std::string& url)
{
    std::string pattern;
    for (const char c : url) {
        if (c == '.') {
            pattern += "\\\\"; // the pattern's escape, itself escaped for JSON
        }
        pattern += c;
    }
    return pattern;
}

// The content filter's rules: no file subresource loads, except from the
// folders in `allowed` (file URLs ending with "/"). Documents are left to
// the pages' navigation rules.
std::string fileFilterRules(const std::vector<std::string>& allowed)
{
    const std::string trigger =
        R"("resource-type":["image","style-sheet","script","font","raw","svg-document","media","popup","ping","fetch","websocket","other"])";
    std::string rules = R"([{"trigger":{"url-filter":"^file:",)" + trigger + R"(},"action":{"type":"block"}})";
    for (const std::string& folder : allowed) {
        rules += R"(,{"trigger":{"url-filter":"^)" + literalPattern(folder) +
                 R"(","url-filter-is-case-sensitive":true,)" + trigger + R"(},"action":{"type":"ignore-previous-rules"}})";
    }
    return rules + "]";
}

// The folders the file guard lets pages read: the resource folder as named
// and as its links resolve.
std::vector<std::string> guardedFolders()
{
    std::vector<std::string> folders = {resourceRoot()};
    for (const std::string& real : realFolders(folders)) {
        folders.push_back(real);
    }
    return folders;
}

// Hands the guard of a page process about to start the present resource folder.
void onInitializeWebExtensions(WebKitWebContext* context, gpointer)
{
    std::vector<const char*> words;
    const std::vector<std::string> folders = guardedFolders();
    for (const std::string& folder : folders) {
        words.push_back(folder.c_str());
    }
    webkit_web_context_set_web_extensions_initialization_user_data(
        context, g_variant_new_strv(words.data(), static_cast<gssize>(words.size())));
}

// Keeps the engine's GL context current across GTK's work.
class CurrentContextGuard {
public:
    CurrentContextGuard()
        : _display(eglGetCurrentDisplay()), _draw(eglGetCurrentSurface(EGL_DRAW)),
          _read(eglGetCurrentSurface(EGL_READ)), _context(eglGetCurrentContext())
    {
    }
    ~CurrentContextGuard()
    {
        if (_context != EGL_NO_CONTEXT && eglGetCurrentContext() != _context) {
            eglMakeCurrent(_display, _draw, _read, _context);
        }
    }

private:
    EGLDisplay _display;
    EGLSurface _draw;
    EGLSurface _read;
    EGLContext _context;
};

} // namespace

WebEngine& WebEngine::shared()
{
    static WebEngine* engine = new WebEngine(); // lives as long as the process
    return *engine;
}

std::string WebEngine::fileGuardModule()
{
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0) {
        return std::string();
    }
    self[length] = '\0';
    std::string folder(self);
    folder.erase(folder.find_last_of('/'));
    const std::string module =
        paths::join(paths::normalised(paths::join(folder, std::string("../") + kFileGuardFolder)), kFileGuardModule);
    return access(module.c_str(), R_OK) == 0 ? module : std::string();
}

std::string WebEngine::displayAuthorityFile()
{
    const std::string caches = paths::cachesDirectory();
    return caches.empty() ? std::string() : paths::join(caches, "WebKit/runtime/Xauthority");
}

std::unique_ptr<WebPage> WebEngine::createPage(WebPageClient& client)
{
    CurrentContextGuard keep;
    if (!start()) {
        return nullptr;
    }
    return std::make_unique<WebKitPage>(*this, client);
}

bool WebEngine::start()
{
    if (_tried) {
        return _context != nullptr;
    }
    _tried = true;
    if (!openDisplay()) {
        return false;
    }
    makeContext();
    const std::string server =
        _virtualDisplay ? " (Xvfb, process " + std::to_string(_virtualDisplay->pid()) + ")" : std::string();
    e2d::log("web pages: WebKitGTK %u.%u.%u on display %s%s%s", webkit_get_major_version(),
             webkit_get_minor_version(), webkit_get_micro_version(), _displayName.c_str(), server.c_str(),
             _sandboxed ? ", sandboxed" : "");
    return true;
}

bool WebEngine::openDisplay()
{
    // The sandbox keeps its run-time files (bwrap's, the bus proxy's) in the
    // run-time folder: one inside the caches folder, like the rest of the engine's.
    const std::string caches = paths::cachesDirectory();
    if (caches.empty()) {
        e2d::log("web pages: WebKit keeps its files in the caches folder, which the game goes without; pages are "
                 "not shown");
        return false;
    }
    const std::string runtime = paths::join(caches, "WebKit/runtime");
    for (const std::string& made : {caches, paths::join(caches, "WebKit"), runtime}) {
        paths::makeFolder(made, 0700);
    }
    const char* display = std::getenv("DISPLAY");
    std::vector<std::pair<std::string, std::string>> environment = {
        // No accessibility bus, no settings daemon: nothing outside the game's folders.
        {"NO_AT_BRIDGE", "1"},
        {"GSETTINGS_BACKEND", "memory"},
        // Pages are drawn by the CPU into shared memory: WebKit then leaves
        // EGL alone, whose displays it would share with (and end under) the game's.
        {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"},
        {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
        {"XDG_RUNTIME_DIR", runtime},
    };
    if (display && *display) {
        _displayName = display;
    } else {
        // Its cookie, for GTK and WebKit's processes only.
        const std::string authority = displayAuthorityFile();
        _virtualDisplay = VirtualDisplay::start(authority);
        if (!_virtualDisplay) {
            return false; // it has said why
        }
        _displayName = _virtualDisplay->name();
        environment.emplace_back("DISPLAY", _displayName);
        environment.emplace_back("XAUTHORITY", authority);
    }
    // WebKit's processes starting outside the game (WebProcessSpawner) are
    // its content processes alone: with a session bus WebKit would start its
    // bus proxy through bwrap too, so the pages get none.
    std::vector<std::string> removed;
    if (process_spawner::isRunning()) {
        removed.push_back("DBUS_SESSION_BUS_ADDRESS");
    }
    extendEnvironment(environment, removed);
    CurrentContextGuard keep;
    if (!gtk_init_check(nullptr, nullptr)) {
        e2d::log("web pages: GTK cannot open the display %s; pages are not shown", _displayName.c_str());
        return false;
    }
    return true;
}

void WebEngine::makeContext()
{
    const std::string folder = paths::join(paths::cachesDirectory(), "WebKit");
    const std::string data = paths::join(folder, "data");
    const std::string cache = paths::join(folder, "cache");
    for (const std::string& made : {data, cache}) {
        paths::makeFolder(made, 0700);
    }
    // A page that hogs memory costs its own process, not the machine: the
    // content processes and the network process are measured against a limit.
    WebKitMemoryPressureSettings* memory = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(memory, kProcessMemoryLimitMB);
    webkit_memory_pressure_settings_set_kill_threshold(memory, kProcessKillFactor);
    webkit_memory_pressure_settings_set_poll_interval(memory, kMemoryPollSeconds);
    webkit_website_data_manager_set_memory_pressure_settings(memory);
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    _context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                               "memory-pressure-settings", memory, nullptr));
    g_object_unref(manager);
    webkit_memory_pressure_settings_free(memory);
    std::atexit(endChildrenAtExit);
    // Each page's process carries the file guard, told the resource folder as it starts.
    const std::string module = fileGuardModule();
    const std::string guard = module.empty() ? std::string() : module.substr(0, module.rfind('/'));
    if (!guard.empty()) {
        webkit_web_context_set_web_extensions_directory(_context, guard.c_str());
        g_signal_connect(_context, "initialize-web-extensions", G_CALLBACK(onInitializeWebExtensions), nullptr);
        _fileGuard = true;
    } else {
        e2d::log("web pages: the file guard (%s/%s beside the executable's folder) is missing; pages load no files "
                 "but their own documents",
                 kFileGuardFolder, kFileGuardModule);
    }
    webkit_web_context_set_cache_model(_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_set_spell_checking_enabled(_context, FALSE);
    _sandboxed = process_spawner::sandboxWorks();
    if (_sandboxed) {
        webkit_web_context_set_sandbox_enabled(_context, TRUE);
        const std::string root = resourceRoot();
        if (!root.empty() && access(root.c_str(), R_OK) == 0) {
            webkit_web_context_add_path_to_sandbox(_context, root.c_str(), TRUE);
        }
    }
}

void WebEngine::pump()
{
    if (!_context || _pumping) {
        return;
    }
    _pumping = true;
    {
        CurrentContextGuard keep;
        const int64_t until = g_get_monotonic_time() + kMaxPumpMicroseconds;
        for (int i = 0; i < kMaxEventsPerPump && g_main_context_iteration(nullptr, FALSE); ++i) {
            if (g_get_monotonic_time() >= until) {
                break;
            }
        }
    }
    // A client may make or end pages while it hears a report.
    const std::set<WebKitPage*> pages = _pages;
    for (WebKitPage* page : pages) {
        if (_pages.count(page)) {
            page->takePicture();
        }
    }
    for (WebKitPage* page : pages) {
        if (_pages.count(page)) {
            page->deliverReports();
        }
    }
    _pumping = false;
}

WebKitUserContentFilter* WebEngine::resourceFilter()
{
    const std::string root = resourceRoot();
    const auto known = _filters.find(root);
    if (known != _filters.end()) {
        return known->second;
    }
    // The folder as named and as its links resolve; without the guard,
    // which alone sees where links and ".." parts lead, none.
    std::vector<std::string> allowed;
    for (std::string folder : _fileGuard ? guardedFolders() : std::vector<std::string>()) {
        while (folder.size() > 1 && folder.back() == '/') {
            folder.pop_back();
        }
        const std::string url = fileURLWithPath(folder) + "/";
        if (folder.size() > 1 && std::find(allowed.begin(), allowed.end(), url) == allowed.end()) {
            allowed.push_back(url);
        }
    }
    const std::string rules = fileFilterRules(allowed);
    const std::string identifier = "resources-" + std::to_string(std::hash<std::string>()(root));
    // WebKit compiles into a file of the temporary folder, then moves it
    // into the store. Where the two lie on different file systems the move
    // is a copy, which the game's confinement refuses (the copy's mode is
    // set): the filter is then made in a store of its own inside the
    // temporary folder, removed again once WebKit holds the filter.
    const std::string caches = paths::join(paths::join(paths::cachesDirectory(), "WebKit"), "filters");
    paths::makeFolder(caches, 0700);
    std::string cachesReason;
    WebKitUserContentFilter* filter = compileFilter(caches, identifier, rules, &cachesReason);
    std::string temporaryReason;
    if (!filter) {
        const std::string place = paths::join(g_get_tmp_dir(), kTemporaryFilterStore);
        std::vector<char> folder(place.begin(), place.end());
        folder.push_back('\0');
        if (!g_mkdtemp(folder.data())) {
            temporaryReason = std::string("no folder can be made there (") + std::strerror(errno) + ")";
        } else {
            filter = compileFilter(folder.data(), identifier, rules, &temporaryReason);
            removeFilterStore(folder.data(), identifier);
        }
    }
    if (!filter) {
        e2d::log("web pages: the filter for files outside the resource folder could not be made (in the caches "
                 "folder: %s; in the temporary folder: %s); %s",
                 cachesReason.c_str(), temporaryReason.c_str(),
                 _fileGuard ? "the file guard alone keeps pages inside it" : "pages load no files");
    }
    _filters[root] = filter;
    return filter;
}

WebKitUserContentFilter* WebEngine::compileFilter(const std::string& folder, const std::string& identifier,
                                                  const std::string& rules, std::string* reason)
{
    WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(folder.c_str());
    GBytes* source = g_bytes_new(rules.data(), rules.size());
    // Kept by the answer when the wait gives up before it.
    struct Compiled {
        bool done = false;
        bool abandoned = false;
        WebKitUserContentFilter* filter = nullptr;
        std::string reason;
    };
    auto* compiled = new Compiled();
    webkit_user_content_filter_store_save(
        store, identifier.c_str(), source, nullptr,
        [](GObject* from, GAsyncResult* result, gpointer data) {
            auto* out = static_cast<Compiled*>(data);
            GError* error = nullptr;
            out->filter = webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(from), result,
                                                                        &error);
            if (!out->filter) {
                out->reason = error ? error->message : "no reason given";
                while (!out->reason.empty() && out->reason.back() == '.') {
                    out->reason.pop_back(); // it ends a part of our line
                }
            }
            if (error) {
                g_error_free(error);
            }
            out->done = true;
            if (out->abandoned) {
                if (out->filter) {
                    webkit_user_content_filter_unref(out->filter);
                }
                delete out;
            }
        },
        compiled);
    waitFor([compiled] { return compiled->done; }, kFilterCompileSeconds);
    g_bytes_unref(source);
    g_object_unref(store);
    if (!compiled->done) {
        compiled->abandoned = true;
        *reason = waitsAbandoned() ? std::string("the game is stopping")
                                   : "it took longer than " + std::to_string(static_cast<int>(kFilterCompileSeconds)) + " s";
        return nullptr;
    }
    WebKitUserContentFilter* filter = compiled->filter;
    *reason = compiled->reason;
    delete compiled;
    return filter;
}

void WebEngine::removeFilterStore(const std::string& folder, const std::string& identifier)
{
    WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(folder.c_str());
    auto* removed = new std::pair<bool, bool>(false, false); // done, abandoned: kept by the answer then
    webkit_user_content_filter_store_remove(
        store, identifier.c_str(), nullptr,
        [](GObject* from, GAsyncResult* result, gpointer data) {
            auto* state = static_cast<std::pair<bool, bool>*>(data);
            webkit_user_content_filter_store_remove_finish(WEBKIT_USER_CONTENT_FILTER_STORE(from), result, nullptr);
            state->first = true;
            if (state->second) {
                delete state;
            }
        },
        removed);
    waitFor([removed] { return removed->first; }, kFilterCompileSeconds);
    g_object_unref(store);
    if (removed->first) {
        delete removed;
        rmdir(folder.c_str());
    } else {
        removed->second = true;
    }
}

void WebEngine::endProcesses()
{
    if (!_context) {
        return;
    }
    for (WebKitPage* page : _pages) {
        webkit_web_view_terminate_web_process(page->webView());
    }
    endChildrenAtExit();
}

namespace {

std::atomic<bool> s_waitsAbandoned{false};
static_assert(std::atomic<bool>::is_always_lock_free, "abandonWaits runs in signal handlers");

} // namespace

void WebEngine::abandonWaits()
{
    s_waitsAbandoned.store(true, std::memory_order_relaxed);
}

bool WebEngine::waitsAbandoned()
{
    return s_waitsAbandoned.load(std::memory_order_relaxed);
}

bool WebEngine::waitFor(const std::function<bool()>& done, double seconds)
{
    if (!_context) {
        return done();
    }
    CurrentContextGuard keep;
    bool timedOut = false;
    const guint timer = g_timeout_add(
        static_cast<guint>(seconds * 1000),
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &timedOut);
    while (!done() && !timedOut && !waitsAbandoned()) {
        g_main_context_iteration(nullptr, TRUE);
    }
    if (!timedOut) {
        g_source_remove(timer);
    }
    return done();
}

} // namespace web
} // namespace host
