#include "app/StopSignals.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>

namespace stop_signals {

namespace {

// Where a pending stop stands; SIGALRM moves it on.
enum Stage : int {
    kRunning = 0,     // no stop signal yet
    kWaiting,         // the clean stop is due at the next tick
    kInterrupted,     // the scripts were interrupted; the next alarm ends the process
    kTearingDown,     // the frame clock has stopped; the next alarm ends the process
};

// A signal this soon after the first is the same request sent twice.
constexpr int64_t kRepeatMillis = 100;

// Everything the handlers touch: set before they are installed, or
// lock-free atomics.
pthread_t s_mainThread;
InterruptFunction s_interrupt = nullptr;
std::atomic<int> s_signal{0};
std::atomic<int64_t> s_signalMillis{0}; // when the first one came
static_assert(std::atomic<int64_t>::is_always_lock_free, "the signal handlers need lock-free flags");
std::atomic<int> s_stage{kRunning};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handlers need lock-free flags");

// Async-signal-safe: the signal's default action, unblocked, raised on this
// thread. For SIGINT and SIGTERM that ends the whole process.
void endNow(int signal)
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigaddset(&unblocked, signal);
    pthread_sigmask(SIG_UNBLOCK, &unblocked, nullptr);
    raise(signal);
    _exit(128 + signal); // not reached
}

// Milliseconds of the monotonic clock (async-signal-safe).
int64_t nowMillis()
{
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// True when the signal was handed on to the main thread instead.
bool forwardedToMainThread(int signal)
{
    if (pthread_equal(pthread_self(), s_mainThread)) {
        return false;
    }
    pthread_kill(s_mainThread, signal);
    return true;
}

void onStopSignal(int signal)
{
    const int savedErrno = errno;
    if (!forwardedToMainThread(signal)) {
        const int64_t now = nowMillis();
        if (s_signal.load() == 0) {
            s_signalMillis = now;
        }
        int expected = 0;
        if (s_signal.compare_exchange_strong(expected, signal)) {
            s_stage = kWaiting;
            alarm(kInterruptSeconds);
        } else if (now - s_signalMillis.load() >= kRepeatMillis) {
            endNow(signal); // the second one
        }
        // Else the first one again: senders such as timeout(1) signal both
        // the process and its process group.
    }
    errno = savedErrno;
}

void onAlarm(int signal)
{
    const int savedErrno = errno;
    if (!forwardedToMainThread(signal)) {
        const int stopSignal = s_signal.load();
        if (s_stage.load() != kWaiting || stopSignal == 0) {
            endNow(stopSignal != 0 ? stopSignal : SIGTERM);
        }
        s_stage = kInterrupted;
        alarm(kStopGraceSeconds - kInterruptSeconds);
        if (s_interrupt) {
            s_interrupt(stopSignal);
        }
    }
    errno = savedErrno;
}

void handle(int signal, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

} // namespace

void install(InterruptFunction interrupt)
{
    s_mainThread = pthread_self();
    s_interrupt = interrupt;
    handle(SIGALRM, onAlarm);
    handle(SIGINT, onStopSignal);
    handle(SIGTERM, onStopSignal);
}

bool stopRequested()
{
    return s_signal.load(std::memory_order_relaxed) != 0;
}

void beginTeardown()
{
    if (stopRequested()) {
        s_stage = kTearingDown;
        alarm(kTeardownSeconds);
    }
}

} // namespace stop_signals
