// The game executable: the launcher that takes the place of the phone's
// application delegate. In order: the game's folders; with the sandbox,
// the stop guard (the process started makes the game's places and the URL
// opener's helper, DesktopOpener, and runs the game in its read-only view
// of the machine: StopGuard, GameView); the helper that starts the virtual
// display (WebPages) outside the sandbox; the private temporary folder and
// the screenshot file (the guard's), the spawner of WebKit's sandboxed
// processes (WebProcessSpawner) and the sandbox that confines file writes to
// the game's folders and refuses metadata changes (ProcessSandbox). Then the
// game moves to a thread of its own, with the deep stack its scripts'
// recursion needs (GameThread), where it plays: the GL context attributes
// the game asks for; the platform view made with those formats (a window,
// or an off-screen surface); the GL view wrapping it, given to the
// director; then Application::run, which sets the search paths, schedules
// the game's update, runs Main.lua, starts the SDK (SdkStartup) and then
// runs the frame clock until the game ends: the game's first update finds
// the SDK running. The SDK's view tree leaves the game before the director
// goes. The teardown that follows has one deadline, whatever ended the game
// (the last frame, a signal, the window, the script's exit, os.exit or a
// thread exit the script called), whose timer waits from the game's start
// and holds until the process is gone (TeardownDeadline): the script has
// 2 s of its own time in it, the teardown as a whole 10 s, and each of its
// steps is named for the line that says what held it.
//
// See GameOptions.cpp (game --help) for the command line and the settings
// file. Exit status: 0 when the game ran (and the screenshot, when asked
// for, was written), 1 when the resource root, the settings, the view,
// Main.lua (missing or unreadable) or the screenshot failed, when the
// teardown ran past its time or an error nothing handled stopped the game
// (one line says which), 2 for a bad command line; a script's os.exit
// answers its own. SIGINT and SIGTERM
// end the game at the next tick of the frame clock, like its last frame; a
// busy script is interrupted, and a second signal, a stop not honoured in
// time or a teardown past its time ends the process by the signal
// (StopSignals, TeardownDeadline), also when a script keeps the game's own
// process from seeing signals (StopGuard, which ends as the game does).

#include "app/GameOptions.h"
#include "app/GameThread.h"
#include "app/confinement/PrivateTemporaryFolder.h"
#include "app/confinement/ProcessSandbox.h"
#include "app/Screenshot.h"
#include "app/SdkStartup.h"
#include "app/confinement/StopGuard.h"
#include "app/StopSignals.h"
#include "app/TeardownDeadline.h"
#include "app/TapScript.h"
#include "app/WebPages.h"
#include "engine/core/Configuration.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListenerCustom.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/linux/DesktopOpener.h"
#include "engine/platform/linux/E2DDirectorCaller.h"
#include "engine/platform/linux/E2DEAGLView.h"
#include "engine/platform/linux/E2DHeadlessView.h"
#include "engine/platform/linux/E2DSDLView.h"
#include "engine/platform/linux/FileUtilsLinux.h"
#include "engine/platform/linux/GLViewImpl.h"
#include "engine/scene/Director.h"
#include "engine/widgets/Widget.h"
#include "game/Application/FileCipherSettings.h"
#include "game/Application/geApplication.h"
#include "game/LuaBase/ScriptExit.h"
#include "host/runtime/Bundle.h"
#include "host/runtime/Paths.h"
#include "host/video/MoviePicturePreparation.h"
#include "host/webengine/VirtualDisplay.h"
#include "host/webengine/WebProcessSpawner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cxxabi.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kViewName = "game";

// The teardown's steps, as its deadline's line names the one that held it.
constexpr const char* kDirectorsEnd = "the director's end";
constexpr const char* kSdksEnd = "the SDK's end";
constexpr const char* kWebPagesEnd = "the web pages' end";
constexpr const char* kScriptsClose = "the scripts' close";
constexpr const char* kTemporaryFolderRemoval = "the private temporary folder's removal";
constexpr const char* kExitHandlers = "the process's exit handlers";

// What the game ends with when the script ended the game's thread in its
// teardown: what was left of the teardown cannot go on.
constexpr char kThreadExitInTeardown[] =
    "game: the script ended the game's thread (a thread exit) in the teardown; the game ends\n";

