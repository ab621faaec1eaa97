#include "host/webengine/WebProcessSpawner.h"

#include "engine/core/Log.h"
#include "host/runtime/ChildProcess.h"
#include "host/runtime/Paths.h"
#include "host/webengine/VirtualDisplay.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

extern char** environ;

namespace host {
namespace web {
namespace process_spawner {

namespace {

// Seconds the sandbox probe may take, and how often the spawner looks at
// it while it runs.
constexpr double kSandboxProbeSeconds = 5.0;
constexpr int kProbeMilliseconds = static_cast<int>(kSandboxProbeSeconds * 1000);
constexpr int kProbeTickMilliseconds = 50;
// Seconds the spawner may take to answer.
constexpr int kAnswerMilliseconds = 10000;
// How often the spawner looks after its processes while nothing comes.
constexpr int kTickMilliseconds = 1000;
// The process executable WebKit runs in its sandbox.
const char* const kWebKitProgram = "WebKitWebProcess";
// bwrap's words that keep the sandbox's processes from making a user
// namespace of their own, where they would hold every capability (bwrap
// makes one for the sandbox and leaves them in another below it, which
// may make none). bwrap takes them with the user namespace it makes
// itself, not run as root.
const char* const kNoUserNamespaces[] = {"--unshare-user", "--disable-userns"};
// The numbers after the program: its identifier and descriptors.
constexpr size_t kMaxProgramNumbers = 4;
constexpr size_t kMaxNumberDigits = 10;
// Most words in an options file.
constexpr size_t kMaxOptions = 4096;
// Highest descriptor number a launch may name.
constexpr int kMaxTarget = 255;

// Requests on a connection: a kind, then its content; each is answered
// with one number on the same connection.
enum Kind : uint32_t { kProbe = 1, kLaunch = 2 };
struct Header {
    uint32_t kind;
    uint32_t count;                   // descriptors that come with it
    int32_t targets[kMaxDescriptors]; // their numbers in the child
};
// What goes through the spawner's socket: one connection (a socket's end)
// and this word.
constexpr uint32_t kConnection = 0x636f6e6e;

// The game's end of the spawner's socket; -1 before start() (or when it
// has failed).
int s_door = -1;
// Whether the spawner was started.
bool s_started = false;

bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool isNumber(const std::string& text)
{
    return !text.empty() && text.size() <= kMaxNumberDigits &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An absolute path with no "." or ".." part, no empty part and no control character.
bool isPlainPath(const std::string& path)
{
    if (path.empty() || path[0] != '/' || path.size() >= PATH_MAX) {
        return false;
    }
    if (std::any_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
        return false;
    }
    size_t start = 1;
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string part = path.substr(start, end - start);
        if ((part.empty() && end != path.size()) || part == "." || part == "..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

// Whether NAME=value is one the engine sets for WebKit's processes.
bool isAllowedVariable(const std::string& name, const std::string& value, const Policy& policy)
{
    // The display the game itself was started with (a window's), as it was.
    const std::string entry = name + "=" + value;
    if (std::find(policy.startDisplay.begin(), policy.startDisplay.end(), entry) != policy.startDisplay.end()) {
        return true;
    }
    if (name == "DISPLAY") {
        // ":N" or ":N.S".
        if (value.size() < 2 || value.size() > 12 || value[0] != ':') {
            return false;
        }
        const size_t dot = value.find('.');
        return isNumber(value.substr(1, dot == std::string::npos ? std::string::npos : dot - 1)) &&
               (dot == std::string::npos || isNumber(value.substr(dot + 1)));
    }
    if (name == "XAUTHORITY" || name == "XDG_RUNTIME_DIR") {
        return isPlainPath(value) && (paths::isInsideAny(value, policy.writable) ||
                                      paths::isInsideAny(paths::resolved(value), policy.writable));
    }
    if (name == "NO_AT_BRIDGE" || name == "WEBKIT_DISABLE_COMPOSITING_MODE" ||
        name == "WEBKIT_DISABLE_DMABUF_RENDERER") {
        return value == "1";
    }
    if (name == "GSETTINGS_BACKEND") {
        return value == "memory";
    }
    return false;
}

// Where --tmpfs and --dir may make a place: the shared run-time and
// temporary folders (inside the sandbox only) and the game's own.
bool isScratchPlace(const std::string& path, const Policy& policy)
{
    return isPlainPath(path) && (paths::isInside(path, "/tmp") || paths::isInside(path, "/run") ||
                                 paths::isInside(path, "/var/tmp") ||
                                 paths::isInsideAny(path, policy.writable));
}

// Whether the spawner, resolving `path` (found at `real`), would go through
// a process's own state: /proc (a process's descriptors, working folder and
// root: /proc/self/fd/N, /proc/self/cwd, /proc/self/root) or a link that
// leads there (/dev/fd, /dev/stdin, ...). There it would find its own
// descriptors (and those a launch handed it), not the path's place.
bool passesProcessState(const std::string& path, const std::string& real)
{
    if (paths::isInside(path, "/proc") ||
        (!real.empty() && (paths::isInside(real, "/proc") || paths::isInside("/proc", real)))) {
        return true;
    }
    open_how how = {};
    how.flags = O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_NO_MAGICLINKS;
    const int fd = static_cast<int>(syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how));
    if (fd >= 0) {
        close(fd);
        return false;
    }
    return errno == ELOOP;
}

// What an option made in the sandbox's new root.
enum class Made { Bind, Scratch, Devices, Processes, Link, Data };

// The sandbox's new root as bwrap builds it, option after option. bwrap
// resolves every destination there itself, following links, so each one is
// walked here the same way over what the options before it made, and taken
// only where the walk
// - passes no link but WebKit's own /var/run and /var/tmp (one in a bound
//   folder may lead anywhere: /etc/mtab leads into /proc);
// - stays out of /proc and of /dev's links (fd, stdin, ...): there bwrap
//   would resolve through its own descriptors, working folder and root,
//   which lead past every bind;
// - stays out of what the game may change: inside one of its places that a
//   bind shows (a link it made there later leads wherever it points, also
//   to the real root, which bwrap sees as /oldroot). The place itself is
//   looked up in its parent, which the game cannot change.
class SandboxView {
public:
    explicit SandboxView(const std::vector<std::string>& writable) : _writable(writable) {}

    // Notes what an option made at `place` (as walk() gave it): for a bind
    // `real` is the source found, for a link its target.
    void made(Made kind, const std::string& place, const std::string& real = std::string())
    {
        _layers.push_back({kind, place, real});
    }

    // Where bwrap lands for the plain path `destination`; empty, with why
    // not in *refusal, when the walk leaves the places above.
    std::string walk(const std::string& destination, std::string* refusal) const
    {
        static const char* const kDeviceLinks[] = {"fd", "stdin", "stdout", "stderr", "core", "ptmx"};
        std::vector<std::string> parts = partsOf(destination);
        std::string at; // the walked part ("" is the root)
        int links = 0;
        for (size_t i = 0; i < parts.size();) {
            const std::string next = at + "/" + parts[i];
            const Layer* layer = shown(next);
            if (!layer || (next == layer->place && layer->kind != Made::Link)) {
                at = next; // a folder bwrap makes, or what an option made there
                ++i;
                continue;
            }
            switch (layer->kind) {
            case Made::Processes:
                *refusal = "inside /proc";
                return std::string();
            case Made::Devices:
                if (at == layer->place && std::find(std::begin(kDeviceLinks), std::end(kDeviceLinks), parts[i]) !=
                                              std::end(kDeviceLinks)) {
                    *refusal = "through a link of /dev";
                    return std::string();
                }
                break;
            case Made::Link: {
                // WebKit's "../run" and "../tmp": the walk goes on there.
                if (++links > kMaxLinksWalked) {
                    *refusal = "through too many links";
                    return std::string();
                }
                std::vector<std::string> rest = partsOf(paths::normalised(at + "/" + layer->real));
                rest.insert(rest.end(), parts.begin() + static_cast<long>(i) + 1, parts.end());
                parts = std::move(rest);
                at.clear();
                i = 0;
                continue;
            }
            case Made::Bind: {
                const std::string host = layer->real + next.substr(layer->place == "/" ? 0 : layer->place.size());
                const bool gamesContent =
                    std::any_of(_writable.begin(), _writable.end(), [&](const std::string& place) {
                        return host != place && paths::isInside(host, place);
                    });
                if (gamesContent) {
                    *refusal = "inside a folder of the game's that an earlier bind shows";
                    return std::string();
                }
                struct stat info {};
                if (lstat(host.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
                    *refusal = "through a link in a folder bound before";
                    return std::string();
                }
                break;
            }
            case Made::Scratch:
            case Made::Data:
                break; // folders bwrap made, or a file (bwrap stops there)
            }
            at = next;
            ++i;
        }
        return at.empty() ? "/" : at;
    }

private:
    // Links followed in one walk (WebKit's two lead to plain folders).
    static constexpr int kMaxLinksWalked = 4;

    struct Layer {
        Made kind;
        std::string place;
        std::string real;
    };

    static std::vector<std::string> partsOf(const std::string& path)
    {
        std::vector<std::string> parts;
        size_t start = 0;
        while (start < path.size()) {
            const size_t end = std::min(path.find('/', start), path.size());
            if (end > start) {
                parts.push_back(path.substr(start, end - start));
            }
            start = end + 1;
        }
        return parts;
    }

    // The latest layer made at `place` or at a folder holding it; null where
    // bwrap's own empty root shows.
    const Layer* shown(const std::string& place) const
    {
        for (auto layer = _layers.rbegin(); layer != _layers.rend(); ++layer) {
            if (paths::isInside(place, layer->place)) {
                return &*layer;
            }
        }
        return nullptr;
    }

    const std::vector<std::string>& _writable;
    std::vector<Layer> _layers;
};

Plan refuse(const std::string& why)
{
    Plan plan;
    plan.refusal = why;
    return plan;
}

} // namespace

Plan checkLaunch(const Policy& policy, const Request& request)
{
    const std::vector<std::string>& argv = request.argv;
    if (argv.empty() || policy.bwrap.empty() || argv[0] != policy.bwrap) {
        return refuse("not bwrap");
    }
    if (argv.size() < 5 || argv[1] != "--args" || argv[3] != "--") {
        return refuse("not WebKit's form of bwrap's words");
    }
    // How many of bwrap's words name each descriptor handed over.
    std::map<int, int> namings;
    for (const int target : request.targets) {
        if (target < 3 || target > kMaxTarget || namings.count(target)) {
            return refuse("a descriptor number is out of range or repeated");
        }
        namings[target] = 0;
    }
    const auto passed = [&](const std::string& word) {
        if (!isNumber(word) || !namings.count(std::atoi(word.c_str()))) {
            return false;
        }
        ++namings[std::atoi(word.c_str())];
        return true;
    };
    // Those the program's numbers name (its identifier may be the same
    // number as one of bwrap's).
    std::set<int> programs;
    if (!passed(argv[2])) {
        return refuse("the options file is not passed");
    }
    if (policy.webkitFolder.empty() || argv[4] != policy.webkitFolder + "/" + kWebKitProgram) {
        return refuse("the program is not WebKit's web process");
    }
    if (argv.size() - 5 > kMaxProgramNumbers ||
        !std::all_of(argv.begin() + 5, argv.end(), [](const std::string& word) { return isNumber(word); })) {
        return refuse("the program's arguments are not WebKit's numbers");
    }
    for (size_t i = 5; i < argv.size(); ++i) {
        programs.insert(std::atoi(argv[i].c_str())); // a descriptor of the program's, or its identifier
    }

    Plan plan;
    for (const std::string& entry : request.environment) {
        const size_t equals = entry.find('=');
        if (equals == std::string::npos || !isAllowedVariable(entry.substr(0, equals), entry.substr(equals + 1), policy)) {
            return refuse("a variable is not one the engine sets");
        }
        plan.environment.push_back(entry);
    }

    // The options file: words ending with a zero byte each.
    std::vector<std::string> words;
    size_t start = 0;
    while (start < request.options.size()) {
        const size_t end = request.options.find('\0', start);
        if (end == std::string::npos) {
            return refuse("the options file does not end its last word");
        }
        words.push_back(request.options.substr(start, end - start));
        start = end + 1;
        if (words.size() > kMaxOptions) {
            return refuse("too many options");
        }
    }
    // The switches WebKit passes.
    static const std::set<std::string> kFlags = {"--unshare-uts", "--unshare-pid", "--unshare-net", "--unshare-ipc"};
    SandboxView view(policy.writable);
    // Where bwrap lands for `destination` of `option`, or empty (why in *why).
    const auto walked = [&](const std::string& option, const std::string& destination, std::string* why) {
        std::string refusal;
        const std::string place = isPlainPath(destination) ? view.walk(destination, &refusal) : std::string();
        if (place.empty()) {
            *why = option + " of a destination " + (refusal.empty() ? "that is no plain path" : refusal);
        }
        return place;
    };
    std::string why;
    for (size_t i = 0; i < words.size();) {
        const std::string& option = words[i];
        const auto argument = [&](size_t n) -> const std::string* {
            return i + n < words.size() ? &words[i + n] : nullptr;
        };
        if (kFlags.count(option)) {
            plan.options.push_back(option);
            i += 1;
            continue;
        }
        const std::string* first = argument(1);
        if (!first) {
            return refuse("option " + option + " is unknown or lacks its argument");
        }
        if (option == "--unsetenv") {
            plan.options.insert(plan.options.end(), {option, *first});
            i += 2;
        } else if (option == "--dev" || option == "--proc") {
            const std::string place = "/" + option.substr(2);
            if (*first != place) {
                return refuse(option + " elsewhere than " + place);
            }
            if (walked(option, place, &why) != place) {
                return refuse(why);
            }
            view.made(option == "--dev" ? Made::Devices : Made::Processes, place);
            plan.options.insert(plan.options.end(), {option, place});
            i += 2;
        } else if (option == "--tmpfs" || option == "--dir") {
            if (!isScratchPlace(*first, policy)) {
                return refuse(option + " outside the temporary and run-time places");
            }
            const std::string place = walked(option, *first, &why);
            if (place.empty()) {
                return refuse(why);
            }
            view.made(Made::Scratch, place);
            plan.options.insert(plan.options.end(), {option, place});
            i += 2;
        } else if (option == "--info-fd" || option == "--seccomp") {
            if (!passed(*first)) {
                return refuse(option + " names a descriptor not passed");
            }
            // bwrap takes WebKit's filter beside the game's only in this form.
            plan.options.insert(plan.options.end(), {option == "--info-fd" ? option : "--add-seccomp-fd", *first});
            i += 2;
        } else if (!argument(2)) {
            return refuse("option " + option + " is unknown or lacks its arguments");
        } else if (option == "--setenv") {
            if (!isAllowedVariable(*first, *argument(2), policy)) {
                return refuse("--setenv of a variable the engine does not set");
            }
            plan.options.insert(plan.options.end(), {option, *first, *argument(2)});
            i += 3;
        } else if (option == "--symlink") {
            const bool webkits = (*first == "../run" && *argument(2) == "/var/run") ||
                                 (*first == "../tmp" && *argument(2) == "/var/tmp");
            if (!webkits) {
                return refuse("a symlink other than WebKit's /var/run and /var/tmp");
            }
            if (walked(option, *argument(2), &why) != *argument(2)) {
                return refuse(why.empty() ? option + " where a link leads elsewhere" : why);
            }
            view.made(Made::Link, *argument(2), *first);
            plan.options.insert(plan.options.end(), {option, *first, *argument(2)});
            i += 3;
        } else if (option == "--ro-bind-data") {
            if (*argument(2) != "/.flatpak-info" || !passed(*first)) {
                return refuse("--ro-bind-data other than WebKit's /.flatpak-info");
            }
            if (walked(option, *argument(2), &why) != *argument(2)) {
                return refuse(why);
            }
            view.made(Made::Data, *argument(2));
            plan.options.insert(plan.options.end(), {option, *first, *argument(2)});
            i += 3;
        } else if (option == "--ro-bind" || option == "--ro-bind-try" || option == "--bind" ||
                   option == "--bind-try" || option == "--dev-bind-try") {
            if (*argument(2) != *first) {
                return refuse(option + " of a path onto another path");
            }
            i += 3;
            const bool tried = option.size() > 4 && option.compare(option.size() - 4, 4, "-try") == 0;
            const bool readOnly = startsWith(option, "--ro-");
            const bool device = startsWith(option, "--dev-");
            const std::string real = paths::resolved(*first);
            // A "." or ".." part only where no link is passed on the way:
            // inside the sandbox it then lands where it does here.
            std::string destination = *first;
            if (!isPlainPath(destination)) {
                if (real.empty() && tried) {
                    continue; // bwrap would skip it too
                }
                if (destination[0] != '/' || paths::normalised(destination) != real) {
                    return refuse(option + " of a path whose \"..\" passes a link");
                }
                destination = real;
            }
            // The host's /proc would show the processes outside, whose roots
            // and descriptors lead past every bind; and resolved here, a path
            // through it leads through the spawner's own.
            if (passesProcessState(destination, real)) {
                return refuse(option + " of /proc, of a folder holding it or of a path through it");
            }
            const std::string place = walked(option, destination, &why);
            if (place.empty()) {
                return refuse(why);
            }
            if (real.empty()) {
                if (!tried) {
                    return refuse(option + " of a path that does not exist");
                }
                continue; // bwrap would skip it too
            }
            view.made(Made::Bind, place, real);
            // What bwrap binds is the folder or file found here: the spawner
            // opens it without following links and hands bwrap that
            // descriptor, so a link swapped in later (the game may make links
            // in its places) changes nothing.
            if (device && real == place &&
                std::find(policy.writable.begin(), policy.writable.end(), real) != policy.writable.end() &&
                startsWith(real, "/dev/")) {
                // One of the game's own device places, itself no link.
                plan.options.insert(plan.options.end(), {option, real, real});
            } else if (!readOnly && !device && paths::isInsideAny(real, policy.writable)) {
                plan.options.insert(plan.options.end(), {"--bind-fd", real, place});
            } else {
                // Where the game may not write: seen, not changed.
                plan.options.insert(plan.options.end(), {"--ro-bind-fd", real, place});
            }
        } else {
            return refuse("option " + option + " is not one WebKit passes");
        }
    }
    // Every descriptor handed over is named, by bwrap's words at most once:
    // bwrap and WebKit's process get none that nothing asked for.
    for (const auto& [target, count] : namings) {
        if (count > 1 || (count == 0 && !programs.count(target))) {
            return refuse("descriptor " + std::to_string(target) +
                          (count ? " is named twice" : " is named by no word"));
        }
    }
    // The spawner's own, whatever was asked.
    plan.options.insert(plan.options.end(), {"--unshare-pid", "--die-with-parent", "--new-session"});
    if (policy.asRoot) {
        plan.options.insert(plan.options.end(), {"--cap-drop", "ALL"});
    } else {
        plan.options.insert(plan.options.end(), std::begin(kNoUserNamespaces), std::end(kNoUserNamespaces));
    }
    plan.accepted = true;
    return plan;
}

std::string webkitProcessFolder()
{
    Dl_info info = {};
    if (!dladdr(reinterpret_cast<void*>(&webkit_get_major_version), &info) || !info.dli_fname) {
        return std::string();
    }
    const std::string library = paths::resolved(info.dli_fname);
    const size_t slash = library.rfind('/');
    if (slash == std::string::npos) {
        return std::string();
    }
    return library.substr(0, slash) + "/webkit2gtk-4.1";
}

namespace {

// Starts bwrap making a sandbox of WebKit's kind around `true`, with the
// words that keep its processes from making user namespaces when
// `noUserNamespaces` (as the spawner's are, not run as root): the probe of
// whether WebKit's sandbox works. Its process id, or 0 when it cannot.
pid_t startProbe(bool noUserNamespaces)
{
    const std::string bwrap = findProgram("bwrap");
    const std::string truth = findProgram("true");
    if (bwrap.empty() || truth.empty()) {
        return 0;
    }
    std::vector<std::string> words = {bwrap,          "--ro-bind", "/",    "/",    "--dev",         "/dev",
                                      "--proc",       "/proc",     "--unshare-pid", "--unshare-ipc", "--unshare-uts",
                                      "--die-with-parent"};
    if (noUserNamespaces) {
        words.insert(words.end(), std::begin(kNoUserNamespaces), std::end(kNoUserNamespaces));
    }
    words.push_back(truth);
    std::vector<char*> argv = argumentsOf(words);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : 0;
}

// Whether the probe's exit `status` says the sandbox works.
bool probeSucceeded(int status)
{
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

bool bwrapSandboxWorks()
{
    const pid_t pid = startProbe(false);
    if (pid == 0) {
        return false;
    }
    int status = 0;
    if (!process::waitForExit(pid, kSandboxProbeSeconds, &status)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return false;
    }
    return probeSucceeded(status);
}

namespace {

// Words ending with a zero byte each, after one another.
void appendWords(std::string& out, const std::vector<std::string>& words)
{
    for (const std::string& word : words) {
        out += word;
        out.push_back('\0');
    }
    out.push_back('\0'); // the list's end
}

// The words of `text` from `*at` up to the empty word that ends them.
bool takeWords(const std::string& text, size_t* at, std::vector<std::string>* words)
{
    while (*at < text.size()) {
        const size_t end = text.find('\0', *at);
        if (end == std::string::npos) {
            return false;
        }
        if (end == *at) {
            *at = end + 1;
            return true;
        }
        words->push_back(text.substr(*at, end - *at));
        *at = end + 1;
    }
    return false;
}

// The whole content of the descriptor `fd` from its start, at most `limit`
// bytes; false when it cannot be read or is longer.
bool readAll(int fd, size_t limit, std::string* out)
{
    char buffer[16384];
    off_t offset = 0;
    for (;;) {
        const ssize_t got = pread(fd, buffer, sizeof buffer, offset);
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            return true;
        }
        out->append(buffer, static_cast<size_t>(got));
        offset += got;
        if (out->size() > limit) {
            return false;
        }
    }
}

// A descriptor holding `bytes` (a memory file, read from its start).
int memoryFile(const char* name, const void* bytes, size_t size)
{
    const int fd = memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    if (write(fd, bytes, size) != static_cast<ssize_t>(size) || lseek(fd, 0, SEEK_SET) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The descriptors that came with `message` (received), in their order.
std::vector<int> descriptorsOf(msghdr& message)
{
    std::vector<int> descriptors;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
            const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < count; ++i) {
                int fd = -1;
                std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                descriptors.push_back(fd);
            }
        }
    }
    return descriptors;
}

// Whether `fd` is the end of a local packet connection.
bool isConnection(int fd)
{
    int type = 0;
    int domain = 0;
    socklen_t length = sizeof type;
    socklen_t domainLength = sizeof domain;
    return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_SEQPACKET &&
           getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &domainLength) == 0 && domain == AF_UNIX;
}

// The spawner's side.
class Spawner {
public:
    // `door` is its end of the spawner's socket, `game` a descriptor of the
    // game's process (a pidfd; -1 where there is none).
    Spawner(int door, int game, Policy policy, std::vector<sock_filter> filter)
        : _door(door), _game(game), _policy(std::move(policy)), _filter(std::move(filter))
    {
    }

    [[noreturn]] void run()
    {
        // The sandbox is probed at once, before any script of the game's
        // runs: none can sway the answer (by filling the process table,
        // say). Questions wait for it.
        _probe = startProbe(!_policy.asRoot);
        _probeWatch = _probe > 0 ? static_cast<int>(syscall(SYS_pidfd_open, _probe, 0)) : -1;
        _probeDue = std::chrono::steady_clock::now() + std::chrono::milliseconds(kProbeMilliseconds);
        for (;;) {
            std::vector<pollfd> waiting = {{_game, POLLIN, 0}, {_door, POLLIN, 0}, {_probeWatch, POLLIN, 0}};
            for (const int connection : _connections) {
                waiting.push_back({connection, POLLIN, 0});
            }
            const int ready =
                poll(waiting.data(), waiting.size(), _probed ? kTickMilliseconds : kProbeTickMilliseconds);
            reap();
            endUnstarted();
            noteProbe();
            if (ready < 0 && errno != EINTR) {
                finish();
            }
            if (ready <= 0) {
                continue;
            }
            if (waiting[0].revents) {
                finish(); // the game's process has ended
            }
            // The connections that came before, then a new one.
            for (size_t i = 3; i < waiting.size(); ++i) {
                if (waiting[i].revents && !serveOne(waiting[i].fd)) {
                    dropConnection(waiting[i].fd);
                }
            }
            if (waiting[1].revents && !takeConnection(waiting[1].revents)) {
                // The game's end is closed. Where the spawner cannot watch
                // the game's process, that is its end; else nothing new can
                // come, and the spawner waits for the game's end.
                if (_game < 0) {
                    finish();
                }
                close(_door);
                _door = -1;
            }
        }
    }

private:
    // Ends everything started, then the spawner.
    [[noreturn]] void finish()
    {
        if (_probe > 0) {
            kill(_probe, SIGKILL);
            waitpid(_probe, nullptr, 0);
        }
        endAll();
        _exit(0);
    }

    // Takes the probe's outcome once it has one (failed when it takes
    // longer than kProbeMilliseconds), and answers the questions waiting.
    void noteProbe()
    {
        if (_probed) {
            return;
        }
        bool works = false;
        int status = 0;
        if (_probe > 0) {
            if (waitpid(_probe, &status, WNOHANG) == _probe) {
                works = probeSucceeded(status);
            } else if (std::chrono::steady_clock::now() < _probeDue) {
                return; // still at it
            } else {
                kill(_probe, SIGKILL);
                waitpid(_probe, nullptr, 0);
            }
        }
        _sandboxWorks = works;
        _probed = true;
        _probe = 0;
        if (_probeWatch >= 0) {
            close(_probeWatch);
            _probeWatch = -1;
        }
        for (const int connection : _asking) {
            answer(connection, _sandboxWorks ? 1 : 0);
        }
        _asking.clear();
    }

    // Sends `value` to `connection` alone; one its owner leaves unread is
    // lost with it.
    static void answer(int connection, int32_t value)
    {
        send(connection, &value, sizeof value, MSG_NOSIGNAL | MSG_DONTWAIT);
    }

    // One process started: bwrap, which sets the sandbox up and then starts
    // WebKit's process in it.
    struct Launch {
        pid_t pid;
        std::chrono::steady_clock::time_point at;
        bool started; // WebKit's process has started
    };

    void reap()
    {
        for (auto it = _running.begin(); it != _running.end();) {
            if (waitpid(it->pid, nullptr, WNOHANG) == it->pid) {
                it = _running.erase(it);
            } else {
                ++it;
            }
        }
    }

    void endAll()
    {
        for (const Launch& launch : _running) {
            killLaunch(launch.pid);
        }
        for (const Launch& launch : _running) {
            waitpid(launch.pid, nullptr, 0);
        }
        _running.clear();
    }

    // Kills bwrap and, while it sets the sandbox up, its child (which dies
    // with bwrap only once WebKit's process runs).
    static void killLaunch(pid_t pid)
    {
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
    }

    // Ends one launch.
    std::vector<Launch>::iterator endLaunch(std::vector<Launch>::iterator launch)
    {
        killLaunch(launch->pid);
        waitpid(launch->pid, nullptr, 0);
        return _running.erase(launch);
    }

    // Marks the launches whose WebKit process has started. bwrap's child
    // sets the sandbox up and only then, as the first process of the new
    // pid namespace, forks the process that runs WebKit's: a launch has
    // started once its bwrap has a grandchild.
    void noteStarted()
    {
        std::vector<std::pair<pid_t, pid_t>> parents; // (process, its parent)
        DIR* proc = opendir("/proc");
        while (dirent* entry = proc ? readdir(proc) : nullptr) {
            if (entry->d_name[0] < '1' || entry->d_name[0] > '9') {
                continue;
            }
            pid_t parent = 0;
            char state = 0;
            if (process::readProcessStat(static_cast<pid_t>(std::atoi(entry->d_name)), &parent, &state)) {
                parents.emplace_back(static_cast<pid_t>(std::atoi(entry->d_name)), parent);
            }
        }
        if (proc) {
            closedir(proc);
        }
        for (Launch& launch : _running) {
            for (const auto& child : parents) {
                launch.started = launch.started ||
                                 (child.second == launch.pid &&
                                  std::any_of(parents.begin(), parents.end(),
                                              [&](const std::pair<pid_t, pid_t>& grandchild) {
                                                  return grandchild.second == child.first;
                                              }));
            }
        }
    }

    // Ends the launches still setting their sandbox up after
    // kMaxStartSeconds (held there, say, by a descriptor bwrap reads that
    // nothing ever closes).
    void endUnstarted()
    {
        const auto due = std::chrono::steady_clock::now() - std::chrono::seconds(kMaxStartSeconds);
        const auto overdue = [&](const Launch& launch) { return !launch.started && launch.at <= due; };
        if (std::none_of(_running.begin(), _running.end(), overdue)) {
            return;
        }
        noteStarted();
        for (auto it = _running.begin(); it != _running.end();) {
            if (overdue(*it)) {
                e2d::log("web pages: the process spawner ended a launch whose WebKit process did not start "
                         "within %d seconds (process %d)",
                         kMaxStartSeconds, static_cast<int>(it->pid));
                it = endLaunch(it);
            } else {
                ++it;
            }
        }
    }

    // At the cap, ends the oldest launch still setting its sandbox up: held
    // launches do not keep WebKit's next one from starting. False when
    // every process runs WebKit's.
    bool makeRoom()
    {
        noteStarted();
        const auto unstarted =
            std::find_if(_running.begin(), _running.end(), [](const Launch& launch) { return !launch.started; });
        if (unstarted == _running.end()) {
            return false;
        }
        e2d::log("web pages: the process spawner ended a launch still setting up its sandbox to make room "
                 "(process %d)",
                 static_cast<int>(unstarted->pid));
        endLaunch(unstarted);
        return true;
    }

    // Takes the connection that came through the spawner's socket. At the
    // cap the oldest open one makes room. False when the socket has closed
    // (`events` as poll found them).
    bool takeConnection(short events)
    {
        uint32_t word = 0;
        iovec part = {&word, sizeof word};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxDescriptors)];
        msghdr message = {};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t got = recvmsg(_door, &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
        if (got < 0 || (got == 0 && (events & POLLHUP))) {
            return got < 0 && (errno == EINTR || errno == EAGAIN);
        }
        std::vector<int> descriptors = descriptorsOf(message);
        if (got != sizeof word || word != kConnection || (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) ||
            descriptors.size() != 1 || !isConnection(descriptors[0])) {
            e2d::log("web pages: the process spawner refused a malformed message");
            for (const int fd : descriptors) {
                close(fd);
            }
            return true;
        }
        if (_connections.size() >= kMaxConnections) {
            dropConnection(_connections.front());
        }
        _connections.push_back(descriptors[0]);
        return true;
    }

    void dropConnection(int connection)
    {
        close(connection);
        _connections.erase(std::find(_connections.begin(), _connections.end(), connection));
        _asking.erase(std::remove(_asking.begin(), _asking.end(), connection), _asking.end());
    }

    // Answers one request of `connection`; false when it has closed.
    bool serveOne(int connection)
    {
        std::string text(kMaxMessageBytes, '\0');
        Header header = {};
        iovec parts[2] = {{&header, sizeof header}, {text.data(), text.size()}};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxDescriptors)];
        msghdr message = {};
        message.msg_iov = parts;
        message.msg_iovlen = 2;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t got = recvmsg(connection, &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
        if (got <= 0) {
            return got < 0 && (errno == EINTR || errno == EAGAIN);
        }
        const std::vector<int> descriptors = descriptorsOf(message);
        int32_t value = 0;
        if (static_cast<size_t>(got) < sizeof header || (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) ||
            header.count != descriptors.size() || header.count > kMaxDescriptors) {
            e2d::log("web pages: the process spawner refused a malformed message");
        } else if (header.kind == kProbe) {
            if (!_probed) {
                _asking.push_back(connection); // answered with the probe's outcome
                return true;
            }
            value = _sandboxWorks ? 1 : 0;
        } else if (header.kind == kLaunch) {
            text.resize(static_cast<size_t>(got) - sizeof header);
            value = launch(text, header, descriptors);
        } else {
            e2d::log("web pages: the process spawner refused a message of an unknown kind");
        }
        for (const int fd : descriptors) {
            close(fd);
        }
        answer(connection, value);
        return true;
    }

    // Starts what the message asks for when it is one of WebKit's launches;
    // its process id, or 0.
    pid_t launch(const std::string& text, const Header& header, const std::vector<int>& descriptors)
    {
        Request request;
        size_t at = 0;
        if (!takeWords(text, &at, &request.argv) || !takeWords(text, &at, &request.environment)) {
            e2d::log("web pages: the process spawner refused a malformed launch");
            return 0;
        }
        request.targets.assign(header.targets, header.targets + header.count);
        // A folder (or a bare path) would give bwrap and WebKit's process a
        // way to places outside the binds.
        for (const int fd : descriptors) {
            struct stat info {};
            const int flags = fcntl(fd, F_GETFL);
            if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode) || flags < 0 || (flags & O_PATH)) {
                e2d::log("web pages: the process spawner refused a launch: a descriptor passed is a folder or a "
                         "bare path");
                return 0;
            }
        }
        // The options file, read from the descriptor passed as its number.
        int optionsFd = -1;
        if (request.argv.size() > 2 && isNumber(request.argv[2])) {
            for (size_t i = 0; i < header.count; ++i) {
                optionsFd = header.targets[i] == std::atoi(request.argv[2].c_str()) ? descriptors[i] : optionsFd;
            }
        }
        if (optionsFd >= 0 && !readAll(optionsFd, kMaxOptionsBytes, &request.options)) {
            e2d::log("web pages: the process spawner refused a launch: its options cannot be read");
            return 0;
        }
        Plan plan = checkLaunch(_policy, request);
        if (plan.accepted && _running.size() >= kMaxRunning && !makeRoom()) {
            plan = refuse("too many processes run");
        }
        if (!plan.accepted) {
            e2d::log("web pages: the process spawner refused a launch: %s", plan.refusal.c_str());
            return 0;
        }
        return start(request, plan, descriptors);
    }

