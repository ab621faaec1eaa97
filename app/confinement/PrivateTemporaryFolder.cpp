#include "app/confinement/PrivateTemporaryFolder.h"

#include "app/confinement/ProcessSandbox.h"
#include "engine/platform/FileUtils.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kRemove = 'R';
constexpr char kRemoved = 'D';

// The remover: waits on `fd` for the word or for the game's end, then
// removes `folder`, confined to that, and answers.
[[noreturn]] void removeWhenAsked(int fd, const std::string& folder)
{
    // A stop signal to the game's process group must not stop the cleaning.
    for (int stop : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
        signal(stop, SIG_IGN);
    }
    // Nothing of the game's stays open here (its output, its helpers' sockets).
    if (fd != 3) {
        dup2(fd, 3);
    }
    close_range(4, ~0U, 0);
    const int quiet = open("/dev/null", O_RDWR);
    for (int standard = 0; standard < 3 && quiet >= 0; ++standard) {
        dup2(quiet, standard);
    }
    if (quiet > 3) {
        close(quiet);
    }
    char word = 0;
    while (read(3, &word, 1) < 0 && errno == EINTR) {
    }
    if (confineToRemoving(folder)) {
        // What is inside, then the folder, which the confinement lets go only
        // as a folder (remove() tries it as a file first).
        e2d::FileUtils::getInstance()->removeDirectory(folder + '/');
        rmdir(folder.c_str());
    }
    const ssize_t answered = send(3, &kRemoved, 1, MSG_NOSIGNAL);
    (void)answered;
    _exit(0);
}

} // namespace

PrivateTemporaryFolder::PrivateTemporaryFolder()
{
    const char* shared = std::getenv("TMPDIR");
    const std::string parent = shared && shared[0] == '/' ? shared : "/tmp";
    std::string pattern = parent;
    while (pattern.size() > 1 && pattern.back() == '/') {
        pattern.pop_back();
    }
    pattern += (pattern == "/" ? "game-XXXXXX" : "/game-XXXXXX");
    // mkdtemp makes it 0700.
    if (!mkdtemp(&pattern[0])) {
        std::fprintf(stderr, "game: cannot make a private temporary folder in %s (%s); the game has none\n",
                     parent.c_str(), std::strerror(errno));
        return;
    }
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0) {
        const pid_t pid = fork();
        if (pid == 0) {
            close(ends[0]);
            removeWhenAsked(ends[1], pattern);
        }
        close(ends[1]);
        if (pid > 0) {
            _remover = ends[0];
            _removerPid = pid;
        } else {
            close(ends[0]);
        }
    }
    if (_remover < 0) {
        std::fprintf(stderr, "game: cannot start the remover of the temporary folder %s (%s); it will stay\n",
                     pattern.c_str(), std::strerror(errno));
    }
    _path = pattern;
    setenv("TMPDIR", _path.c_str(), 1);
}

PrivateTemporaryFolder::~PrivateTemporaryFolder()
{
    if (_remover < 0) {
        return;
    }
    char answer = 0;
    pollfd ready{_remover, POLLIN, 0};
    const bool removed = send(_remover, &kRemove, 1, MSG_NOSIGNAL) == 1 &&
                         poll(&ready, 1, kRemoveTimeoutSeconds * 1000) == 1 && read(_remover, &answer, 1) == 1 &&
                         answer == kRemoved;
    close(_remover);
    if (removed) {
        waitpid(_removerPid, nullptr, 0);
    }
}
