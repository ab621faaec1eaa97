#include "engine/platform/linux/DesktopOpener.h"

#include "engine/core/Log.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <strings.h>
#include <time.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>

extern char** environ;

namespace e2d::desktop_opener {

namespace {

// The game's end of the socket to the helper; -1 while none runs.
int s_helper = -1;
std::mutex s_mutex;

// Each URL goes to the helper as its length (this host's byte order), then
// its bytes.
using Length = uint32_t;

// The helper's URL, read into memory that exists before the fork.
char s_url[kMaxURLLength + 1];
// The schemes taken besides http and https, set before the fork.
std::vector<std::string> s_schemes;

bool isSchemeCharacter(char c, bool first)
{
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return letter || (!first && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
}

// Whether the `length` bytes at `scheme` name `name` (lower case), in any case.
bool isScheme(const char* scheme, size_t length, const char* name)
{
    return std::strlen(name) == length && strncasecmp(scheme, name, length) == 0;
}

// The helper's rate limit: the times of the last kMaxOpensPerWindow opens.
struct RateLimit {
    double opens[kMaxOpensPerWindow] = {};
    int next = 0;
    double lastRefusalLogged = -1e9;

    // Whether one more open is within the limit at `now` (seconds); counts it when it is.
    bool take(double now)
    {
        if (opens[next] != 0 && now - opens[next] < kRateWindowSeconds) {
            return false;
        }
        opens[next] = now;
        next = (next + 1) % kMaxOpensPerWindow;
        return true;
    }
};

double secondsNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Never 0, the mark of an unused slot.
    return 1.0 + static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Starts xdg-open with `url` (terminated) as its one argument, with every
// signal at its default and none blocked (the helper ignores SIGCHLD;
// xdg-open must not). Allocates nothing: the helper calls it. The child's
// id, or -1 with the error in `error`.
pid_t spawnXdgOpen(char* url, int* error)
{
    char program[] = "xdg-open";
    char* argv[] = {program, url, nullptr};
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    *error = posix_spawnp(&pid, program, nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    return *error == 0 ? pid : -1;
}

// The helper's log line, on standard output as the engine's log writes.
void helperLog(const char* line)
{
    const ssize_t ignored = write(STDOUT_FILENO, line, std::strlen(line));
    (void)ignored;
}

bool readFully(int fd, void* buffer, size_t size)
{
    char* bytes = static_cast<char*>(buffer);
    while (size > 0) {
        const ssize_t got = read(fd, bytes, size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        bytes += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

bool writeFully(int fd, const void* buffer, size_t size)
{
    const char* bytes = static_cast<const char*>(buffer);
    while (size > 0) {
        // No SIGPIPE when the helper has gone: the failure is reported instead.
        const ssize_t sent = send(fd, bytes, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        bytes += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

// The helper: opens every URL read from `fd` until the game's end closes.
// The game may have threads by now (libraries start some as they load), and
// a fork copies only the calling thread: from here on nothing allocates or
// takes a lock another thread might have held.
[[noreturn]] void serve(int fd, pid_t game)
{
    // Dies with the game, even when the game died before this was set.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != game) {
        _exit(0);
    }
    // The openers' exit statuses are of no interest: the kernel reaps them.
    signal(SIGCHLD, SIG_IGN);
    RateLimit rate;
    Length length = 0;
    while (readFully(fd, &length, sizeof length)) {
        if (length > kMaxURLLength) {
            helperLog("DesktopOpener: refused a URL over the length limit\n");
            // Its bytes are read past, a piece at a time.
            for (Length left = length; left > 0;) {
                const size_t piece = left < kMaxURLLength ? left : kMaxURLLength;
                if (!readFully(fd, s_url, piece)) {
                    _exit(0);
                }
                left -= static_cast<Length>(piece);
            }
            continue;
        }
        if (!readFully(fd, s_url, length)) {
            break;
        }
        s_url[length] = '\0';
        if (!isOpenableURL(s_url, length, s_schemes)) {
            helperLog("DesktopOpener: refused a URL that is not an http, https or declared-scheme URL\n");
            continue;
        }
        const double now = secondsNow();
        if (!rate.take(now)) {
            if (now - rate.lastRefusalLogged >= kRateWindowSeconds) {
                rate.lastRefusalLogged = now;
                helperLog("DesktopOpener: refused URLs over the rate limit\n");
            }
            continue;
        }
        int error = 0;
        if (spawnXdgOpen(s_url, &error) < 0) {
            helperLog("DesktopOpener: cannot run xdg-open\n");
        }
    }
    _exit(0);
}

} // namespace

bool isOpenableURL(const char* url, size_t length, const std::vector<std::string>& schemes)
{
    if (length == 0 || length > kMaxURLLength || url[0] == '-') {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        if (c < 0x20 || c == 0x7F) {
            return false;
        }
    }
    size_t colon = 0;
    while (colon < length && isSchemeCharacter(url[colon], colon == 0)) {
        ++colon;
    }
    if (colon == 0 || colon >= length || url[colon] != ':' || isScheme(url, colon, "file")) {
        return false;
    }
    if (isScheme(url, colon, "http") || isScheme(url, colon, "https")) {
        // "://" and a host.
        return length > colon + 3 && std::strncmp(url + colon, "://", 3) == 0 && url[colon + 3] != '/';
    }
    for (const std::string& scheme : schemes) {
        if (isScheme(url, colon, scheme.c_str()) && length > colon + 1) {
            return true;
        }
    }
    return false;
}

void allowSchemes(const std::vector<std::string>& schemes)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_schemes = schemes;
}

bool start()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    if (s_helper >= 0) {
        log("DesktopOpener: the helper already runs");
        return false;
    }
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        log("DesktopOpener: cannot make the helper's socket: %s", std::strerror(errno));
        return false;
    }
    const pid_t game = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        log("DesktopOpener: cannot start the helper: %s", std::strerror(errno));
        close(ends[0]);
        close(ends[1]);
        return false;
    }
    if (pid == 0) {
        close(ends[0]);
        serve(ends[1], game);
    }
    close(ends[1]);
    s_helper = ends[0];
    return true;
}

int handOverHelper()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    const int fd = s_helper;
    s_helper = -1;
    return fd;
}

void useHelper(int fd)
{
    if (fd < 0) {
        return;
    }
    std::lock_guard<std::mutex> lock(s_mutex);
    if (s_helper >= 0) {
        close(fd);
        return;
    }
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    s_helper = fd;
}

bool hasHelper()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_helper >= 0;
}

bool open(const std::string& url)
{
    if (url.size() > kMaxURLLength) {
        log("DesktopOpener: refused a URL of %zu bytes (at most %zu)", url.size(), kMaxURLLength);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        if (!isOpenableURL(url.c_str(), url.size(), s_schemes)) {
            log("DesktopOpener: refused a URL that is not an http, https or declared-scheme URL");
            return false;
        }
        if (s_helper >= 0) {
            const Length length = static_cast<Length>(url.size());
            if (writeFully(s_helper, &length, sizeof length) && writeFully(s_helper, url.data(), url.size())) {
                return true;
            }
            log("DesktopOpener: the helper has gone (%s); URLs open from this process", std::strerror(errno));
            close(s_helper);
            s_helper = -1;
        }
    }
    std::string argument = url;
    int error = 0;
    const pid_t pid = spawnXdgOpen(argument.data(), &error);
    if (pid < 0) {
        log("DesktopOpener: cannot run xdg-open: %s", std::strerror(error));
        return false;
    }
    // The opener may run as long as the browser it starts: reap it aside.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

} // namespace e2d::desktop_opener
