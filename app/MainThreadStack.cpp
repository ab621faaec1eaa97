#include "app/MainThreadStack.h"

#include "game/LuaBase/ScriptStack.h"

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
#include <cstdio>
#include <cstring>

namespace main_thread_stack {

namespace {

// How far from the stack pointer the fault of an overflow lies at most: the
// access that runs past the stack's end comes from the frame being entered.
constexpr uintptr_t kFrameReach = uintptr_t{256} << 10;
// The kernel's part of the scripts' stack, and the no-access guard at its
// lowest end.
constexpr size_t kKernelBytes = size_t{8} << 20;
constexpr size_t kGuardBytes = size_t{1} << 20;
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


// The start of the kernel's stack mapping of the main thread ("[stack]" in
// /proc/self/maps); 0 when it cannot be read.
uintptr_t kernelStackStart()
{
    std::FILE* maps = std::fopen("/proc/self/maps", "re");
    if (!maps) {
        return 0;
    }
    uintptr_t start = 0;
    char line[512];
    while (std::fgets(line, sizeof line, maps)) {
        if (std::strstr(line, "[stack]")) {
            unsigned long low = 0;
            unsigned long high = 0;
            if (std::sscanf(line, "%lx-%lx", &low, &high) == 2) {
                start = static_cast<uintptr_t>(low);
            }
            break;
        }
    }
    std::fclose(maps);
    return start;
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

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

} // namespace

size_t reserve()
{
    const uintptr_t top = stackTop();
    rlimit limit = {};
    if (top == 0 || getrlimit(RLIMIT_STACK, &limit) != 0) {
        return 0;
    }
    const uintptr_t page = pageSize();
    if (kSanitized) {
        // The address sanitizer keeps its own view of the main thread's
        // stack, taken from the limit before main: the stack stays as the
        // kernel gives it, and only the check bounds the scripts on it.
        const size_t size = limit.rlim_cur == RLIM_INFINITY ? kReserveBytes : static_cast<size_t>(limit.rlim_cur);
        ScriptStack::setBounds(top - size / page * page + kGuardBytes, size / page * page - kGuardBytes);
        return size;
    }
    // The kernel's part: its mapping extended down to kKernelBytes, within
    // the soft limit (a page short of it).
    size_t kernelPart = kKernelBytes;
    if (limit.rlim_cur != RLIM_INFINITY) {
        kernelPart = std::min<size_t>(kernelPart, static_cast<size_t>(limit.rlim_cur));
    }
    kernelPart = kernelPart / page * page;
    if (kernelPart > 2 * page) {
        touch(top - kernelPart + page);
    }
    const uintptr_t kernelStart = kernelStackStart();
    if (kernelStart == 0 || kernelStart >= top) {
        return 0;
    }
    // The rest of the scripts' stack right below it, as ordinary memory that
    // no limit on the stack's growth reaches: pages the recursion never
    // touches cost nothing (no reserve either); the lowest kGuardBytes are
    // no access, where an overflow faults.
    size_t below = kReserveBytes > top - kernelStart ? kReserveBytes - (top - kernelStart) : 0;
    const size_t left = addressSpaceLeft();
    if (left != SIZE_MAX && below > left / 4) {
        below = left / 4 / page * page;
        std::fprintf(stderr,
                     "game: the address space limit leaves the scripts' stack %zu MB below the kernel's (a quarter of "
                     "what is left)\n",
                     below >> 20);
    }
    uintptr_t bottom = kernelStart;
    // Halved while other mappings lie in the way.
    for (; below > 2 * kGuardBytes; below = below / 2 / page * page) {
        void* wanted = reinterpret_cast<void*>(kernelStart - below);
        void* mapped = mmap(wanted, below, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE | MAP_STACK, -1, 0);
        if (mapped == wanted) {
            mprotect(wanted, kGuardBytes, PROT_NONE);
            bottom = kernelStart - below + kGuardBytes;
            break;
        }
        if (mapped != MAP_FAILED) {
            munmap(mapped, below); // a kernel that took the address as a hint
        }
    }
    if (bottom == kernelStart) {
        // Only the kernel's part: its lowest page stays as the guard.
        bottom = kernelStart + page;
    }
    ScriptStack::setBounds(bottom, top - bottom);
    return top - bottom;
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
