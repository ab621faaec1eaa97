// The console's fifteen built-in commands and their helpers. Replies go to
// the connection descriptor the handler gets; work on engine state is posted
// to the director's scheduler and replies from there (see Console.h).

#include "engine/core/Base64.h"
#include "engine/core/Configuration.h"
#include "engine/core/Console.h"
#include "engine/core/Log.h"
#include "engine/core/Scheduler.h"
#include "engine/core/Utils.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLView.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Director.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <sstream>

namespace e2d {

namespace {

// The help column: names are padded with TABs to three 8-column stops.
constexpr int kHelpTabStops = 3;
constexpr int kTabWidth = 8;

// Upload: the longest file name read, and the bytes that may not appear in
// one (besides NUL, which would cut the name short).
constexpr size_t kMaxUploadNameLength = 511;
// isForbiddenNameByte checks each name byte against this list. Together with the later refusal of
// "." and "..", keeping the path separators out leaves an uploaded file directly inside the
// writable folder.
constexpr char kForbiddenNameBytes[] = ":/\\?%*<>\"|\r\n\t";
// Base64 turns four characters into up to three bytes, so the upload data is read and decoded one
// four-character group at a time.
constexpr size_t kBase64GroupSize = 4;

// A swipe posts one move per unit of its longer side; longer ones than this
// are refused (no view is this large, and each move is a posted function).
constexpr float kMaxSwipeMoves = 65536.0f;

constexpr const char* kDirectorDirectives =
    "available director directives:\n"
    "\tpause, pause all scheduled timers, the draw rate will be 4 FPS to reduce CPU consumption\n"
    "\tend, exit this app.\n"
    "\tresume, resume all scheduled timers\n"
    "\tstop, Stops the animation. Nothing will be drawn.\n"
    "\tstart, Restart the animation again, Call this function only if [director stop] was called earlier\n";

constexpr const char* kTouchDirectives =
    "available touch directives:\n"
    "\ttap x y: simulate touch tap at (x,y)\n"
    "\tswipe x1 y1 x2 y2: simulate touch swipe from (x1,y1) to (x2,y2).\n";

constexpr const char* kFlushOrNothing = "Unsupported argument: '%s'. Supported arguments: 'flush' or nothing";

// Runs `work` on the main thread at the end of the director's next
// scheduler update.
void postToMainThread(std::function<void()> work)
{
    // Posting is what lets a handler on a connection thread change engine state: the work runs
    // later on the main thread, not on the caller's.
    Director::getInstance()->getScheduler()->postToMainThread(std::move(work));
}

// Whether the director has a GL view; replies "<command>: no GL view." when not.
bool haveGLView(int fd, const char* command)
{
    // Only the view's presence at this moment is checked; posted work that needs the view looks it
    // up again when it runs.
    if (Director::getInstance()->getOpenGLView()) {
        return true;
    }
    Console::sendFormatted(fd, "%s: no GL view.\n", command);
    return false;
}

enum class TouchPhase { BEGAN, MOVED, ENDED };

// Posts one simulated touch to the GL view's touch handlers; `x`, `y` in
// view pixels, origin top left.
void postTouch(TouchPhase phase, int id, float x, float y)
{
    // The view is fetched again when the work runs, because it may be gone by then even though the
    // caller checked it; a dropped touch is only logged.
    postToMainThread([phase, id, x, y] {
        GLView* view = Director::getInstance()->getOpenGLView();
        if (!view) {
            log("Console: simulated touch dropped, no GL view");
            return;
        }
        // The view's handlers take parallel arrays of ids and coordinates, so a single touch is a
        // one-element set.
        intptr_t ids[1] = {id};
        float xs[1] = {x};
        float ys[1] = {y};
        switch (phase) {
        case TouchPhase::BEGAN:
            view->handleTouchesBegin(1, ids, xs, ys);
            break;
        case TouchPhase::MOVED:
            view->handleTouchesMove(1, ids, xs, ys);
            break;
        case TouchPhase::ENDED:
            view->handleTouchesEnd(1, ids, xs, ys);
            break;
        }
    });
}

// `from` moved `step` toward `to` (not past it).
float stepToward(float from, float to, float step)
{
    // Clamping at `to` makes the last step land on the end point instead of overshooting it: from
    // 3 toward 4 with step 2 answers 4.
    return from < to ? std::min(from + step, to) : std::max(from - step, to);
}

// Posts the moves of a swipe from (x1, y1) to (x2, y2): the longer side
// advances one unit per move and the shorter one its remaining distance
// shared over the remaining moves, so the moves run along the line.
void postSwipeMoves(int id, float x1, float y1, float x2, float y2)
{
    float x = x1;
    float y = y1;
    float dx = std::fabs(x1 - x2);
    float dy = std::fabs(y1 - y2);
    // Example, (0,0) to (4,2): dx 4 beats dy 2, and the loop posts (1,0.5), (2,1) and (3,1.5),
    // then stops with dx at 1. The caller's ENDED touch at (4,2) covers the last unit. When both
    // sides are one unit or less, no moves are posted.
    if (dx > dy) {
        while (dx > 1) {
            x = stepToward(x, x2, 1.0f);
            // Dividing the short side's remaining distance by the long side's remaining move count
            // spreads it evenly, so each move stays on the line toward the end point.
            y = stepToward(y, y2, std::fabs(y - y2) / dx);
            postTouch(TouchPhase::MOVED, id, x, y);
            dx -= 1;
        }
    } else {
        while (dy > 1) {
            x = stepToward(x, x2, std::fabs(x - x2) / dy);
            y = stepToward(y, y2, 1.0f);
            postTouch(TouchPhase::MOVED, id, x, y);
            dy -= 1;
        }
    }
}

bool isForbiddenNameByte(char c)
{
    // The length leaves out the literal's terminating NUL, and NUL is refused by its own test.
    return c == '\0' || std::memchr(kForbiddenNameBytes, c, sizeof(kForbiddenNameBytes) - 1) != nullptr;
}

} // namespace

void Console::addBuiltinCommands()
{
    using Handler = void (Console::*)(int, const std::string&);
    struct Entry {
        const char* name;
        const char* help;
        Handler handler;
    };
    // The map sorts commands by name, so this order does not affect the help output. "upload" has
    // no handler here because it takes no argument text: it reads the rest of its command from the
    // descriptor.
    static const Entry kCommands[] = {
        {"allocator", "Display allocator diagnostics for all allocators", &Console::commandAllocator},
        {"config", "Print the Configuration object", &Console::commandConfig},
        {"debugmsg", "Whether or not to forward the debug messages on the console. Args: [on | off]",
         &Console::commandDebugMsg},
        {"exit", "Close connection to the console", &Console::commandExit},
        {"fileutils", "Flush or print the FileUtils info. Args: [flush | ] ", &Console::commandFileUtils},
        {"fps", "Turn on / off the FPS. Args: [on | off] ", &Console::commandFps},
        {"help", "Print this message", &Console::commandHelp},
        {"projection", "Change or print the current projection. Args: [2d | 3d]", &Console::commandProjection},
        {"resolution", "Change or print the window resolution. Args: [width height resolution_policy | ]",
         &Console::commandResolution},
        {"scenegraph", "Print the scene graph", &Console::commandSceneGraph},
        {"texture", "Flush or print the TextureCache info. Args: [flush | ] ", &Console::commandTextures},
        {"director", "director commands, type -h or [director help] to list supported directives",
         &Console::commandDirector},
        {"touch", "simulate touch event via console, type -h or [touch help] to list supported directives",
         &Console::commandTouch},
        {"upload", "upload file. Args: [filename base64_encoded_data]", nullptr},
        {"version", "print version string ", &Console::commandVersion},
    };
    for (const Entry& entry : kCommands) {
        Command command{entry.name, entry.help, nullptr};
        if (entry.handler) {
            Handler handler = entry.handler;
            // The lambda captures `this` along with the member pointer, so these callbacks are
            // only valid while the console exists.
            command.callback = [this, handler](int fd, const std::string& args) { (this->*handler)(fd, args); };
        } else {
            command.callback = [this](int fd, const std::string&) { commandUpload(fd); };
        }
        addCommand(command);
    }
}

// --- helpers ----------------------------------------------------------------------

int Console::printSceneGraph(int fd, Node* node, int level)
{
    if (!node) {
        return 0;
    }
    // For level 2 and description "Node" this sends "-- Node\n". The root at level 0 gets a single
    // leading space.
    sendText(fd, std::string(static_cast<size_t>(level), '-') + " " + node->getDescription() + "\n");
    int total = 1;
    // Depth-first: a node's whole subtree is sent before its next sibling, and the total counts
    // the node and every node below it.
    for (Node* child : node->getChildren()) {
        total += printSceneGraph(fd, child, level + 1);
    }
    return total;
}

std::vector<std::string> Console::splitArguments(const std::string& args)
{
    std::vector<std::string> words;
    std::istringstream stream(args);
    std::string word;
    // getline yields an empty word between repeated spaces ("tap  1 2" gives "tap", "", "1", "2"),
    // and those are dropped. Only the space separates words, so a TAB stays inside a word.
    while (std::getline(stream, word, ' ')) {
        if (!word.empty()) {
            words.push_back(word);
        }
    }
    return words;
}

bool Console::isFloat(const std::string& word)
{
    // The stream reads plain decimal forms only and fails on overflow, so
    // "inf", "nan" and 1e99 are not numbers here.
    std::istringstream stream(word);
    // The classic locale makes '.' the decimal point whatever the global locale is.
    stream.imbue(std::locale::classic());
    float value = 0;
    // noskipws makes a leading blank fail the read instead of being skipped.
    stream >> std::noskipws >> value;
    // eof shows that the whole word was consumed: "1.5x" reads 1.5 but leaves "x" behind, so it is
    // refused.
    return !word.empty() && stream.eof() && !stream.fail();
}

ssize_t Console::readBytes(int fd, char* buffer, size_t maxlen, bool* complete)
{
    *complete = false;
    size_t count = 0;
    while (count < maxlen) {
        char c;
        // One byte per recv takes nothing past the newline from the socket, so whatever follows
        // stays there for the next read.
        const ssize_t received = ::recv(fd, &c, 1, 0);
        if (received < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (received == 0) {
            // A peer that closed ends the read early with the bytes that arrived, and `*complete`
            // stays false.
            return static_cast<ssize_t>(count); // closed
        }
        buffer[count++] = c;
        if (c == '\n') {
            return static_cast<ssize_t>(count);
        }
    }
    *complete = true;
    // `*complete` is true only when the limit is reached without a newline or a close. A newline
    // in the last slot returns early with it false.
    return static_cast<ssize_t>(count);
}

int Console::nextTouchId()
{
    // The mask keeps the id a non-negative int, and the id is stored as the current touch before
    // it is returned.
    _touchId = static_cast<int>(_touchIdRandom() & 0x7fffffff);
    return _touchId;
}

// --- the commands -------------------------------------------------------------------

void Console::commandAllocator(int fd, const std::string&)
{
    // The reply is the same whatever the arguments are.
    sendFormatted(fd, "allocator diagnostics not available. E2D_ENABLE_ALLOCATOR_DIAGNOSTICS must be set to 1 in "
                      "geConfig");
}

void Console::commandConfig(int fd, const std::string&)
{
    // Only the descriptor is captured, and the dump and prompt are sent from the main thread after
    // the next scheduler update. The connection has to still be open by then.
    postToMainThread([fd] {
        sendText(fd, Configuration::getInstance()->getInfo());
        sendText(fd, kPrompt);
    });
}

void Console::commandDebugMsg(int fd, const std::string& args)
{
    // Only the exact words "on" and "off" change the setting. Anything else, including no
    // argument, reports the current state and changes nothing.
    if (args == "on" || args == "off") {
        setForwardDebugMessages(args == "on");
    } else {
        sendFormatted(fd, "Debug message is: %s\n", isForwardingDebugMessages() ? "on" : "off");
    }
}

void Console::commandDirector(int fd, const std::string& args)
{
    // A directive not listed here, including an empty one, is ignored and gets no reply.
    if (args == "help" || args == "-h") {
        sendText(fd, kDirectorDirectives);
    } else if (args == "pause") {
        postToMainThread([] { Director::getInstance()->pause(); });
    } else if (args == "stop") {
        postToMainThread([] { Director::getInstance()->stopAnimation(); });
    } else if (args == "resume") {
        // At once: a paused director runs no posted work.
        Director::getInstance()->resume();
    } else if (args == "start") {
        // At once: a stopped director runs no posted work.
        Director::getInstance()->startAnimation();
    } else if (args == "end") {
        Director::getInstance()->end();
    }
}

void Console::commandExit(int fd, const std::string&)
{
    // FD_CLR is only defined for descriptors from 0 to FD_SETSIZE-1, hence the range test. The
    // descriptor is still dropped from the list and closed either way.
    if (fd >= 0 && fd < FD_SETSIZE) {
        FD_CLR(fd, &_readSet);
    }
    // The erase-remove idiom drops every copy of `fd` from the list.
    _fds.erase(std::remove(_fds.begin(), _fds.end(), fd), _fds.end());
    ::close(fd);
}

void Console::commandFileUtils(int fd, const std::string& args)
{
    if (args == "flush") {
        postToMainThread([] { FileUtils::getInstance()->purgeCachedEntries(); });
    } else if (args.empty()) {
        // The dump is assembled whole on the main thread, then sent in one call followed by the
        // prompt.
        postToMainThread([fd] {
            FileUtils* fileUtils = FileUtils::getInstance();
            std::string text = "\nSearch Paths:\n";
            for (const std::string& path : fileUtils->getSearchPaths()) {
                text += path + "\n";
            }
            text += "\nResolution Order:\n";
            for (const std::string& directory : fileUtils->getSearchResolutionsOrder()) {
                text += directory + "\n";
            }
            text += "\nWriteble Path:\n" + fileUtils->getWritablePath() + "\n";
            text += "\nFull Path Cache:\n";
            for (const auto& [name, fullPath] : fileUtils->getFullPathCache()) {
                text += name + " -> " + fullPath + "\n";
            }
            sendText(fd, text);
            sendText(fd, kPrompt);
        });
    } else {
        sendFormatted(fd, kFlushOrNothing, args.c_str());
    }
}

void Console::commandFps(int fd, const std::string& args)
{
    if (args == "on" || args == "off") {
        const bool on = args == "on";
        postToMainThread([on] { Director::getInstance()->setDisplayStats(on); });
    } else {
        // The state is read at once on the calling thread; only a change is posted.
        sendFormatted(fd, "FPS is: %s\n", Director::getInstance()->isDisplayStats() ? "on" : "off");
    }
}

void Console::commandHelp(int fd, const std::string&)
{
    std::string text = "\nAvailable commands:\n";
    for (const auto& [name, command] : _commands) {
        text += "\t" + name;
        // Example: "help" (4 chars) gets 3 - 0 = 3 TABs and "resolution" (10) gets 3 - 1 = 2. A
        // name of 24 or more characters gets none, so its help text follows it directly.
        const int tabs = kHelpTabStops - static_cast<int>(name.size()) / kTabWidth;
        if (tabs > 0) {
            text.append(static_cast<size_t>(tabs), '\t');
        }
        text += command.help + "\n";
    }
    sendText(fd, text);
}

void Console::commandProjection(int fd, const std::string& args)
{
    if (args == "2d" || args == "3d") {
        const Director::Projection projection = args == "2d" ? Director::PROJECTION_2D : Director::PROJECTION_3D;
        postToMainThread([projection] { Director::getInstance()->setProjection(projection); });
    } else if (!args.empty()) {
        sendFormatted(fd, "Unsupported argument: '%s'. Supported arguments: '2d' or '3d'\n", args.c_str());
    } else {
        // "unknown" stays only for a projection outside the three cases.
        const char* name = "unknown";
        switch (Director::getInstance()->getProjection()) {
        case Director::PROJECTION_2D:
            name = "2d";
            break;
        case Director::PROJECTION_3D:
            name = "3d";
            break;
        case Director::PROJECTION_CUSTOM:
            name = "custom";
            break;
        }
        sendFormatted(fd, "Current projection: %s\n", name);
    }
}

void Console::commandResolution(int fd, const std::string& args)
{
    if (!haveGLView(fd, "resolution")) {
        return;
    }
    if (args.empty()) {
        Director* director = Director::getInstance();
        GLView* view = director->getOpenGLView();
        const Size points = director->getWinSize();
        const Size pixels = director->getWinSizeInPixels();
        const Size design = view->getDesignResolutionSize();
        const Rect visible = view->getVisibleRect();
        sendFormatted(fd,
                      "Window Size:\n\t%d x %d (points)\n\t%d x %d (pixels)\n\t%d x %d (design resolution)\n"
                      "Resolution Policy: %d\nVisible Rect:\n\torigin: %d x %d\n\tsize: %d x %d\n",
                      static_cast<int>(points.width), static_cast<int>(points.height),
                      static_cast<int>(pixels.width), static_cast<int>(pixels.height),
                      static_cast<int>(design.width), static_cast<int>(design.height),
                      static_cast<int>(view->getResolutionPolicy()), static_cast<int>(visible.origin.x),
                      static_cast<int>(visible.origin.y), static_cast<int>(visible.size.width),
                      static_cast<int>(visible.size.height));
        return;
    }

    // Three integers: a positive width and height, and a policy from
    // EXACT_FIT (0) to FIXED_WIDTH (4).
    std::istringstream stream(args);
    // The extraction must not fail and only blanks may follow the three numbers. "800 600 4"
    // passes, "800 600" fails at the policy, and "800 600 2 7" leaves "7" behind, so eof is false.
    int width = 0, height = 0, policy = -1;
    stream >> width >> height >> policy;
    const bool read = !stream.fail() && (stream >> std::ws).eof();
    if (!read || width <= 0 || height <= 0 || policy < static_cast<int>(ResolutionPolicy::EXACT_FIT) ||
        policy > static_cast<int>(ResolutionPolicy::FIXED_WIDTH)) {
        sendFormatted(fd, "resolution: invalid arguments.\n");
        return;
    }
    // The checked values are captured by copy, and the view is fetched again when the work runs
    // because it may be gone by then.
    postToMainThread([width, height, policy] {
        if (GLView* view = Director::getInstance()->getOpenGLView()) {
            view->setDesignResolutionSize(static_cast<float>(width), static_cast<float>(height),
                                          static_cast<ResolutionPolicy>(policy));
        }
    });
}

void Console::commandSceneGraph(int fd, const std::string&)
{
    postToMainThread([fd] {
        sendText(fd, "\n");
        const int total = printSceneGraph(fd, Director::getInstance()->getRunningScene(), 0);
        sendFormatted(fd, "Total Nodes: %d\n", total);
        sendText(fd, kPrompt);
    });
}

void Console::commandTextures(int fd, const std::string& args)
{
    if (args == "flush") {
        postToMainThread([] {
            // A missing texture cache makes the flush a no-op, with no reply.
            if (TextureCache* cache = Director::getInstance()->getTextureCache()) {
                cache->removeAllTextures();
            }
        });
    } else if (args.empty()) {
        postToMainThread([fd] {
            TextureCache* cache = Director::getInstance()->getTextureCache();
            // Without a cache, a fixed line is sent in place of the dump, so the prompt still
            // follows.
            sendText(fd, cache ? cache->getCachedTextureInfo() : std::string("no texture cache\n"));
            sendText(fd, kPrompt);
        });
    } else {
        sendFormatted(fd, kFlushOrNothing, args.c_str());
    }
}

void Console::commandTouch(int fd, const std::string& args)
{
    if (args == "help" || args == "-h") {
        sendText(fd, kTouchDirectives);
        return;
    }
    const std::vector<std::string> words = splitArguments(args);
    // A first word other than "tap" or "swipe" is ignored and gets no reply.
    if (words.empty() || (words[0] != "tap" && words[0] != "swipe")) {
        return;
    }
    const bool tap = words[0] == "tap";
    // A tap needs exactly two numbers and a swipe needs four, as in "swipe 0 0 100 50", and each
    // one must pass isFloat.
    bool valid = words.size() == (tap ? 3u : 5u) &&
                 std::all_of(words.begin() + 1, words.end(), [](const std::string& w) { return isFloat(w); });
    std::vector<float> numbers;
    if (valid) {
        for (size_t i = 1; i < words.size(); ++i) {
            // Every word here has already passed isFloat, so the conversion sees only plain
            // decimal text.
            numbers.push_back(static_cast<float>(utils::atof(words[i].c_str())));
        }
    }
    if (valid && !tap) {
        // The longer side sets the number of posted moves, so capping it caps the posted
        // functions: (0,0) to (70000,0) is refused.
        valid = std::max(std::fabs(numbers[0] - numbers[2]), std::fabs(numbers[1] - numbers[3])) <= kMaxSwipeMoves;
    }
    if (!valid) {
        sendFormatted(fd, "touch: invalid arguments.\n");
        return;
    }
    // Arguments are checked before the view, so a malformed command gets its own reply even when
    // there is no view.
    if (!haveGLView(fd, "touch")) {
        return;
    }

    // One fresh id ties this gesture's begin, moves and end together.
    const int id = nextTouchId();
    // Coordinates go to the view as they were typed, in view pixels with the origin at the top
    // left, with no conversion.
    postTouch(TouchPhase::BEGAN, id, numbers[0], numbers[1]);
    if (tap) {
        postTouch(TouchPhase::ENDED, id, numbers[0], numbers[1]);
        return;
    }
    postSwipeMoves(id, numbers[0], numbers[1], numbers[2], numbers[3]);
    postTouch(TouchPhase::ENDED, id, numbers[2], numbers[3]);
}

void Console::commandUpload(int fd)
{
    // The name runs to the first space.
    std::string name;
    bool nameEnded = false;
    // At most 511 name bytes are read. Reaching that limit without a space leaves nameEnded false.
    while (name.size() < kMaxUploadNameLength) {
        char c;
        const ssize_t received = ::recv(fd, &c, 1, 0);
        if (received < 0 && errno == EINTR) {
            continue;
        }
        // Zero from recv means the peer closed. Any error other than EINTR also ends the name.
        if (received != 1) {
            break; // closed or failed
        }
        if (c == ' ') {
            nameEnded = true;
            break;
        }
        // A forbidden byte ends the upload at once, and the rest of the command stays unread in
        // the socket.
        if (isForbiddenNameByte(c)) {
            sendFormatted(fd, "upload: invalid file name!\n");
            return;
        }
        name.push_back(c);
    }
    // Only a plain name inside the writable folder.
    if (name.empty() || name == "." || name == "..") {
        sendFormatted(fd, "upload: invalid file name!\n");
        return;
    }
    // A name shorter than the limit that did not end in a space means the stream closed or failed,
    // so nothing is written. A name that reached the limit is kept as it is, and the data is read
    // from the next byte on.
    if (!nameEnded && name.size() < kMaxUploadNameLength) {
        e2d::log("Console: upload of \"%s\" cut short, nothing written", name.c_str());
        return;
    }

    // The data: base64 in groups of four, up to the first group cut short
    // (by the newline that ends the command, or by the end of the stream).
    std::string bytes;
    for (;;) {
        char group[kBase64GroupSize] = {'=', '=', '=', '='};
        bool complete = false;
        // A receive error abandons the whole upload, and none of the decoded data reaches the
        // disk.
        if (readBytes(fd, group, sizeof(group), &complete) < 0) {
            e2d::log("Console: upload of \"%s\" failed while receiving, nothing written", name.c_str());
            return;
        }
        // A group cut short, whether by the closing newline or a closed stream, ends the data and
        // its bytes are discarded. Example: eight characters and then the newline give two decoded
        // groups, and a third group holding only the newline ends the loop.
        if (!complete) {
            break;
        }
        unsigned char* decoded = nullptr;
        // Each group is decoded on its own, and a decode that yields no bytes adds nothing. The
        // buffer handed back is released with std::free on every pass.
        const int length = base64Decode(reinterpret_cast<const unsigned char*>(group), sizeof(group), &decoded);
        if (length > 0) {
            bytes.append(reinterpret_cast<const char*>(decoded), static_cast<size_t>(length));
        }
        std::free(decoded);
    }

    // Written whole or not at all: an existing file is replaced only once
    // every byte is on disk (the write touches nothing but the files).
    FileUtils* fileUtils = FileUtils::getInstance();
    // The target path is the writable folder joined with the checked name. Only a failure gets a
    // reply; a successful upload sends nothing back.
    if (!fileUtils || !fileUtils->writeBytesToFile(bytes.data(), bytes.size(), _writablePath + name)) {
        sendFormatted(fd, "can't create file!\n");
    }
}

void Console::commandVersion(int fd, const std::string&)
{
    // The reply is the engine's version text plus a newline, whatever the arguments are.
    sendFormatted(fd, "%s\n", engineVersionText());
}

} // namespace e2d
