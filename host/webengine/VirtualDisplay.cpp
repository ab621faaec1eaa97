#include "host/webengine/VirtualDisplay.h"

#include "engine/core/Log.h"
#include "engine/platform/linux/AtomicFile.h"
#include "host/runtime/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/prctl.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace host {
namespace web {

namespace {

// Reads `count` lines (of digits) from `fd`, as Xvfb writes its display
// number; empty when they do not all come in time.
std::string readLines(int fd, int count)
{
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(VirtualDisplay::kStartTimeoutSeconds);
    while (std::count(text.begin(), text.end(), '\n') < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return std::string();
        }
        pollfd ready{fd, POLLIN, 0};
        const int polled = poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled <= 0) {
            return std::string();
        }
        char buffer[32];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return std::string(); // the server ended without a display
        }
        text.append(buffer, static_cast<size_t>(got));
        if (text.size() > 16 * static_cast<size_t>(count)) {
            return std::string();
        }
    }
    return text;
}

// The number at the start of `text`; -1 when there is none or it is not below `limit`.
long leadingNumber(const std::string& text, long limit)
{
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    return end != text.c_str() && number >= 0 && number < limit ? number : -1;
}

// The display numbers Xvfb may report.
constexpr long kDisplayLimit = 65536;

// Whether the game runs in its view (setNamesInside), and the first
// display number it takes there.
bool s_namesInside = false;
long s_firstNumber = 0;

// Where X servers lock their display numbers and keep their sockets.
constexpr const char* kLockPrefix = "/tmp/.X";
constexpr const char* kLockSuffix = "-lock";
constexpr const char* kSocketPrefix = "/tmp/.X11-unix/X";
// The most bytes of an X authority file read, and its families of any
// address and of this host's.
constexpr size_t kMostAuthorityBytes = 1 << 20;
constexpr unsigned kFamilyWild = 0xFFFF;
constexpr unsigned kFamilyLocal = 256;
constexpr const char* kCookieName = "MIT-MAGIC-COOKIE-1";
// Room for ":N" in the server's words, filled in once its number is locked.
constexpr size_t kDisplayWordRoom = 8;
// The server's words: the display word's place (with names inside).
constexpr size_t kDisplayWord = 1;

// Writes `number`'s digits at `at` (after a fork: allocates nothing);
// the character after them.
char* putDigits(char* at, long number)
{
    char digits[24];
    int count = 0;
    for (long left = number < 0 ? 0 : number; count == 0 || left > 0; left /= 10) {
        digits[count++] = static_cast<char>('0' + left % 10);
    }
    while (count > 0) {
        *at++ = digits[--count];
    }
    return at;
}

// Writes `text` at `at`, without its end; the character after it.
char* putText(char* at, const char* text)
{
    while (*text) {
        *at++ = *text++;
    }
    return at;
}

// Whether no server listens at the abstract socket name of display
// `number`. Allocates nothing.
bool abstractNameFree(long number)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The name starts with a zero byte, and is not ended by one.
    const long length = putDigits(putText(address.sun_path + 1, kSocketPrefix), number) - address.sun_path;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const socklen_t size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length);
    const int connected = connect(fd, reinterpret_cast<sockaddr*>(&address), size);
    const bool free = connected != 0 && errno == ECONNREFUSED;
    close(fd);
    return free;
}

// With names inside: takes the first display number from s_firstNumber on
// whose lock file (/tmp/.X<N>-lock) it can make, whose socket file is not
// there and whose abstract name no server holds, as X servers lock them,
// writes ":N" into `word` (kDisplayWordRoom bytes) and answers the lock
// file, open, for the server's process id; -1 when none can be taken.
// Allocates nothing.
int lockDisplay(char* word)
{
    for (long number = s_firstNumber; number < kDisplayLimit; ++number) {
        char lock[96];
        *putText(putDigits(putText(lock, kLockPrefix), number), kLockSuffix) = '\0';
        char socket[96];
        *putDigits(putText(socket, kSocketPrefix), number) = '\0';
        struct stat info {};
        if (lstat(socket, &info) == 0 || !abstractNameFree(number)) {
            continue; // a server without a lock file holds it
        }
        const int fd = open(lock, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0444);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return -1;
        }
        word[0] = ':';
        *putDigits(word + 1, number) = '\0';
        return fd;
    }
    return -1;
}

