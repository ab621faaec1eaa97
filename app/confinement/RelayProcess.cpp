#include "app/confinement/RelayProcess.h"

#include "host/runtime/ChildProcess.h"

#include <fcntl.h>
#include <linux/nsfs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// How long the guard waits for a relay's process to end once its pipe
// closes, and again once it is killed.
constexpr double kEndSeconds = 2.0;

// The namespace `kind` of process `pid`, open; -1 when it cannot be.
int openNamespace(pid_t pid, const char* kind)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/ns/" + kind;
    return open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

unsigned long long inodeOf(int fd)
{
    struct stat info {};
    return fd >= 0 && fstat(fd, &info) == 0 ? static_cast<unsigned long long>(info.st_ino) : 0;
}

} // namespace

bool openViewNamespaces(pid_t pid, unsigned long long netns, int* network, int* user, std::string* why)
{
    *network = openNamespace(pid, "net");
    const int networkError = errno;
    // The user namespace the network namespace belongs to, asked of the
    // network namespace itself: the first process's own may be one bwrap
    // made below it (as it drops its rights), which holds no right over
    // the network.
    *user = geteuid() != 0 && *network >= 0 ? ioctl(*network, NS_GET_USERNS) : -1;
    if (*user >= 0) {
        fcntl(*user, F_SETFD, FD_CLOEXEC);
    }
    const int ownUser = *user >= 0 ? openNamespace(getpid(), "user") : -1;
    if (*user >= 0 && inodeOf(*user) == inodeOf(ownUser)) {
        close(*user);
        *user = -1;
    }
    if (ownUser >= 0) {
        close(ownUser);
    }
    if (*network >= 0 && (netns == 0 || inodeOf(*network) == netns)) {
        return true;
    }
    *why = *network < 0 ? std::string("the view's network namespace cannot be opened: ") + std::strerror(networkError)
                        : std::string("the view's first process has gone");
    for (int* fd : {network, user}) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
    return false;
}

bool settleRelayProcess(pid_t parent, int quiet)
{
    if (!host::process::dieWithParent(parent)) {
        return false;
    }
    host::process::takeDefaultSignals();
    for (int standard = 0; standard < 3; ++standard) {
        dup2(quiet, standard);
    }
    return true;
}

RelayProcess::~RelayProcess()
{
    close(_life);
    if (!host::process::waitForExit(_pid, kEndSeconds)) {
        kill(_pid, SIGKILL);
        host::process::waitForExit(_pid, kEndSeconds);
    }
}