// The game's teardown starts, whatever ended it (its last frame, a signal,
// the window, the script's own exit or os.exit): its deadline runs from
// here, the script hears nothing more but the onExit of the nodes leaving
// the stage, and a stop signal is honoured. Once; later calls change
// nothing.
void startTeardown()
{
    if (!teardown_deadline::armed()) {
        teardown_deadline::arm();
        // The director's end comes first, whether the director ends itself
        // (the script's exit) or the frame clock's end ends it.
        teardown_deadline::enterStep(kDirectorsEnd);
    }
    geApplication::beginTeardown();
    stop_signals::beginTeardown();
}

// Ends the director, with it the view and the frame clock; the SDK's view
// tree and the web pages' pumping stop first, as both must before it goes.
void endDirector()
{
    teardown_deadline::enterStep(kSdksEnd);
    stopSdkServices();
    teardown_deadline::enterStep(kWebPagesEnd);
    stopWebPages();
    teardown_deadline::enterStep(kDirectorsEnd);
    e2d::Director::destroyInstance();
}

// Ends the game after its last tick of the frame clock: the frame limit
// (ticks are counted whether the director draws or not: a script may stop
// the animation), a signal, or the window closing. The last tick's frame,
// read after it is drawn and before it is presented, is the screenshot; when
// the tick drew nothing, the surface as the last drawn frame left it. The
// director then ends at once, within the tick, rather than a refresh later.
// The view is the director's at the time (a script may replace it): both
// calls come while the director lives.
class FrameWatch {
public:
    // The screenshot goes through `screenshotFd` when it is open.
    FrameWatch(const GameOptions& options, int screenshotFd) : _options(options), _screenshotFd(screenshotFd) {}

    // After each frame is drawn, before it is presented.
    void onFrameDrawn()
    {
        if (!_finished && isLastTick()) {
            finish();
        }
    }

    // After each tick, drawn or not.
    void onTickDone()
    {
        if (!_finished && isLastTick()) {
            finish();
        }
        if (_finished) {
            // The last frame or a signal: the teardown is the stop's
            // (bounded, nothing reaches the script but its onExit).
            startTeardown();
            if (stop_signals::stopRequested()) {
                std::fprintf(stderr,
                             "game: stopped by a signal: the script hears nothing more but the teardown's onExit\n");
            }
            endDirector();
        }
    }

    bool succeeded() const { return _options.screenshot.empty() || _screenshotWritten; }

private:
    static e2d::GLViewImpl* currentView()
    {
        return dynamic_cast<e2d::GLViewImpl*>(e2d::Director::getInstance()->getOpenGLView());
    }

    bool isLastTick() const
    {
        const unsigned long long ticks = e2d::E2DDirectorCaller::sharedDirectorCaller()->getTickCount();
        e2d::GLViewImpl* view = currentView();
        return (_options.frames > 0 && ticks >= static_cast<unsigned long long>(_options.frames)) ||
               stop_signals::stopRequested() || (view && view->windowShouldClose());
    }

    void finish()
    {
        _finished = true;
        e2d::GLViewImpl* view = currentView();
        if (_options.screenshot.empty() || !view) {
            return;
        }
        e2d::E2DEAGLView* platformView = view->getPlatformView();
        const e2d::Size size = platformView->getSurfaceSize();
        // As a screen shows the frame: the colours, opaque.
        std::vector<uint8_t> pixels = platformView->readPixels();
        for (size_t alpha = 3; alpha < pixels.size(); alpha += 4) {
            pixels[alpha] = 0xFF;
        }
        _screenshotWritten =
            writeScreenshot(_options.screenshot, pixels, static_cast<int>(size.width), static_cast<int>(size.height),
                            _screenshotFd);
    }

    const GameOptions& _options;
    int _screenshotFd;
    bool _finished = false;
    bool _screenshotWritten = false;
};

// Whether the game's confinement keeps it from the abstract sockets made
// outside it: where its view shares the machine's network (in a network
// namespace of its own, none is there; its displays are then reached
// through their socket files: GameView.h, WebPages.h). Without the view,
// where it reaches no X display, whose client library gives up on a
// display whose abstract socket is refused rather than trying its socket
// file (the user's display, or the virtual one, whose server starts
// outside the confinement).
bool scopeAbstractSockets()
{
    if (stop_guard::gameInView()) {
        return !stop_guard::gameHasOwnNetwork();
    }
    return !host::web::reachesXDisplay();
}