    pid_t start(const Request& request, Plan& plan, const std::vector<int>& descriptors)
    {
        // The child's descriptors: those passed at their numbers (but the
        // options file, which the spawner writes anew), then the spawner's.
        std::vector<std::pair<int, int>> placed; // (here, in the child)
        std::vector<int> own;                    // to close here afterwards
        const int optionsTarget = std::atoi(request.argv[2].c_str());
        int next = 3;
        for (size_t i = 0; i < descriptors.size(); ++i) {
            if (request.targets[i] != optionsTarget) {
                placed.emplace_back(descriptors[i], request.targets[i]);
            }
            next = std::max(next, request.targets[i] + 1);
        }
        const auto add = [&](int fd) {
            own.push_back(fd);
            placed.emplace_back(fd, next);
            return std::to_string(next++);
        };
        bool failed = false;
        for (size_t i = 0; i + 2 < plan.options.size() && !failed; ++i) {
            if (plan.options[i] != "--bind-fd" && plan.options[i] != "--ro-bind-fd") {
                continue;
            }
            // No link on the way: what was checked is what is bound.
            open_how how = {};
            how.flags = O_PATH | O_CLOEXEC;
            how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
            const int fd = static_cast<int>(syscall(SYS_openat2, AT_FDCWD, plan.options[i + 1].c_str(), &how, sizeof how));
            if (fd < 0) {
                failed = true;
                break;
            }
            plan.options[i + 1] = add(fd);
            i += 2;
        }
        if (!_filter.empty()) {
            const int fd = memoryFile("metadata-filter", _filter.data(), _filter.size() * sizeof(sock_filter));
            if (fd < 0) {
                failed = true;
            } else {
                plan.options.insert(plan.options.end(), {"--add-seccomp-fd", add(fd)});
            }
        }
        std::string options;
        for (const std::string& word : plan.options) {
            options += word;
            options.push_back('\0');
        }
        const int optionsFd = failed ? -1 : memoryFile("bwrap-options", options.data(), options.size());
        if (optionsFd < 0) {
            for (const int fd : own) {
                close(fd);
            }
            e2d::log("web pages: the process spawner cannot prepare a launch (%s)", std::strerror(errno));
            return 0;
        }
        std::vector<std::string> argv = request.argv;
        argv[2] = add(optionsFd);
        std::vector<std::string> environment;
        for (char** entry = environ; entry && *entry; ++entry) {
            const std::string text = *entry;
            const size_t equals = text.find('=');
            const bool replaced = std::any_of(plan.environment.begin(), plan.environment.end(), [&](const std::string& e) {
                return equals != std::string::npos && e.compare(0, equals + 1, text, 0, equals + 1) == 0;
            });
            if (!replaced) {
                environment.push_back(text);
            }
        }
        environment.insert(environment.end(), plan.environment.begin(), plan.environment.end());
        std::vector<char*> argvPointers = argumentsOf(argv);
        std::vector<char*> environmentPointers = argumentsOf(environment);

        const pid_t pid = fork();
        if (pid == 0) {
            // Above every number the child uses, then each to its number.
            for (auto& entry : placed) {
                entry.first = fcntl(entry.first, F_DUPFD_CLOEXEC, next);
            }
            for (const auto& entry : placed) {
                if (entry.first < 0 || dup2(entry.first, entry.second) < 0) {
                    _exit(127);
                }
            }
            // Nothing else of the spawner's (its socket above all) reaches bwrap.
            std::vector<int> keep;
            for (const auto& entry : placed) {
                keep.push_back(entry.second);
            }
            std::sort(keep.begin(), keep.end());
            host::process::closeAllBut(keep);
            signal(SIGINT, SIG_DFL);
            signal(SIGTERM, SIG_DFL);
            signal(SIGPIPE, SIG_DFL);
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            // A group of its own, which bwrap's child keeps while it sets
            // the sandbox up (and does not yet die with bwrap).
            setpgid(0, 0);
            execve(argvPointers[0], argvPointers.data(), environmentPointers.data());
            _exit(127);
        }
        for (const int fd : own) {
            close(fd);
        }
        if (pid < 0) {
            e2d::log("web pages: the process spawner cannot fork (%s)", std::strerror(errno));
            return 0;
        }
        setpgid(pid, pid); // before the spawner may signal the group, whichever runs first
        _running.push_back({pid, std::chrono::steady_clock::now(), false});
        return pid;
    }

