#include "app/confinement/NetworkRelay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The descriptors the keeper and pasta hold, at these numbers: the
// keeper's pipe, pasta's report, the network and the user namespaces.
constexpr int kLifeFd = 3;
constexpr int kReadyFd = 4;
constexpr int kNetworkFd = 5;
constexpr int kUserFd = 6;
// Where the descriptors go on their way to those numbers.
constexpr int kAsideFd = 64;

// The port the name resolver listens at, and its settings.
constexpr const char* kResolverPort = "53";
constexpr const char* kResolverSettings = "/etc/resolv.conf";

// Whether the resolver's settings name a name server on the machine's
// loopback (dnsmasq's or unbound's 127.0.0.1, say).
bool resolverOnLoopback()
{
    std::ifstream settings(kResolverSettings);
    std::string line;
    for (int lines = 0; lines < 1000 && std::getline(settings, line); ++lines) {
        std::istringstream words(line);
        std::string keyword;
        std::string address;
        words >> keyword >> address;
        in_addr v4 {};
        in6_addr v6 {};
        if (keyword == "nameserver" &&
            ((inet_pton(AF_INET, address.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127) ||
             (inet_pton(AF_INET6, address.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6)))) {
            return true;
        }
    }
    return false;
}

// In the keeper: starts pasta (`argv`), ends it once the guard's end of the
// pipe at kLifeFd closes, and ends as pasta does. Only calls that are safe
// after a fork.
[[noreturn]] void keep(char** argv, int quiet)
{
    const pid_t keeper = getpid();
    const pid_t pasta = fork();
    if (pasta == 0) {
        // Run as root pasta keeps its credentials, and so this: it ends
        // with the keeper, however that ends. Its signals are as a program
        // expects them (pasta needs SIGPIPE's default).
        if (!settleRelayProcess(keeper, quiet)) {
            _exit(127);
        }
        close(quiet);
        close(kLifeFd);
        execve(argv[0], argv, environ);
        _exit(127);
    }
    close(kReadyFd);
    close(kNetworkFd);
    close(kUserFd);
    close(quiet);
    const int ended = pasta > 0 ? static_cast<int>(syscall(SYS_pidfd_open, pasta, 0)) : -1;
    for (;;) {
        pollfd waiting[2] = {{kLifeFd, POLLIN, 0}, {ended, POLLIN, 0}};
        const int polled = poll(waiting, ended >= 0 ? 2 : 1, -1);
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled < 0 || waiting[0].revents != 0) {
            if (pasta > 0) {
                kill(pasta, SIGKILL);
            }
            break;
        }
        if (waiting[1].revents != 0) {
            break; // pasta ended (and said so on its report, or closed it)
        }
    }
    if (pasta > 0) {
        while (waitpid(pasta, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    _exit(0);
}

// Moves `fd` to `number` (nothing for -1).
void moveTo(int fd, int number)
{
    if (fd >= 0) {
        dup2(fd, number);
    }
}

} // namespace

std::unique_ptr<NetworkRelay> NetworkRelay::start(const std::string& pasta, pid_t pid, unsigned long long netns,
                                                  int ready, std::string* why)
{
    // As a user the view has a user namespace of its own, which pasta
    // enters first: the network namespace belongs to it.
    int network = -1;
    int user = -1;
    if (!openViewNamespaces(pid, netns, &network, &user, why)) {
        close(ready);
        return nullptr;
    }
    int life[2] = {-1, -1};
    const int quiet = open("/dev/null", O_RDWR | O_CLOEXEC);
    const auto giveUp = [&](const std::string& reason) {
        *why = reason;
        for (const int fd : {ready, network, user, life[0], life[1], quiet}) {
            if (fd >= 0) {
                close(fd);
            }
        }
        return nullptr;
    };
    if (quiet < 0 || pipe2(life, O_CLOEXEC) != 0) {
        return giveUp(std::string("its pipe cannot be made: ") + std::strerror(errno));
    }
    // The namespace is named by the descriptor pasta holds, never by a path
    // a process id could come to name again. Of the machine's loopback it
    // carries the resolver's port alone, where the resolver is there (the
    // ports the game is told about: LoopbackRelay.h).
    std::vector<std::string> words = {pasta, "-f", "-q", "--config-net", "-t", "none", "-u", "none", "-T", "none",
                                      "-U", resolverOnLoopback() ? kResolverPort : "none", "--no-map-gw", "-P",
                                      "/proc/self/fd/" + std::to_string(kReadyFd)};
    if (geteuid() == 0) {
        words.insert(words.end(), {"--runas", "0"});
    }
    if (user >= 0) {
        words.insert(words.end(), {"--userns", "/proc/self/fd/" + std::to_string(kUserFd)});
    }
    words.insert(words.end(), {"--netns", "/proc/self/fd/" + std::to_string(kNetworkFd)});
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    const pid_t keeper = fork();
    if (keeper == 0) {
        // Out of the terminal's foreground group: its Ctrl-C is the guard's.
        setpgid(0, 0);
        const int moved[] = {life[0], ready, network, user, quiet};
        int aside[5];
        for (int i = 0; i < 5; ++i) {
            aside[i] = moved[i] >= 0 ? fcntl(moved[i], F_DUPFD, kAsideFd) : -1;
        }
        moveTo(aside[0], kLifeFd);
        moveTo(aside[1], kReadyFd);
        moveTo(aside[2], kNetworkFd);
        moveTo(aside[3], kUserFd);
        const int quietFd = kUserFd + 1;
        moveTo(aside[4], quietFd);
        syscall(SYS_close_range, quietFd + 1, ~0U, 0);
        if (user < 0) {
            close(kUserFd);
        }
        keep(argv.data(), quietFd);
    }
    const int forkError = errno;
    close(life[0]);
    life[0] = -1;
    if (keeper < 0) {
        return giveUp(std::string("it cannot be forked: ") + std::strerror(forkError));
    }
    for (const int fd : {ready, network, user, quiet}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    return std::unique_ptr<NetworkRelay>(new NetworkRelay(keeper, life[1]));
}