// The resource root and the game's folders, before anything reads a file.
// False when the root is no folder (it has said why).
bool setUpFolders(const GameOptions& options)
{
    if (!options.root.empty()) {
        // Absolute, so that found paths read back the same way.
        char* root = realpath(options.root.c_str(), nullptr);
        if (!root) {
            std::fprintf(stderr, "game: the resource root %s: %s\n", options.root.c_str(), std::strerror(errno));
            return false;
        }
        struct stat info;
        const bool folder = stat(root, &info) == 0 && S_ISDIR(info.st_mode);
        if (!folder) {
            std::fprintf(stderr, "game: the resource root %s is not a folder\n", root);
            std::free(root);
            return false;
        }
        e2d::FileUtilsLinux::setDefaultBundleRoot(root);
        std::free(root);
    }
    e2d::FileUtils* files = e2d::FileUtils::getInstance();
    if (!options.data.empty()) {
        files->setWritablePath(absolutePath(options.data));
    }
    if (!options.caches.empty()) {
        host::paths::setCachesDirectory(absolutePath(options.caches));
    }
    return true;
}

// The cipher settings from the writable folder. False when the settings
// file cannot be used (it has said why, without its values).
bool loadCipherSettings()
{
    const std::string writable = e2d::FileUtils::getInstance()->getWritablePath();
    if (writable.empty()) {
        return true; // no writable folder, no settings: the built-in values
    }
    const std::string settings = writable + kCipherSettingsFile;
    if (!geFileCipher::loadFromFile(settings)) {
        std::fprintf(stderr, "game: the cipher settings in %s cannot be used (see game --help)\n", settings.c_str());
        return false;
    }
    return true;
}

// The platform view the game draws into, made with the formats that the
// application's GL context attributes convert to, multisampled when asked
// (the samples used are printed); null when it cannot be made (it has
// logged why).
e2d::E2DEAGLView* createPlatformView(const GameOptions& options)
{
    const e2d::Rect frame(0, 0, static_cast<float>(options.width), static_cast<float>(options.height));
    const bool multiSampling = options.samples > 0;
    e2d::E2DEAGLView* view = nullptr;
    if (options.headless) {
        view = e2d::E2DHeadlessView::create(frame, e2d::GLViewImpl::pixelFormat, e2d::GLViewImpl::depthFormat, false,
                                            nullptr, multiSampling, options.samples);
    } else {
        view = e2d::E2DSDLView::create(kViewName, frame, e2d::GLViewImpl::pixelFormat, e2d::GLViewImpl::depthFormat,
                                       false, nullptr, multiSampling, options.samples);
    }
    if (view && multiSampling) {
        std::printf("game: %u samples per pixel asked for, %u used\n", options.samples, view->getSamplesToUse());
    }
    return view;
}

// Engine and game code report failures by their results; an exception
// that still escapes `game` (out of memory in a standard container, say)
// ends the game with a message rather than an abort: the status 1. A thread
// exit (pthread_exit, whose unwinding must never be stopped) is no error:
// it goes on (runGame takes it on the game's thread).
int guarded(const std::function<int()>& game)
{
    try {
        return game();
    } catch (const abi::__forced_unwind&) {
        throw;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "game: stopped by an unexpected error: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "game: stopped by an unexpected error\n");
    }
    return 1;
}

// An error that nothing can handle (an exception leaving a destructor, a
// Lua error raised where it cannot unwind) ends the game with one line and
// the status 1 (or by the stop signal, as the teardown's deadline does), not
// with an abort.
[[noreturn]] void endOnUnhandledError()
{
    const char* what = "an error that nothing could handle";
    if (const std::exception_ptr error = std::current_exception()) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
    }
    char line[512];
    std::snprintf(line, sizeof line, "game: stopped by an unexpected error: %s\n", what);
    teardown_deadline::endTheProcess(line);
}

int playGame(const GameOptions& options, int screenshotFd);
int endAfterThreadExit(const GameOptions& options);