    int _door;
    int _game;
    Policy _policy;
    std::vector<sock_filter> _filter;
    std::vector<int> _connections; // in the order they came
    std::vector<Launch> _running;  // in the order started
    // The probe while it runs (its process and a descriptor of it), its
    // outcome after, and the connections that asked for it meanwhile.
    pid_t _probe = 0;
    int _probeWatch = -1;
    std::chrono::steady_clock::time_point _probeDue;
    bool _probed = false;
    bool _sandboxWorks = false;
    std::vector<int> _asking;
};

// Waits up to `milliseconds` for `events` on `fd`, through signals.
bool waitFor(int fd, short events, int milliseconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        pollfd waiting = {fd, events, 0};
        const int ready = poll(&waiting, 1, static_cast<int>(std::max<long long>(left, 0)));
        if (ready > 0) {
            return (waiting.revents & events) != 0;
        }
        if (ready == 0 || errno != EINTR) {
            return false;
        }
    }
}

// Sends `parts` with `descriptors` on `fd` within kAnswerMilliseconds.
bool sendWithin(int fd, iovec* parts, size_t count, const std::vector<int>& descriptors)
{
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxDescriptors)] = {};
    msghdr message = {};
    message.msg_iov = parts;
    message.msg_iovlen = count;
    if (!descriptors.empty()) {
        message.msg_control = control;
        message.msg_controllen = CMSG_SPACE(sizeof(int) * descriptors.size());
        cmsghdr* c = CMSG_FIRSTHDR(&message);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int) * descriptors.size());
        std::memcpy(CMSG_DATA(c), descriptors.data(), sizeof(int) * descriptors.size());
    }
    while (sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
        if ((errno != EAGAIN && errno != EINTR) || !waitFor(fd, POLLOUT, kAnswerMilliseconds)) {
            return false;
        }
    }
    return true;
}