// Writes the server's process id into its lock file, as X servers do
// (ten places, a newline), and closes it.
void finishLock(int fd, pid_t server)
{
    char digits[16];
    const long length = putDigits(digits, server) - digits;
    char text[16];
    long at = 0;
    for (; at < 10 - length; ++at) {
        text[at] = ' ';
    }
    for (long i = 0; i < length; ++i) {
        text[at++] = digits[i];
    }
    text[at++] = '\n';
    const ssize_t written = write(fd, text, static_cast<size_t>(at));
    (void)written;
    close(fd);
}

// The words of the server's command line, reporting its display on `reportFd`.
std::vector<std::string> serverWords(const std::string& server, int reportFd, const std::string& authority)
{
    if (s_namesInside) {
        // Its socket file alone: no abstract name, which outside the game's
        // network namespace would be seen. The display number is one this
        // process locks (lockDisplay) before it starts the server, whose
        // word stands at kDisplayWord (-displayfd then only reports it).
        return {server, std::string(kDisplayWordRoom, '\0'), "-displayfd", std::to_string(reportFd), "-screen", "0",
                "1024x768x24", "-nolisten", "tcp", "-nolisten", "local", "-auth", authority, "-noreset", "-nolock"};
    }
    // Local sockets only. The abstract one stays: with -displayfd the server
    // writes no lock file, and its socket file it takes over from a server
    // already there, so only the abstract socket, which a running server
    // holds, keeps two servers off one display number. The cookie guards it
    // as it guards the file.
    return {server, "-displayfd", std::to_string(reportFd), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
            "-auth", authority, "-noreset",
            // No lock file in /tmp (-displayfd implies it).
            "-nolock"};
}

// In the child forked by `parent`: becomes the server `argv`, which reports
// its display on `reportFd` and ends with `parent`. Only calls what is safe
// between fork and exec in a threaded process.
[[noreturn]] void becomeServer(char** argv, int reportFd, pid_t parent)
{
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) {
        _exit(127);
    }
    // A process group of its own: a stop signal to the game's group (a
    // terminal's Ctrl-C) must not take the display from the game's
    // teardown. It ends with its parent.
    setpgid(0, 0);
    fcntl(reportFd, F_SETFD, 0); // the report stays open across exec
    const int quiet = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (quiet >= 0) {
        dup2(quiet, STDIN_FILENO);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
    }
    for (int reset : {SIGCHLD, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        signal(reset, SIG_DFL); // the launcher ignores the stop signals
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execv(argv[0], argv);
    _exit(127);
}

// The game's end of the socket to the launcher; -1 when none runs or its
// one server has been asked for.
int s_launcher = -1;

// The launcher: starts the server `argv` (which reports on `fd`) at the
// first request on `fd`, telling its process id first ("<pid>\n"), then
// waits for the game's end to close. Allocates nothing.
[[noreturn]] void serveLauncher(int fd, char** argv, pid_t game)
{
    if (!host::process::dieWithParent(game)) {
        _exit(0);
    }
    // Outside the game's second layer, it is not the scripts' to trace or
    // to open through /proc, though it runs as the game's user.
    prctl(PR_SET_DUMPABLE, 0);
    // It ends when the game's end of the socket closes; a stop signal to the
    // game's process group must not end it (and its server) first.
    for (int stop : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        signal(stop, SIG_IGN);
    }
    signal(SIGCHLD, SIG_IGN); // the kernel reaps the server
    bool started = false;
    char request = 0;
    while (true) {
        const ssize_t got = read(fd, &request, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            _exit(0);
        }
        if (started) {
            continue; // one server
        }
        started = true;
        // A display number locked for the server, when it takes one so.
        const int lock = s_namesInside ? lockDisplay(argv[kDisplayWord]) : -1;
        // The server's report must follow the process id: it waits for it.
        int go[2];
        if ((s_namesInside && lock < 0) || pipe2(go, O_CLOEXEC) != 0) {
            _exit(0); // the game reads no display
        }
        const pid_t launcher = getpid();
        const pid_t pid = fork();
        if (pid == 0) {
            close(go[1]);
            char ignored = 0;
            while (read(go[0], &ignored, 1) < 0 && errno == EINTR) {
            }
            becomeServer(argv, fd, launcher);
        }
        close(go[0]);
        if (lock >= 0) {
            finishLock(lock, pid);
        }
        char line[24];
        char* end = putDigits(line, pid);
        *end++ = '\n';
        const ssize_t ignored = send(fd, line, static_cast<size_t>(end - line), MSG_NOSIGNAL);
        (void)ignored;
        close(go[1]);
    }
}

// Appends a field of an authority record: its length (two bytes, most
// significant first), then its bytes.
void appendField(std::string& record, const std::string& bytes)
{
    record += static_cast<char>((bytes.size() >> 8) & 0xFF);
    record += static_cast<char>(bytes.size() & 0xFF);
    record += bytes;
}

} // namespace

