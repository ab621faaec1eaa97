#include "app/MainThreadStack.h"

#include <signal.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>

namespace main_thread_stack {

namespace {

// How far from the stack pointer the fault of an overflow lies at most: the
// access that runs past the stack's end comes from the frame being entered.
constexpr uintptr_t kFrameReach = uintptr_t{256} << 10;
// The overflow handler's own stack.
constexpr size_t kSignalStackBytes = size_t{64} << 10;

constexpr char kOverflowLine[] =
    "game: the stack of the main thread overflowed, in a script's recursion too deep for it (through LuaJIT's "
    "library or nested coroutines); the game ends\n";

// Set by watchOverflow(), read by the handler.
pid_t s_mainThread = 0;
uintptr_t s_stackTop = 0;
struct sigaction s_previous = {};

// The probe of reserve(): a fault while touching the reserve's lowest page
// comes back here.
sigjmp_buf s_probe;

void onProbeFault(int)
{
    siglongjmp(s_probe, 1);
}

uintptr_t pageSize()
{
    const long size = sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<uintptr_t>(size) : 4096;
}

// The end of the main thread's stack mapping: the file name the kernel
// wrote last at its top when it started the program, rounded up to a page.
uintptr_t stackTop()
{
    const auto* name = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    if (!name) {
        return 0;
    }
    const uintptr_t page = pageSize();
    const uintptr_t end = reinterpret_cast<uintptr_t>(name) + std::strlen(name) + 1;
    return (end + page - 1) / page * page;
}

// Writes the byte at `address` below the stack, which the kernel then maps as
// part of the stack; false when it cannot (the limit, or another mapping).
bool touch(uintptr_t address)
{
    struct sigaction probe = {};
    probe.sa_handler = onProbeFault;
    sigemptyset(&probe.sa_mask);
    struct sigaction previousSegv = {};
    struct sigaction previousBus = {};
    sigaction(SIGSEGV, &probe, &previousSegv);
    sigaction(SIGBUS, &probe, &previousBus);
    volatile bool touched = false;
    if (sigsetjmp(s_probe, 1) == 0) {
        *reinterpret_cast<volatile char*>(address) = 0;
        touched = true;
    }
    sigaction(SIGSEGV, &previousSegv, nullptr);
    sigaction(SIGBUS, &previousBus, nullptr);
    return touched;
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

// An overflow: a fault (not a signal sent) of the main thread, below its
// stack's top, next to its stack pointer (every page between the pointer and
// the top is mapped).
bool isOverflow(const siginfo_t* info, void* context)
{
    if (info->si_code <= 0 || static_cast<pid_t>(syscall(SYS_gettid)) != s_mainThread) {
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

} // namespace

size_t reserve()
{
    const uintptr_t top = stackTop();
    const uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    rlimit limit = {};
    if (top <= here || getrlimit(RLIMIT_STACK, &limit) != 0) {
        return 0;
    }
    if (limit.rlim_cur == RLIM_INFINITY) {
        return SIZE_MAX; // it grows as far as the address space lets it
    }
    const uintptr_t page = pageSize();
    const size_t used = top - here + page;
    size_t size = kReserveBytes;
    if (limit.rlim_max != RLIM_INFINITY) {
        size = std::min<size_t>(size, limit.rlim_max);
    }
    // Halved while the address space below the stack is too short for it.
    const rlimit raised = {std::max<rlim_t>(size, limit.rlim_cur), limit.rlim_max};
    bool grown = false;
    if (setrlimit(RLIMIT_STACK, &raised) == 0) {
        for (; size > used && size > limit.rlim_cur; size /= 2) {
            if (touch(top - size / page * page)) {
                grown = true;
                break;
            }
        }
        setrlimit(RLIMIT_STACK, &limit);
    }
    return grown ? size / page * page : static_cast<size_t>(limit.rlim_cur);
}

void watchOverflow()
{
    s_mainThread = static_cast<pid_t>(syscall(SYS_gettid));
    s_stackTop = stackTop();
    if (s_stackTop == 0) {
        return;
    }
    void* signalStack =
        mmap(nullptr, kSignalStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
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

} // namespace main_thread_stack