// Sends one request on a connection of its own and reads its answer; -1
// when none comes.
int32_t ask(const Header& header, const std::string& text, const std::vector<int>& descriptors)
{
    int ends[2];
    if (s_door < 0 || socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        e2d::log("web pages: the process spawner cannot be asked");
        return -1;
    }
    uint32_t word = kConnection;
    iovec connection = {&word, sizeof word};
    const bool connected = sendWithin(s_door, &connection, 1, {ends[1]});
    close(ends[1]);
    iovec parts[2] = {{const_cast<Header*>(&header), sizeof header},
                      {const_cast<char*>(text.data()), text.size()}};
    int32_t answer = -1;
    if (!connected || !sendWithin(ends[0], parts, 2, descriptors) ||
        !waitFor(ends[0], POLLIN, kAnswerMilliseconds) ||
        recv(ends[0], &answer, sizeof answer, MSG_DONTWAIT) != sizeof answer) {
        e2d::log("web pages: the process spawner does not answer");
        answer = -1;
    }
    close(ends[0]);
    return answer;
}

} // namespace

bool start(const std::vector<std::string>& writable, const std::vector<sock_filter>& filter)
{
    if (s_started) {
        return true;
    }
    Policy policy;
    policy.bwrap = findProgram("bwrap");
    policy.webkitFolder = webkitProcessFolder();
    policy.asRoot = geteuid() == 0;
    for (const char* name : {"DISPLAY", "XAUTHORITY"}) {
        if (const char* value = std::getenv(name)) {
            policy.startDisplay.push_back(std::string(name) + "=" + value);
        }
    }
    for (const std::string& place : writable) {
        const std::string real = paths::resolved(place);
        if (!real.empty()) {
            policy.writable.push_back(real);
        }
    }
    if (policy.bwrap.empty() || policy.webkitFolder.empty()) {
        return false; // no WebKit sandbox to keep
    }
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        e2d::log("web pages: the process spawner cannot start (%s)", std::strerror(errno));
        return false;
    }
    const pid_t game = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        e2d::log("web pages: the process spawner cannot start (%s)", std::strerror(errno));
        close(ends[0]);
        close(ends[1]);
        return false;
    }
    if (pid == 0) {
        close(ends[0]);
        // It ends when the game's process does, whoever else holds the
        // game's end of its socket (a fork of the game, say); it watches
        // the process where the kernel lets it, else that end.
        const int watched = static_cast<int>(syscall(SYS_pidfd_open, game, 0));
        if (getppid() != game) {
            _exit(0); // the game is gone already
        }
        signal(SIGINT, SIG_IGN);
        signal(SIGTERM, SIG_IGN);
        signal(SIGPIPE, SIG_IGN);
        // Outside the game's second layer, it is not the scripts' to trace
        // or to open through /proc, though it runs as the game's user.
        prctl(PR_SET_DUMPABLE, 0);
        Spawner(ends[1], watched, std::move(policy), filter).run();
    }
    close(ends[1]);
    s_door = ends[0];
    s_started = true;
    return true;
}