long freeDisplayNumber(long first)
{
    for (long number = first < 0 ? 0 : first; number < kDisplayLimit; ++number) {
        if (abstractNameFree(number)) {
            return number;
        }
    }
    return -1;
}

std::string cookieRecordFor(const std::string& file, const std::string& number)
{
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    std::string bytes;
    if (fd >= 0) {
        char buffer[4096];
        ssize_t got = 0;
        while (bytes.size() <= kMostAuthorityBytes && (got = read(fd, buffer, sizeof buffer)) > 0) {
            bytes.append(buffer, static_cast<size_t>(got));
        }
        close(fd);
    }
    if (bytes.size() > kMostAuthorityBytes) {
        return std::string();
    }
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    // Each record: a family (2 bytes), then an address, a display number,
    // a name and the data, each its length (2 bytes) and its bytes.
    size_t at = 0;
    const auto field = [&bytes, &at](std::string* into) {
        if (at + 2 > bytes.size()) {
            return false;
        }
        const size_t length = (static_cast<unsigned char>(bytes[at]) << 8) | static_cast<unsigned char>(bytes[at + 1]);
        if (at + 2 + length > bytes.size()) {
            return false;
        }
        *into = bytes.substr(at + 2, length);
        at += 2 + length;
        return true;
    };
    std::string family, address, display, name, data;
    while (at + 2 <= bytes.size()) {
        family = bytes.substr(at, 2);
        at += 2;
        if (!field(&address) || !field(&display) || !field(&name) || !field(&data)) {
            break;
        }
        const unsigned kind = (static_cast<unsigned char>(family[0]) << 8) | static_cast<unsigned char>(family[1]);
        const bool here = kind == kFamilyWild || (kind == kFamilyLocal && address == host);
        if (here && (display.empty() || display == number) && name == kCookieName) {
            std::string record("\xFF\xFF", 2);
            appendField(record, std::string());
            appendField(record, std::string());
            appendField(record, name);
            appendField(record, data);
            return record;
        }
    }
    return std::string();
}

bool reachesXDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return (display && *display) || !findProgram("Xvfb").empty();
}

bool writeAuthorityFile(const std::string& path)
{
    char cookie[16];
    if (getrandom(cookie, sizeof cookie, 0) != static_cast<ssize_t>(sizeof cookie)) {
        e2d::log("web pages: no random bytes for the display's cookie: %s", std::strerror(errno));
        return false;
    }
    // One record for any address and display (the family "wild", 0xFFFF):
    // the server reads every record of the file, the clients find this one.
    std::string record("\xFF\xFF", 2);
    appendField(record, std::string());
    appendField(record, std::string());
    appendField(record, "MIT-MAGIC-COOKIE-1");
    appendField(record, std::string(cookie, sizeof cookie));
    return e2d::writeFileAtomically(path, record, 0600);
}

std::vector<char*> argumentsOf(std::vector<std::string>& words)
{
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    return argv;
}