int runGame(int argc, char** argv)
{
    GameOptions options;
    std::string error;
    if (!parseGameOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "game: %s\n%s", error.c_str(), gameUsage());
        return 2;
    }
    if (options.help) {
        std::fputs(gameHelp(), stdout);
        // The name this game's default folders have.
        const std::string root = options.root.empty() ? e2d::FileUtilsLinux::getDefaultBundleRoot() : options.root;
        std::printf("\nFor the resource root %s, GAME is %s.\n", root.c_str(),
                    e2d::FileUtilsLinux::applicationNameFor(root).c_str());
        return 0;
    }
    if (!setUpFolders(options)) {
        return 1;
    }
    // The schemes the game declares open beside http and https, as the
    // game's own check (host::urls) has them.
    e2d::desktop_opener::allowSchemes(host::bundle::info().urlSchemes);
    if (options.sandbox) {
        // The process the user signals stays outside the game, and puts it
        // in its view of the machine: from here on this is the game under
        // the guard (or, when it cannot start, without).
        stop_guard::start(argv, options);
        if (stop_guard::gameInView() || stop_guard::guardProcess() != 0) {
            // Started by the guard, which hands the game every place of its
            // own that it accepted: one left out it refused (and said so).
            auto* files = static_cast<e2d::FileUtilsLinux*>(e2d::FileUtils::getInstance());
            if (options.data.empty()) {
                files->goWithoutWritableFolder();
            }
            if (options.caches.empty()) {
                host::paths::goWithoutCachesDirectory();
            }
        }
    } else if (options.refusalFd >= 0) {
        // Unconfined there is no guard to refuse the game: the launcher's
        // channel is none of the game's.
        close(options.refusalFd);
    }
    if (!loadCipherSettings()) {
        return 1;
    }
    if (options.sandbox) {
        // URLs open outside the sandbox, as the phone hands them to another
        // app: the opener's helper (the guard's, else forked now, before the
        // game starts threads and before signal handlers, the sandbox, GL or
        // a window exist) keeps the shared temporary folder for the browser.
        if (!e2d::desktop_opener::hasHelper()) {
            e2d::desktop_opener::start();
        }
        prepareWebPages();
    }
    stop_signals::install([](int) {
        geApplication::interruptScripts();
        abandonWebWaits();
    });

    std::unique_ptr<PrivateTemporaryFolder> temporary;
    int screenshotFd = -1;
    if (options.sandbox) {
        // The screenshot is written through a descriptor opened before: the
        // sandbox allows nothing in its folder. The guard makes both.
        std::string temporaryPath = stop_guard::temporaryFolder();
        screenshotFd = stop_guard::screenshotFile();
        if (!stop_guard::madePlaces()) {
            temporary = std::make_unique<PrivateTemporaryFolder>();
            temporaryPath = temporary->path();
            if (!options.screenshot.empty()) {
                screenshotFd = openScreenshotFile(options.screenshot);
            }
        }
        prepareLibraryCaches(!stop_guard::madePlaces());
        const std::vector<std::string> writable = sandboxWritablePaths(temporaryPath);
        // WebKit's sandbox (bwrap) cannot be made inside the confinement:
        // its processes start outside, through a spawner forked now. Outside
        // a process-id namespace of its own the filter also keeps the game
        // from other processes.
        const std::vector<sock_filter> metadataProgram = metadataFilter(!stop_guard::gameInView());
        host::web::process_spawner::start(writable, metadataProgram);
        confineFileWrites(writable, scopeAbstractSockets());
        refuseMetadataChanges(metadataProgram);
        dropCapabilities();
    }

    // Room for the scripts' deep recursion, and a clear end past it: the
    // game plays on a thread of its own, which inherits the confinement and
    // ends the process.
    return game_thread::run([&options, screenshotFd, &temporary] {
        // The private temporary folder goes before the process ends; then
        // the exit's handlers, still within the teardown's deadline.
        const auto finish = [&temporary](int status) {
            teardown_deadline::enterStep(kTemporaryFolderRemoval);
            temporary.reset();
            teardown_deadline::enterStep(kExitHandlers);
            return status;
        };
        try {
            return finish(guarded([&options, screenshotFd] { return playGame(options, screenshotFd); }));
        } catch (const abi::__forced_unwind&) {
            // The script ended the game's thread (pthread_exit): its
            // unwinding ends here, and this thread plays the rest of the game
            // (its teardown, under the deadline) and ends the process, never
            // leaving this handler (leaving would stop the unwinding, which
            // aborts).
            try {
                std::exit(finish(endAfterThreadExit(options)));
            } catch (const abi::__forced_unwind&) {
                teardown_deadline::endTheProcess(kThreadExitInTeardown);
            } catch (...) {
                endOnUnhandledError();
            }
        }
    });
}

