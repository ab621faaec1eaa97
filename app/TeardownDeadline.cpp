#include "app/TeardownDeadline.h"

#include "app/StopSignals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace teardown_deadline {

namespace {

// The timer thread's own stack: it only sleeps, writes and ends.
constexpr size_t kTimerStackBytes = size_t{64} << 10;

constexpr char kLine[] =
    "game: the teardown ran past its 2 s (an onExit or a finalizer of the script held it); the game ends\n";
static_assert(kMillis == 2000, "the line names the time");

std::atomic<bool> s_armed{false};
std::atomic<bool> s_disarmed{false};
timespec s_deadline = {}; // set before the thread starts

// Writes what `stream` holds unless another thread is writing it (which
// could be this process's last act: its lock is never waited for).
void flushIfFree(std::FILE* stream)
{
    if (ftrylockfile(stream) == 0) {
        fflush_unlocked(stream);
        funlockfile(stream);
    }
}

void* watch(void*)
{
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &s_deadline, nullptr) == EINTR) {
    }
    if (s_disarmed.load()) {
        return nullptr;
    }
    flushIfFree(stdout);
    flushIfFree(stderr);
    const ssize_t written = write(STDERR_FILENO, kLine, sizeof(kLine) - 1);
    (void)written;
    const int signal = stop_signals::stopSignal();
    if (signal != 0) {
        stop_signals::endBySignal(signal);
    }
    _exit(kExitStatus);
}

} // namespace

void arm()
{
    if (s_armed.exchange(true)) {
        return;
    }
    clock_gettime(CLOCK_MONOTONIC, &s_deadline);
    s_deadline.tv_sec += static_cast<time_t>(kMillis / 1000);
    s_deadline.tv_nsec += static_cast<long>(kMillis % 1000) * 1000000L;
    if (s_deadline.tv_nsec >= 1000000000L) {
        s_deadline.tv_sec += 1;
        s_deadline.tv_nsec -= 1000000000L;
    }
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attributes, kTimerStackBytes);
    // No signal handler runs on the timer's thread.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    pthread_t thread;
    const int failed = pthread_create(&thread, &attributes, watch, nullptr);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    pthread_attr_destroy(&attributes);
    if (failed != 0) {
        std::fprintf(stderr, "game: no timer for the teardown (%s): nothing bounds its time\n", std::strerror(failed));
    }
}

void disarm()
{
    s_disarmed.store(true);
}

} // namespace teardown_deadline
