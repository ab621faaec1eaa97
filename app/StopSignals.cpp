#include "app/StopSignals.h"

#include "app/confinement/StopGuard.h"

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

// Where a stop signal came from: sent to the game itself (or its process
// group), or forwarded by the stop guard. Each is counted on its own.
enum Source : int { kDirect = 0, kForwarded, kSources };

// Everything the handlers touch: set before they are installed, or
// lock-free atomics.
pthread_t s_mainThread;
InterruptFunction s_interrupt = nullptr;
pid_t s_guard = 0;
std::atomic<int> s_signal{0};
std::atomic<int64_t> s_signalMillis[kSources] = {}; // when the first one of each source came
static_assert(std::atomic<int64_t>::is_always_lock_free, "the signal handlers need lock-free flags");
std::atomic<int> s_stage{kRunning};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handlers need lock-free flags");

// True when the signal was handed on to the main thread instead, with its
// source (another thread's handler queues it to the main thread).
bool forwardedToMainThread(int signal, Source source = kDirect)
{
    if (pthread_equal(pthread_self(), s_mainThread)) {
        return false;
    }
    sigval value = {};
    value.sival_int = source;
    pthread_sigqueue(s_mainThread, signal, value);
    return true;
}

Source sourceOf(const siginfo_t* info)
{
    if (info && info->si_code == SI_QUEUE) {
        if (info->si_pid == getpid() && info->si_value.sival_int == kForwarded) {
            return kForwarded; // handed on by another thread
        }
        if (s_guard != 0 && info->si_pid == s_guard) {
            return kForwarded;
        }
    }
    return kDirect;
}

void onStopSignal(int signal, siginfo_t* info, void*)
{
    const int savedErrno = errno;
    const Source source = sourceOf(info);
    if (!forwardedToMainThread(signal, source)) {
        const int64_t now = nowMillis();
        int64_t unset = 0;
        s_signalMillis[source].compare_exchange_strong(unset, now);
        int expected = 0;
        if (s_signal.compare_exchange_strong(expected, signal)) {
            s_stage = kWaiting;
            alarm(kInterruptSeconds);
        } else if (unset != 0 && now - unset >= kRepeatMillis) {
            endBySignal(signal); // the second one from that source
        }
        // Else the first one again: senders such as timeout(1) signal both
        // the process and its process group, and a signal to the group
        // reaches the game both directly and through the guard.
    }
    errno = savedErrno;
}

void onAlarm(int signal)
{
    const int savedErrno = errno;
    if (!forwardedToMainThread(signal)) {
        const int stopSignal = s_signal.load();
        if (s_stage.load() != kWaiting || stopSignal == 0) {
            endBySignal(stopSignal != 0 ? stopSignal : SIGTERM);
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

void handleWithSource(int signal, void (*handler)(int, siginfo_t*, void*))
{
    struct sigaction action = {};
    action.sa_sigaction = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    sigaction(signal, &action, nullptr);
}

} // namespace

void endBySignal(int signal)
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

int64_t nowMillis()
{
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void install(InterruptFunction interrupt)
{
    s_mainThread = pthread_self();
    s_interrupt = interrupt;
    s_guard = stop_guard::guardProcess();
    handle(SIGALRM, onAlarm);
    handleWithSource(SIGINT, onStopSignal);
    handleWithSource(SIGTERM, onStopSignal);
}

void followToThisThread()
{
    s_mainThread = pthread_self();
}

bool stopRequested()
{
    return s_signal.load(std::memory_order_relaxed) != 0;
}

int stopSignal()
{
    return s_signal.load();
}

void beginTeardown()
{
    if (stopRequested() && s_stage.exchange(kTearingDown) != kTearingDown) {
        // The teardown's deadline comes first, with its line.
        alarm(kTeardownSeconds + 1);
        stop_guard::reportTeardown();
    }
}

} // namespace stop_signals
