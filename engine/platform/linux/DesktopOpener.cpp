#include "engine/platform/linux/DesktopOpener.h"

#include "engine/core/Log.h"

#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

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
        int error = 0;
        if (spawnXdgOpen(s_url, &error) < 0) {
            helperLog("DesktopOpener: cannot run xdg-open\n");
        }
    }
    _exit(0);
}

} // namespace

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

bool open(const std::string& url)
{
    if (url.size() > kMaxURLLength) {
        log("DesktopOpener: refused a URL of %zu bytes (at most %zu)", url.size(), kMaxURLLength);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(s_mutex);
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