std::string findProgram(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t at = 0;
    while (at <= folders.size()) {
        const size_t colon = std::min(folders.find(':', at), folders.size());
        const std::string folder = folders.substr(at, colon - at);
        at = colon + 1;
        if (folder.empty()) {
            continue;
        }
        const std::string candidate = folder + "/" + program;
        struct stat info {};
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::string();
}

std::unique_ptr<VirtualDisplay> VirtualDisplay::start(const std::string& authority)
{
    const std::string server = findProgram("Xvfb");
    if (server.empty()) {
        e2d::log("web pages: no display and no Xvfb to make one (install the xvfb package)");
        return nullptr;
    }
    if (!writeAuthorityFile(authority)) {
        return nullptr; // it has said why
    }
    if (s_launcher >= 0) {
        return startThroughLauncher(server);
    }
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        e2d::log("web pages: cannot start Xvfb: %s", std::strerror(errno));
        return nullptr;
    }
    // Everything the child needs is made before the fork.
    std::vector<std::string> words = serverWords(server, report[1], authority);
    std::vector<char*> argv = argumentsOf(words);
    const int lock = s_namesInside ? lockDisplay(argv[kDisplayWord]) : -1;
    if (s_namesInside && lock < 0) {
        e2d::log("web pages: cannot start Xvfb: no display number can be locked in /tmp: %s", std::strerror(errno));
        close(report[0]);
        close(report[1]);
        return nullptr;
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (lock >= 0) {
        finishLock(lock, pid);
    }
    if (pid < 0) {
        e2d::log("web pages: cannot start Xvfb: %s", std::strerror(errno));
        close(report[0]);
        close(report[1]);
        return nullptr;
    }
    if (pid == 0) {
        becomeServer(argv.data(), report[1], parent);
    }
    close(report[1]);
    const long number = leadingNumber(readLines(report[0], 1), kDisplayLimit);
    close(report[0]);
    if (number < 0) {
        e2d::log("web pages: Xvfb (%s) did not start a display", server.c_str());
        kill(pid, SIGKILL);
        process::waitForExit(pid, 2.0);
        return nullptr;
    }
    return std::unique_ptr<VirtualDisplay>(new VirtualDisplay(pid, ":" + std::to_string(number)));
}

std::unique_ptr<VirtualDisplay> VirtualDisplay::startThroughLauncher(const std::string& server)
{
    // One use; the socket stays open, as the launcher and the server live
    // while it does.
    const int launcher = s_launcher;
    s_launcher = -1;
    const char request = 'S';
    const std::string lines = send(launcher, &request, 1, MSG_NOSIGNAL) == 1 ? readLines(launcher, 2) : std::string();
    const long pid = leadingNumber(lines, 1L << 30);
    const size_t newline = lines.find('\n');
    const long number = newline == std::string::npos ? -1 : leadingNumber(lines.substr(newline + 1), kDisplayLimit);
    if (pid <= 0 || number < 0) {
        e2d::log("web pages: Xvfb (%s) did not start a display", server.c_str());
        if (pid > 0) {
            kill(static_cast<pid_t>(pid), SIGKILL);
        }
        return nullptr;
    }
    return std::unique_ptr<VirtualDisplay>(new VirtualDisplay(static_cast<pid_t>(pid), ":" + std::to_string(number)));
}

bool VirtualDisplay::startLauncher(const std::string& authority)
{
    const std::string server = findProgram("Xvfb");
    int ends[2];
    static bool forked = false;
    if (server.empty() || forked || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        return false; // start() says why when a page needs the display
    }
    std::vector<std::string> words = serverWords(server, ends[1], authority);
    std::vector<char*> argv = argumentsOf(words);
    const pid_t game = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        close(ends[0]);
        serveLauncher(ends[1], argv.data(), game);
    }
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        return false;
    }
    forked = true;
    s_launcher = ends[0];
    return true;
}

void VirtualDisplay::setNamesInside(bool inside, long first)
{
    s_namesInside = inside;
    s_firstNumber = first;
}

VirtualDisplay::~VirtualDisplay()
{
    kill(_pid, SIGTERM);
    if (!process::waitForExit(_pid, 2.0)) {
        kill(_pid, SIGKILL);
        process::waitForExit(_pid, 2.0);
    }
}

} // namespace web
} // namespace host