// After a thread exit the script called has unwound the game out of
// playGame (on the game's thread, whose GL context and objects are still
// there): the game ends as after the script's own exit, its teardown under
// the deadline; answers the exit status as playGame would. A thread exit in
// the teardown itself ends the process at once with its line: what was left
// of the teardown cannot go on.
int endAfterThreadExit(const GameOptions& options)
{
    if (teardown_deadline::armed()) {
        teardown_deadline::endTheProcess(kThreadExitInTeardown);
    }
    std::fprintf(stderr, "game: the script ended the game's thread (a thread exit); the game ends as after its own exit\n");
    startTeardown();
    // What playGame gave the frame clock went with its frame.
    e2d::E2DDirectorCaller::setTickObserver(nullptr);
    e2d::E2DDirectorCaller::setFrameGate(nullptr);
    endDirector();
    teardown_deadline::enterStep(kScriptsClose);
    geApplication::getInstance()->shutdown();
    return options.screenshot.empty() ? 0 : 1;
}

// Plays the game once it is set up and confined (on its thread): answers the
// exit status.
int playGame(const GameOptions& options, int screenshotFd)
{
    // The teardown's timer waits from the start, before anything a script
    // does could keep its thread from being made; every end of the game
    // starts the teardown: the director's end (the script's exit, the last
    // scene popped, the window closed), os.exit, the last frame, a signal.
    teardown_deadline::start();
    e2d::Director::setEndObserver(startTeardown);
    ScriptExit::setObserver([] {
        startTeardown();
        // The driver's code for movie pictures may still be compiling on a
        // thread of its own: the exit's handlers take away what it compiles
        // with (the compiler's objects made as it first compiled among
        // them), so it ends first (a fraction of a second at most).
        host::video::MoviePicturePreparation::finish();
        // The exit's handlers close the state, the script's finalizers run.
        teardown_deadline::enterStep(kExitHandlers);
    });

    // The surface the game asks for: RGBA8 with 24-bit depth and 8-bit stencil.
    geApplication* app = geApplication::getInstance();
    app->initGLContextAttrs();
    e2d::GLViewImpl::convertAttrs();

    e2d::E2DEAGLView* platformView = createPlatformView(options);
    if (!platformView) {
        std::fprintf(stderr, "game: cannot open the %s\n", options.headless ? "headless surface" : "window");
        return 1;
    }
    e2d::GLViewImpl* view = e2d::GLViewImpl::createWithEAGLView(platformView);
    view->setViewName(kViewName);
    e2d::Director* director = e2d::Director::getInstance();
    director->setOpenGLView(view);
    if (options.stats) {
        director->setDisplayStats(true);
    }
    if (options.focusNavigation) {
        e2d::Configuration::getInstance()->setValue(e2d::ui::Widget::kFocusNavigationKey, e2d::Value(true));
    }
    startWebPages();

    FrameWatch watch(options, screenshotFd);
    TapScript taps(options.taps);
    director->getEventDispatcher()->addCustomEventListener(e2d::Director::EVENT_AFTER_DRAW,
                                                           [&watch](e2d::EventCustom*) { watch.onFrameDrawn(); });
    e2d::E2DDirectorCaller::setTickObserver([&watch, &taps] {
        if (!stop_signals::stopRequested()) { // no tap reaches a stopping game
            taps.onTickDone(e2d::E2DDirectorCaller::sharedDirectorCaller()->getTickCount());
        }
        watch.onTickDone();
    });
    // A stop signal that came between frames lets no frame run after it.
    e2d::E2DDirectorCaller::setFrameGate([] { return !stop_signals::stopRequested(); });
    // Main.lua runs inside run(); the SDK starts once it has, before the
    // first frame, so the game's first update finds the SDK running.
    // The view's network (pasta sets it up while the game starts) is there
    // before any script can use it.
    stop_guard::awaitNetwork();
    app->run([&options] { startSdkServices(options); });
    // Whatever ended the frame clock (or none ran): the final close is
    // bounded too.
    startTeardown();
    e2d::E2DDirectorCaller::setTickObserver(nullptr);
    e2d::E2DDirectorCaller::setFrameGate(nullptr);
    const bool started = app->hasMainScript();
    if (!started) {
        // The frame clock never started: the director goes here.
        endDirector();
        std::fprintf(stderr, "game: no readable Main.lua to start the game (see above)\n");
    }
    // The director has gone; the scripts go before the process ends.
    teardown_deadline::enterStep(kScriptsClose);
    app->shutdown();
    return started && watch.succeeded() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::set_terminate(endOnUnhandledError);
    return guarded([argc, argv] { return runGame(argc, argv); });
}
