/*
 * start() makes a sound ring and runs the sound-relay program on it in a forked child, and end()
 * stops and reaps that child. Before forking, start() places a copy of the ring and the write end
 * of a report pipe above kRingDescriptor and opens /dev/null. The child moves these onto standard
 * input and descriptor 3, closes everything else and execs. A failed exec writes its errno into
 * the pipe, while a successful one closes the pipe through its close-on-exec flag, which is how
 * the parent tells the two apart.
 */
#include "host/audio/SoundRelayProgram.h"

#include "host/audio/SoundRing.h"
#include "host/runtime/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host::sound_relay {

namespace {

constexpr const char* kProgramName = "sound-relay";

// Whether `pid` has ended within `millis` (it is reaped then).
bool reapedWithin(pid_t pid, int millis)
{
    // Looks every 5 ms: with millis 100 it calls waitpid at 0, 5, ... 100 ms, 21 times, then gives
    // up. ECHILD, meaning there is no such child left to wait for, also counts as ended.
    for (int waited = 0;; waited += 5) {
        const pid_t got = waitpid(pid, nullptr, WNOHANG);
        if (got == pid || (got < 0 && errno == ECHILD)) {
            return true;
        }
        if (waited >= millis) {
            return false;
        }
        usleep(5000);
    }
}

} // namespace

std::string program()
{
    return host::process::programBesideThisExecutable(kProgramName, E2D_SOUND_RELAY_PROGRAM);
}

bool start(Relay* relay, std::string* why)
{
    *relay = Relay();
    const std::string path = program();
    const int ring = SoundRing::create(why);
    if (ring < 0) {
        return false;
    }
    // The child's report of a failed start (closed by a successful exec),
    // and the relay's copy of the ring, both above the descriptor the ring
    // takes in the program, so that placing it there overwrites neither.
    int report[2] = {-1, -1};
    // F_DUPFD_CLOEXEC gives the lowest free descriptor from 4 up, so the child's dup2 onto 3 never
    // replaces this copy or the report's end.
    const int theirs = fcntl(ring, F_DUPFD_CLOEXEC, kRingDescriptor + 1);
    const int quiet = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (pipe2(report, O_CLOEXEC) == 0) {
        const int above = fcntl(report[1], F_DUPFD_CLOEXEC, kRingDescriptor + 1);
        close(report[1]);
        report[1] = above;
    }
    if (theirs < 0 || quiet < 0 || report[0] < 0 || report[1] < 0) {
        *why = std::string("its descriptors cannot be made: ") + std::strerror(errno);
        for (const int fd : {ring, theirs, quiet, report[0], report[1]}) {
            if (fd >= 0) {
                close(fd);
            }
        }
        return false;
    }
    char* argv[] = {const_cast<char*>(kProgramName), nullptr};
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // Only calls that are safe between fork and exec.
        if (!host::process::dieWithParent(parent)) {
            _exit(127);
        }
        int failure = 0;
        setpgid(0, 0);
        host::process::takeDefaultSignals();
        const int reportEnd = report[1];
        if (dup2(quiet, STDIN_FILENO) < 0 || dup2(theirs, kRingDescriptor) < 0) {
            failure = errno;
        } else {
            // Every other descriptor goes (the report's with the execution).
            close_range(kRingDescriptor + 1, static_cast<unsigned>(reportEnd) - 1, 0);
            close_range(static_cast<unsigned>(reportEnd) + 1, ~0U, 0);
            execve(path.c_str(), argv, environ);
            failure = errno;
        }
        (void)!write(reportEnd, &failure, sizeof failure);
        _exit(127);
    }
    // Saved before the closes below, which may change errno.
    const int forkError = errno;
    close(report[1]);
    close(theirs);
    close(quiet);
    if (pid < 0) {
        *why = std::string("it cannot be forked: ") + std::strerror(forkError);
        close(report[0]);
        close(ring);
        return false;
    }
    int failure = 0;
    if (host::process::programFailedToStart(report[0], pid, &failure)) {
        *why = path + " cannot be run: " + std::strerror(failure);
        close(ring);
        return false;
    }
    relay->pid = pid;
    relay->ring = ring;
    return true;
}

void end(Relay* relay, int graceMillis)
{
    if (relay->ring >= 0) {
        close(relay->ring);
        relay->ring = -1;
    }
    if (relay->pid <= 0) {
        return;
    }
    kill(relay->pid, SIGTERM);
    if (!reapedWithin(relay->pid, graceMillis)) {
        kill(relay->pid, SIGKILL);
        // Blocks once SIGKILL is sent, and waits again only when a signal interrupts the wait.
        while (waitpid(relay->pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    relay->pid = -1;
}

} // namespace host::sound_relay