bool isRunning()
{
    return s_started;
}

bool sandboxWorks()
{
    if (!s_started) {
        return bwrapSandboxWorks();
    }
    Header header = {};
    header.kind = kProbe;
    const int32_t answer = ask(header, std::string(), {});
    if (answer < 0) {
        // Never without the sandbox for want of an answer: the pages'
        // processes then do not start.
        e2d::log("web pages: the process spawner does not say whether WebKit's sandbox works; the pages keep it");
    }
    return answer != 0;
}

pid_t launch(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
             const std::vector<int>& descriptors, const std::vector<int>& targets)
{
    if (!s_started || descriptors.size() != targets.size() || descriptors.size() > kMaxDescriptors) {
        return 0;
    }
    Header header = {};
    header.kind = kLaunch;
    header.count = static_cast<uint32_t>(targets.size());
    std::copy(targets.begin(), targets.end(), header.targets);
    std::string text;
    appendWords(text, argv);
    appendWords(text, environment);
    if (text.size() > kMaxMessageBytes) {
        e2d::log("web pages: a launch is too long for the process spawner");
        return 0;
    }
    const int32_t answer = ask(header, text, descriptors);
    return answer > 0 ? answer : 0;
}

} // namespace process_spawner
} // namespace web
} // namespace host

// WebKit starts its processes through GLib's subprocess launcher. The game
// executable exports these two in GLib's place (see app/CMakeLists.txt):
// once the spawner was started, WebKit's launches of bwrap go to it;
// everything else goes to GLib as before.
namespace {

template <typename Function>
Function realGLib(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The descriptors handed to a launcher: (here, in the child).
using Handed = std::vector<std::pair<int, int>>;

GQuark handedQuark()
{
    static const GQuark quark = g_quark_from_static_string("e2d-handed-descriptors");
    return quark;
}

// The variables of the game's that WebKit's processes need.
std::vector<std::string> variablesForWebKit()
{
    std::vector<std::string> found;
    for (const char* name : {"DISPLAY", "XAUTHORITY", "XDG_RUNTIME_DIR", "NO_AT_BRIDGE", "GSETTINGS_BACKEND",
                             "WEBKIT_DISABLE_COMPOSITING_MODE", "WEBKIT_DISABLE_DMABUF_RENDERER"}) {
        if (const char* value = std::getenv(name)) {
            found.push_back(std::string(name) + "=" + value);
        }
    }
    return found;
}

} // namespace

extern "C" {

void g_subprocess_launcher_take_fd(GSubprocessLauncher* launcher, gint source, gint target)
{
    static const auto real = realGLib<void (*)(GSubprocessLauncher*, gint, gint)>("g_subprocess_launcher_take_fd");
    auto* handed = static_cast<Handed*>(g_object_get_qdata(G_OBJECT(launcher), handedQuark()));
    if (!handed) {
        handed = new Handed();
        g_object_set_qdata_full(G_OBJECT(launcher), handedQuark(), handed,
                                [](gpointer data) { delete static_cast<Handed*>(data); });
    }
    // The launcher owns `source` and closes it as it goes.
    handed->emplace_back(source, target);
    real(launcher, source, target);
}

GSubprocess* g_subprocess_launcher_spawnv(GSubprocessLauncher* launcher, const gchar* const* argv, GError** error)
{
    static const auto real =
        realGLib<GSubprocess* (*)(GSubprocessLauncher*, const gchar* const*, GError**)>("g_subprocess_launcher_spawnv");
    namespace spawner = host::web::process_spawner;
    const std::string program = argv && argv[0] ? argv[0] : "";
    const std::string bwrap = "/bwrap";
    if (!spawner::isRunning() || program.size() < bwrap.size() ||
        program.compare(program.size() - bwrap.size(), bwrap.size(), bwrap) != 0) {
        return real(launcher, argv, error);
    }
    std::vector<std::string> words;
    for (const gchar* const* word = argv; *word; ++word) {
        words.emplace_back(*word);
    }
    std::vector<int> descriptors;
    std::vector<int> targets;
    if (const auto* handed = static_cast<Handed*>(g_object_get_qdata(G_OBJECT(launcher), handedQuark()))) {
        for (const auto& entry : *handed) {
            descriptors.push_back(entry.first);
            targets.push_back(entry.second);
        }
    }
    const pid_t pid = spawner::launch(words, variablesForWebKit(), descriptors, targets);
    if (pid <= 0) {
        g_set_error(error, G_SPAWN_ERROR, G_SPAWN_ERROR_FAILED, "the process spawner did not start %s", argv[0]);
        return nullptr;
    }
    // WebKit learns the process from bwrap (its --info-fd) and only keeps
    // and releases this object.
    return static_cast<GSubprocess*>(g_object_new(G_TYPE_OBJECT, nullptr));
}

} // extern "C"
