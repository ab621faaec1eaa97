#include "app/GameThread.h"

#include "app/StopSignals.h"
#include "app/TeardownDeadline.h"
#include "game/LuaBase/ScriptStack.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace game_thread {

namespace {

// How far from the stack pointer the fault of an overflow lies at most: the
// access that runs past the stack's end comes from the frame being entered.
constexpr uintptr_t kFrameReach = uintptr_t{256} << 10;
// The overflow handler's own stack.
constexpr size_t kSignalStackBytes = size_t{64} << 10;
// Below this a stack is not worth a thread of its own.
constexpr size_t kSmallestStackBytes = size_t{8} << 20;

constexpr char kOverflowLine[] =
    "game: the stack of the main thread overflowed, in a script's recursion too deep for it (through LuaJIT's "
    "library or nested coroutines); the game ends\n";

// Read by the overflow handler: set before the handler is installed.
pid_t s_gameThread = 0;
uintptr_t s_stackTop = 0;
struct sigaction s_previous = {};

uintptr_t pageSize()
{
    const long size = sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<uintptr_t>(size) : 4096;
}

uintptr_t stackPointerOf(void* context)
{
    const auto* machine = &static_cast<const ucontext_t*>(context)->uc_mcontext;
#if defined(__x86_64__)
    return static_cast<uintptr_t>(machine->gregs[REG_RSP]);
#elif defined(__aarch64__)
    return static_cast<uintptr_t>(machine->sp);
#else
    (void)machine;
    return 0;
#endif
}

// An overflow: a fault (not a signal sent) of the game thread, below its
// stack's top, next to its stack pointer.
bool isOverflow(const siginfo_t* info, void* context)
{
    if (info->si_code <= 0 || static_cast<pid_t>(syscall(SYS_gettid)) != s_gameThread) {
        return false;
    }
    const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
    const uintptr_t sp = stackPointerOf(context);
    return sp != 0 && address < s_stackTop && address + kFrameReach >= sp && address <= sp + kFrameReach;
}

void onFault(int signal, siginfo_t* info, void* context)
{
    if (isOverflow(info, context)) {
        const ssize_t written = write(STDERR_FILENO, kOverflowLine, sizeof(kOverflowLine) - 1);
        (void)written;
        struct sigaction fallback = {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        sigaction(signal, &fallback, nullptr);
    } else {
        sigaction(signal, &s_previous, nullptr);
        if (info->si_code <= 0) {
            raise(signal); // sent, not a fault: it comes again to the handler now in place
            return;
        }
    }
    // The faulting access runs again and meets the handler now in place.
}

// Handles SIGSEGV of the calling thread, whose stack's top is `top`, on a
// stack of its own, naming an overflow of that stack.
void watchOverflow(uintptr_t top)
{
    s_gameThread = static_cast<pid_t>(syscall(SYS_gettid));
    s_stackTop = top;
    void* signalStack = mmap(nullptr, kSignalStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (signalStack == MAP_FAILED) {
        return;
    }
    stack_t alternate = {};
    alternate.ss_sp = signalStack;
    alternate.ss_size = kSignalStackBytes;
    if (sigaltstack(&alternate, nullptr) != 0) {
        munmap(signalStack, kSignalStackBytes);
        return;
    }
    struct sigaction action = {};
    action.sa_sigaction = onFault;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigaction(SIGSEGV, &action, &s_previous);
}

// Bytes of address space the process may still map under RLIMIT_AS
// (SIZE_MAX without a limit).
size_t addressSpaceLeft()
{
    rlimit limit = {};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return SIZE_MAX;
    }
    std::FILE* statm = std::fopen("/proc/self/statm", "re");
    unsigned long pages = 0;
    if (statm) {
        if (std::fscanf(statm, "%lu", &pages) != 1) {
            pages = 0;
        }
        std::fclose(statm);
    }
    const size_t used = static_cast<size_t>(pages) * pageSize();
    return used < limit.rlim_cur ? static_cast<size_t>(limit.rlim_cur) - used : 0;
}

// The game thread's stack: `size` bytes from `lowest` up, above the guard.
struct Stack {
    char* lowest = nullptr;
    size_t size = 0;
};

// Maps the stack and its guard wherever there is room: kStackBytes, or a
// quarter of the address space left under a tight limit (said in one line),
// halved while the mapping fails. An empty stack when not even
// kSmallestStackBytes can be had.
Stack mapStack()
{
    const uintptr_t page = pageSize();
    size_t size = kStackBytes;
    const size_t left = addressSpaceLeft();
    if (left != SIZE_MAX && size > left / 4) {
        size = left / 4 / page * page;
        std::fprintf(stderr,
                     "game: the address space limit leaves the scripts' stack %zu MB (a quarter of what is left)\n",
                     size >> 20);
    }
    for (; size >= kSmallestStackBytes; size = size / 2 / page * page) {
        void* mapped = mmap(nullptr, kGuardBytes + size, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
        if (mapped == MAP_FAILED) {
            continue;
        }
        mprotect(mapped, kGuardBytes, PROT_NONE);
        return Stack{static_cast<char*>(mapped) + kGuardBytes, size};
    }
    return Stack{};
}

// What the game thread starts with.
struct Start {
    const std::function<int()>* game = nullptr;
    Stack stack;
    sigset_t signals; // the mask to play with
};

void* playOnThread(void* argument)
{
    const Start* start = static_cast<const Start*>(argument);
    const auto lowest = reinterpret_cast<uintptr_t>(start->stack.lowest);
    ScriptStack::setBounds(lowest, start->stack.size);
    watchOverflow(lowest + start->stack.size);
    // Every signal is still blocked here: the stop signals' handlers hand
    // them to this thread from now on, before any can come.
    stop_signals::followToThisThread();
    pthread_sigmask(SIG_SETMASK, &start->signals, nullptr);
    std::exit((*start->game)());
}

// Plays the game on the calling thread, the checks scaled to its stack.
int playHere(const std::function<int()>& game, const char* why)
{
    pthread_attr_t attributes;
    void* lowest = nullptr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstack(&attributes, &lowest, &size);
        pthread_attr_destroy(&attributes);
    }
    std::fprintf(stderr, "game: %s: the scripts play on the first thread's stack of %zu MB\n", why, size >> 20);
    if (lowest && size > 2 * pageSize()) {
        // Its lowest page stays as the guard.
        ScriptStack::setBounds(reinterpret_cast<uintptr_t>(lowest) + pageSize(), size - pageSize());
        watchOverflow(reinterpret_cast<uintptr_t>(lowest) + size);
    }
    return game();
}

} // namespace

int run(const std::function<int()>& game)
{
    static Start start; // outlives this frame: the game thread reads it
    start.game = &game;
    start.stack = mapStack();
    if (!start.stack.lowest) {
        return playHere(game, "no room for the scripts' stack");
    }
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstack(&attributes, start.stack.lowest, start.stack.size);
    // Every signal blocked while the thread starts, and in this thread for
    // good: they go to the game's threads.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &start.signals);
    pthread_t thread;
    const int failed = pthread_create(&thread, &attributes, playOnThread, &start);
    pthread_attr_destroy(&attributes);
    if (failed != 0) {
        pthread_sigmask(SIG_SETMASK, &start.signals, nullptr);
        munmap(start.stack.lowest - kGuardBytes, kGuardBytes + start.stack.size);
        return playHere(game, std::strerror(failed));
    }
    // The game thread ends the process; this one only waits. Should the
    // game thread end without (unwound past what catches a thread exit),
    // the process ends here, as the teardown's deadline ends it.
    void* status = nullptr;
    pthread_join(thread, &status);
    teardown_deadline::endTheProcess("game: the game's thread ended before the game (a thread exit the script called "
                                     "where nothing could end the game in order); the game ends\n");
}

} // namespace game_thread
