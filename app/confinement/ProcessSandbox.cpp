#include "app/confinement/ProcessSandbox.h"

#include "app/GameOptions.h"
#include "app/confinement/PlaceOpener.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/linux/OwnPlace.h"
#include "host/runtime/Paths.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/fs.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

// Rights of later Landlock versions than the system headers may know.
#ifndef LANDLOCK_ACCESS_FS_REFER
#define LANDLOCK_ACCESS_FS_REFER (1ULL << 13)
#endif
#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)
#endif

namespace {

// Everything that changes the file system, by the Landlock version (ABI)
// that first knows it. Reading, listing, running and device ioctls are left
// alone.
constexpr uint64_t kWriteRightsOfAbi1 =
    LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE |
    LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
    LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK |
    LANDLOCK_ACCESS_FS_MAKE_SYM;
// Moving and linking between folders (version 2), truncating (version 3).
constexpr uint64_t kReferRight = LANDLOCK_ACCESS_FS_REFER;
constexpr uint64_t kTruncateRight = LANDLOCK_ACCESS_FS_TRUNCATE;
// The only rights a rule on a single file may carry.
constexpr uint64_t kFileRights = LANDLOCK_ACCESS_FS_WRITE_FILE | kTruncateRight;

// Device files and folders the GL driver (render nodes), the sound devices,
// shared memory and the usual sinks need.
const char* const kDevicePaths[] = {"/dev/null", "/dev/zero", "/dev/full", "/dev/dri", "/dev/snd", "/dev/shm"};

std::string environmentPath(const char* name)
{
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? std::string(value) : std::string();
}

// The folder of `path` ("/" for a file at the root, "." for a bare name).
std::string folderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The user's cache home, where fontconfig and Mesa keep their caches.
std::string cacheHome()
{
    std::string home = environmentPath("XDG_CACHE_HOME");
    if (home.empty()) {
        const std::string user = environmentPath("HOME");
        if (!user.empty()) {
            home = user + "/.cache";
        }
    }
    return home;
}

// Where the graphics and font libraries keep their caches: Mesa's shader
// cache and fontconfig's (in the user's cache home).
std::vector<std::string> libraryCaches()
{
    std::vector<std::string> folders;
    const std::string mesa = environmentPath("MESA_SHADER_CACHE_DIR");
    if (!mesa.empty()) {
        folders.push_back(mesa);
    }
    const std::string userCaches = cacheHome();
    if (!userCaches.empty()) {
        folders.push_back(userCaches + "/fontconfig");
    }
    return folders;
}

// The "file" of the [wave] section of OpenAL Soft's settings file named by
// ALSOFT_CONF: where its wave-file output writes.
std::string openAlWaveFile()
{
    const std::string settings = environmentPath("ALSOFT_CONF");
    if (settings.empty()) {
        return std::string();
    }
    std::ifstream in(settings);
    std::string line;
    std::string section;
    auto trim = [](std::string text) {
        const size_t first = text.find_first_not_of(" \t\r");
        const size_t last = text.find_last_not_of(" \t\r");
        return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    };
    while (std::getline(in, line)) {
        line = trim(line.substr(0, line.find('#')));
        if (line.size() > 1 && line.front() == '[' && line.back() == ']') {
            section = trim(line.substr(1, line.size() - 2));
            continue;
        }
        const size_t equals = line.find('=');
        if (section == "wave" && equals != std::string::npos && trim(line.substr(0, equals)) == "file") {
            std::string value = trim(line.substr(equals + 1));
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
                value = value.substr(1, value.size() - 2);
            }
            return absolutePath(value);
        }
    }
    return std::string();
}

bool isFolder(int fd)
{
    struct stat info;
    return fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
}

// System calls that change a file's mode, owner, times, extended attributes
// or inode flags, by name; those newer than libseccomp's tables may know
// also by their number (numbered alike on every architecture). A name this
// architecture does not have adds nothing.
struct SystemCall {
    const char* name;
    int number = -1; // when libseccomp does not know the name
};
const SystemCall kMetadataCalls[] = {
    {"chmod"},        {"fchmod"},       {"fchmodat"},     {"fchmodat2", 452},     {"chown"},
    {"lchown"},       {"fchown"},       {"fchownat"},     {"utime"},              {"utimes"},
    {"futimesat"},    {"utimensat"},    {"setxattr"},     {"lsetxattr"},          {"fsetxattr"},
    {"setxattrat", 463}, {"removexattr"}, {"lremovexattr"}, {"fremovexattr"},    {"removexattrat", 466},
    // An inode's flags and extended attributes (no-dump, no-atime, ...) by path (Linux 6.17).
    {"file_setattr", 469},
};
// The kernel's keyrings: the game starts in a session keyring of its own
// (StopGuard.h), and names no other keyring or key, the user's included.
const SystemCall kKeyringCalls[] = {{"keyctl"}, {"add_key"}, {"request_key"}};
// Files by handle: a handle names an inode of a whole file system, past
// every mount the view holds and every folder's permissions, so a game
// never opens one (nor makes one, which would tell inode numbers).
const SystemCall kHandleCalls[] = {{"open_by_handle_at"}, {"name_to_handle_at"}};
// io_uring runs its operations (extended attributes among them) where
// seccomp never sees them: refused as by a kernel without io_uring, which
// its users fall back from.
const SystemCall kRingCalls[] = {{"io_uring_setup"}, {"io_uring_enter"}, {"io_uring_register"}};
// The ioctl commands refused on any descriptor (a read-only one too), with
// their numbers for 32-bit programs: those that set an inode's flags or its
// version (generation), and the terminal's that push input into it
// (TIOCSTI: the user's shell would run it after the game) or reach the
// console (TIOCLINUX). The kernel reads the command as 32 bits, so only
// those are compared.
const unsigned long kRefusedCommands[] = {FS_IOC_SETFLAGS,   FS_IOC32_SETFLAGS,   FS_IOC_FSSETXATTR, FS_IOC_SETVERSION,
                                          FS_IOC32_SETVERSION, TIOCSTI,           TIOCLINUX};
constexpr uint64_t kCommandBits = 0xFFFFFFFFu;
// fcntl's commands refused: leases (a read lease on an outside file holds
// back its writers' opens).
const int kRefusedFileCommands[] = {F_SETLEASE};
const SystemCall kFileControlCalls[] = {{"fcntl"}, {"fcntl64"}};

// The calls that make a file with a mode, and which of their arguments
// hold the mode and the flags that say whether it is read (none: always).
// No file gets a set-user-id or set-group-id bit from the game, at its
// making neither: the mode and the flags are refused whenever they ask
// for one. A call whose mode lies where seccomp cannot read it (openat2,
// in a struct) answers as a kernel without it would, ENOSYS, and libc
// falls back to openat.
struct CreatingCall {
    const char* name;
    int modeArgument;
    int flagsArgument = -1;
};
const CreatingCall kCreatingCalls[] = {{"open", 2, 1},  {"openat", 3, 2},  {"creat", 1},  {"mkdir", 1},
                                       {"mkdirat", 2}, {"mknod", 1},      {"mknodat", 2}};
// The flags with which open and openat read their mode: each alone is enough.
const uint64_t kModeFlags[] = {O_CREAT, O_TMPFILE & ~O_DIRECTORY};
// The set-id bits of a mode, as a mode may hold them.
constexpr uint64_t kSetIdBits = S_ISUID | S_ISGID;
const uint64_t kSetIdModes[] = {S_ISUID, S_ISGID, S_ISUID | S_ISGID};
const SystemCall kStructModeCalls[] = {{"openat2", 437}};

// No process of the game's makes a user namespace, where it would hold
// every capability: unshare and clone are refused CLONE_NEWUSER (their
// flags are the first argument on the architectures the game is built
// for), and clone3, whose flags lie in a struct, answers ENOSYS, as a
// kernel without it, so that libc makes threads and processes with clone.
// (WebKit's bwrap, started by the process spawner outside this filter,
// makes the one its sandbox needs.)
const SystemCall kNamespaceFlagCalls[] = {{"unshare"}, {"clone"}};
const SystemCall kStructCloneCalls[] = {{"clone3", 435}};

// The socket families the game and its libraries use: Unix sockets (the
// displays, WebKit's and the helpers' sockets), IPv4 and IPv6, and netlink
// (the resolver's look at the machine's addresses, GLib's network monitor,
// udev's device events). Every other family (vsock, which reaches past the
// view's network namespace to a virtual machine's host; packet sockets,
// Bluetooth, ...) is refused as by a kernel without it, EAFNOSUPPORT, for
// socket and socketpair alike.
const int kSocketFamilies[] = {AF_UNIX, AF_INET, AF_INET6, AF_NETLINK};
const SystemCall kSocketCalls[] = {{"socket"}, {"socketpair"}};

// The system call's number here; negative when it has none.
int numberOf(const SystemCall& call)
{
    const int number = seccomp_syscall_resolve_name(call.name);
    return number != __NR_SCMP_ERROR ? number : call.number;
}

using FilterContext = std::unique_ptr<void, void (*)(scmp_filter_ctx)>;

// The metadata filter; null (with errno's value in `error`) when libseccomp
// cannot make it. Calls of another architecture's table (the x32 one
// included) are refused as a whole.
FilterContext makeMetadataFilter(int* error)
{
    FilterContext filter(seccomp_init(SCMP_ACT_ALLOW), seccomp_release);
    if (!filter) {
        *error = ENOMEM;
        return filter;
    }
    int result = seccomp_attr_set(filter.get(), SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_ERRNO(EPERM));
    // Each call of `calls` refused with `error`, whatever its arguments.
    const auto refuseCalls = [&filter, &result](const auto& calls, int error) {
        for (const SystemCall& call : calls) {
            const int number = numberOf(call);
            if (result == 0 && number >= 0) {
                result = seccomp_rule_add(filter.get(), SCMP_ACT_ERRNO(error), number, 0);
            }
        }
    };
    refuseCalls(kMetadataCalls, EPERM);
    refuseCalls(kKeyringCalls, EPERM);
    refuseCalls(kHandleCalls, EPERM);
    refuseCalls(kRingCalls, ENOSYS);
    for (const unsigned long command : kRefusedCommands) {
        if (result == 0) {
            result = seccomp_rule_add(filter.get(), SCMP_ACT_ERRNO(EPERM), SCMP_SYS(ioctl), 1,
                                      SCMP_A1(SCMP_CMP_MASKED_EQ, kCommandBits, command & kCommandBits));
        }
    }
    for (const SystemCall& call : kFileControlCalls) {
        const int number = numberOf(call);
        for (const int command : kRefusedFileCommands) {
            if (result == 0 && number >= 0) {
                result = seccomp_rule_add(filter.get(), SCMP_ACT_ERRNO(EPERM), number, 1,
                                          SCMP_A1(SCMP_CMP_MASKED_EQ, kCommandBits, static_cast<uint64_t>(command)));
            }
        }
    }
    // Each call of `calls` refused with `error` when its argument `argument`
    // holds the bits `bits`.
    const auto refuseWithBits = [&filter, &result](const auto& calls, unsigned argument, uint64_t bits, int error) {
        for (const SystemCall& call : calls) {
            const int number = numberOf(call);
            if (result == 0 && number >= 0) {
                const scmp_arg_cmp holds = {argument, SCMP_CMP_MASKED_EQ, bits, bits};
                result = seccomp_rule_add_array(filter.get(), SCMP_ACT_ERRNO(error), number, 1, &holds);
            }
        }
    };
    for (const CreatingCall& call : kCreatingCalls) {
        const int number = numberOf({call.name});
        for (const uint64_t mode : kSetIdModes) {
            const scmp_arg_cmp setId = {static_cast<unsigned>(call.modeArgument), SCMP_CMP_MASKED_EQ, kSetIdBits,
                                        mode};
            if (call.flagsArgument < 0 && result == 0 && number >= 0) {
                result = seccomp_rule_add_array(filter.get(), SCMP_ACT_ERRNO(EPERM), number, 1, &setId);
            }
            for (const uint64_t flag : kModeFlags) {
                const scmp_arg_cmp both[] = {
                    setId, {static_cast<unsigned>(call.flagsArgument), SCMP_CMP_MASKED_EQ, flag, flag}};
                if (call.flagsArgument >= 0 && result == 0 && number >= 0) {
                    result = seccomp_rule_add_array(filter.get(), SCMP_ACT_ERRNO(EPERM), number, 2, both);
                }
            }
        }
    }
    refuseCalls(kStructModeCalls, ENOSYS);
    refuseWithBits(kNamespaceFlagCalls, 0, CLONE_NEWUSER, EPERM);
    refuseCalls(kStructCloneCalls, ENOSYS);
    // Every family but those kept: the small numbers one by one, and every
    // number above the highest kept one (also one whose upper 32 bits are
    // set, which the kernel would drop).
    const int highestKept = *std::max_element(std::begin(kSocketFamilies), std::end(kSocketFamilies));
    for (const SystemCall& call : kSocketCalls) {
        const int number = numberOf(call);
        for (int family = 0; family <= highestKept + 1 && result == 0 && number >= 0; ++family) {
            if (std::find(std::begin(kSocketFamilies), std::end(kSocketFamilies), family) !=
                std::end(kSocketFamilies)) {
                continue;
            }
            const scmp_arg_cmp refused = {0, family > highestKept ? SCMP_CMP_GE : SCMP_CMP_EQ,
                                          static_cast<uint64_t>(family), 0};
            result = seccomp_rule_add_array(filter.get(), SCMP_ACT_ERRNO(EAFNOSUPPORT), number, 1, &refused);
        }
    }
    if (result != 0) {
        *error = -result;
        filter.reset();
    }
    return filter;
}

// The calls that act on another process named by its id: prlimit64 (its
// limits: RLIMIT_CPU ends it), setpriority, the scheduler's and ioprio_set.
// `idArgument` names the process; where the call also takes what kind of
// id that is, `kindArgument` holds it and `processKind` is the kind that
// names one process (every other kind, a group or a user, is refused).
struct ProcessCall {
    const char* name;
    int idArgument;
    int kindArgument = -1;
    uint32_t processKind = 0;
};
constexpr uint32_t kIoprioWhoProcess = 1; // IOPRIO_WHO_PROCESS
const ProcessCall kProcessCalls[] = {
    {"prlimit64", 0},          {"setpriority", 1, 0, PRIO_PROCESS}, {"sched_setscheduler", 0},
    {"sched_setparam", 0},     {"sched_setattr", 0},                {"sched_setaffinity", 0},
    {"ioprio_set", 1, 0, kIoprioWhoProcess},
};

// Where seccomp's data holds the low or high 32 bits of argument `index`.
uint32_t argumentOffset(int index, bool high)
{
    const uint32_t at = static_cast<uint32_t>(offsetof(seccomp_data, args) + 8 * index);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return at + (high ? 4 : 0);
#else
    return at + (high ? 0 : 4);
#endif
}

// A program that refuses (EPERM) each of kProcessCalls unless it names the
// process `own` or 0 (the caller), as the full 64-bit argument, and then
// goes on with the program that follows it. libseccomp cannot say "neither
// 0 nor this id" (two comparisons of one argument in one rule), so this
// part is written by hand. Calls of another architecture go on unlooked at:
// the program that follows refuses them.
std::vector<sock_filter> ownProcessOnlyProgram(pid_t own)
{
    // Where a jump goes: on to the next step, to the next call's test (not
    // known yet), to the refusal or to the end (the program that follows);
    // or a step's index.
    enum : int { kOn = -1, kNext = -2, kRefuse = -3, kEnd = -4 };
    struct Step {
        uint16_t code;
        uint32_t k;
        int whenTrue = kOn;
        int whenFalse = kOn;
    };
    std::vector<Step> steps;
    const auto load = [&steps](uint32_t offset) { steps.push_back({BPF_LD | BPF_W | BPF_ABS, offset}); };
    const auto jumpIfEqual = [&steps](uint32_t value, int whenTrue, int whenFalse) {
        steps.push_back({BPF_JMP | BPF_JEQ | BPF_K, value, whenTrue, whenFalse});
    };
    load(offsetof(seccomp_data, arch));
    jumpIfEqual(seccomp_arch_native(), kOn, kEnd);
    load(offsetof(seccomp_data, nr));
    int pendingTest = -1; // the last call's test, whose kNext is the following one
    for (const ProcessCall& call : kProcessCalls) {
        const int number = seccomp_syscall_resolve_name(call.name);
        if (number == __NR_SCMP_ERROR) {
            continue;
        }
        if (pendingTest >= 0) {
            steps[pendingTest].whenFalse = static_cast<int>(steps.size());
        }
        pendingTest = static_cast<int>(steps.size());
        jumpIfEqual(static_cast<uint32_t>(number), kOn, kNext);
        if (call.kindArgument >= 0) {
            load(argumentOffset(call.kindArgument, true));
            jumpIfEqual(0, kOn, kRefuse);
            load(argumentOffset(call.kindArgument, false));
            jumpIfEqual(call.processKind, kOn, kRefuse);
        }
        load(argumentOffset(call.idArgument, true));
        jumpIfEqual(0, kOn, kRefuse);
        load(argumentOffset(call.idArgument, false));
        jumpIfEqual(0, kEnd, kOn);
        jumpIfEqual(static_cast<uint32_t>(own), kEnd, kRefuse);
    }
    // No call of the list: on to the end.
    if (pendingTest >= 0) {
        steps[pendingTest].whenFalse = static_cast<int>(steps.size());
    }
    steps.push_back({BPF_JMP | BPF_JA, 0, kEnd, 0});
    const int refuse = static_cast<int>(steps.size());
    steps.push_back({BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)});
    const int end = static_cast<int>(steps.size());
    std::vector<sock_filter> program;
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        const auto offset = [&](int target) {
            const int at = target == kOn ? static_cast<int>(i) + 1 : target == kRefuse ? refuse : target == kEnd ? end : target;
            return at - static_cast<int>(i) - 1;
        };
        if (step.code == (BPF_JMP | BPF_JA)) {
            program.push_back(BPF_STMT(step.code, static_cast<uint32_t>(offset(step.whenTrue))));
        } else if (BPF_CLASS(step.code) == BPF_JMP) {
            program.push_back(BPF_JUMP(step.code, step.k, static_cast<uint8_t>(offset(step.whenTrue)),
                                       static_cast<uint8_t>(offset(step.whenFalse))));
        } else {
            program.push_back(BPF_STMT(step.code, step.k));
        }
    }
    return program;
}

// The highest Landlock version of the kernel; 0 (errno set) when it has none.
int landlockAbi()
{
    const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return abi > 0 ? static_cast<int>(abi) : 0;
}

} // namespace

void prepareLibraryCaches(bool log)
{
    const std::string caches = host::paths::cachesDirectory();
    if (environmentPath("MESA_SHADER_CACHE_DIR").empty() && !caches.empty()) {
        setenv("MESA_SHADER_CACHE_DIR", host::paths::join(caches, "Mesa").c_str(), 1);
    }
    // Inside the caches folder, which the game writes, no link is followed;
    // elsewhere each is made only as a place of the user's alone.
    for (const std::string& folder : libraryCaches()) {
        int fd = -1;
        if (!caches.empty() && place_opener::insideAnother(folder, {caches})) {
            fd = place_opener::openPlace(folder, {caches}, place_opener::Missing::kMake, 0700, log);
        } else {
            const e2d::own_place::Opened opened = e2d::own_place::open(folder, e2d::own_place::Missing::kMake, 0700);
            fd = opened.fd;
            if (fd < 0 && log) {
                std::fprintf(stderr, "game: %s is refused (%s); the game goes without that place\n", folder.c_str(),
                             opened.why.c_str());
            }
        }
        if (fd >= 0) {
            close(fd);
        }
    }
}

std::vector<std::string> sandboxWritablePaths(const std::string& temporaryFolder)
{
    std::vector<std::string> paths;
    // The game's own folders (none where they were refused).
    for (const std::string& own : {e2d::FileUtils::getInstance()->getWritablePath(), host::paths::cachesDirectory()}) {
        if (!own.empty()) {
            paths.push_back(own);
        }
    }
    if (!temporaryFolder.empty()) {
        paths.push_back(temporaryFolder);
    }
    // What the GL, sound and font libraries write. (The virtual display the
    // game may start for its pages, which writes its socket and keymaps in
    // the shared folders, starts outside: WebPages.h.)
    paths.insert(paths.end(), std::begin(kDevicePaths), std::end(kDevicePaths));
    // The libraries' caches, where they are places of the user's alone (or
    // inside the caches folder).
    const std::string caches = host::paths::cachesDirectory();
    for (const std::string& folder : libraryCaches()) {
        std::string why;
        if ((!caches.empty() && place_opener::insideAnother(folder, {caches})) ||
            !e2d::own_place::check(folder, e2d::own_place::Missing::kLeave, 0, &why).empty()) {
            paths.push_back(folder);
        }
    }
    const std::string runtime = environmentPath("XDG_RUNTIME_DIR");
    if (!runtime.empty()) {
        paths.push_back(runtime);
    }
    const std::string openAlLog = environmentPath("ALSOFT_LOGFILE");
    if (!openAlLog.empty()) {
        paths.push_back(folderOf(openAlLog));
    }
    const std::string wave = openAlWaveFile();
    if (!wave.empty()) {
        paths.push_back(folderOf(wave));
    }
    // A place inside another one that is reached only through a link (one
    // the game left there) is none of the game's: it is left out.
    std::vector<std::string> kept;
    for (const std::string& path : paths) {
        if (!place_opener::insideAnother(path, paths) || place_opener::reachedWithoutLinks(path, paths, false)) {
            kept.push_back(path);
        }
    }
    return kept;
}

namespace {

// A place a confinement allows, with the rights it allows there (every
// write right the kernel knows when `onlyRemovingFolders` is false).
struct Rule {
    std::string path;
    bool onlyRemovingFolders = false;
};

// Landlock's ruleset as version 6 reads it: the file rights handled, the
// network rights handled (none here) and what the domain scopes. Earlier
// versions read the file rights alone.
struct RulesetAttributes {
    uint64_t handledAccessFs = 0;
    uint64_t handledAccessNet = 0;
    uint64_t scoped = 0;
};
// The version that first scopes signals: a process in the domain may then
// signal only processes of its own domain (and those nested in it).
constexpr int kSignalScopeAbi = 6;
constexpr uint64_t kScopeSignal = 1ULL << 1; // LANDLOCK_SCOPE_SIGNAL
// The same version's scope of abstract Unix sockets: a process in the
// domain may then connect only to those made inside it.
constexpr uint64_t kScopeAbstractSockets = 1ULL << 0; // LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET

// Confines every later write of this process and its children to `rules`;
// with `scopeSignals`, where the kernel can, their signals too, and with
// `scopeAbstractSockets` their connections to abstract Unix sockets.
bool restrictWrites(const std::vector<Rule>& rules, bool scopeSignals, bool scopeAbstractSockets = false)
{
    const int abi = landlockAbi();
    if (abi == 0) {
        std::fprintf(stderr, "game: the kernel offers no Landlock (%s); file writes are not confined\n",
                     std::strerror(errno));
        return false;
    }
    // Best effort: only the rights this kernel's version knows.
    uint64_t rights = kWriteRightsOfAbi1;
    if (abi >= 2) {
        rights |= kReferRight;
    }
    if (abi >= 3) {
        rights |= kTruncateRight;
    }
    RulesetAttributes ruleset;
    ruleset.handledAccessFs = rights;
    size_t rulesetSize = sizeof ruleset.handledAccessFs;
    if (scopeSignals && abi >= kSignalScopeAbi) {
        ruleset.scoped |= kScopeSignal;
    }
    if (scopeAbstractSockets && abi >= kSignalScopeAbi) {
        ruleset.scoped |= kScopeAbstractSockets;
    }
    if (ruleset.scoped != 0) {
        rulesetSize = sizeof ruleset;
    }
    const int rulesetFd = static_cast<int>(syscall(SYS_landlock_create_ruleset, &ruleset, rulesetSize, 0));
    if (rulesetFd < 0) {
        std::fprintf(stderr, "game: the file sandbox cannot be made (%s); file writes are not confined\n",
                     std::strerror(errno));
        return false;
    }
    std::vector<std::string> places;
    for (const Rule& allowed : rules) {
        places.push_back(allowed.path);
    }
    for (const Rule& allowed : rules) {
        const std::string& path = allowed.path;
        // Reached as the guard checked it: through no link inside a place.
        const int fd = place_opener::openPlace(path, places, place_opener::Missing::kLeave, 0, false);
        if (fd < 0) {
            continue; // nothing there to write to
        }
        struct landlock_path_beneath_attr rule = {};
        rule.allowed_access = allowed.onlyRemovingFolders ? LANDLOCK_ACCESS_FS_REMOVE_DIR
                              : isFolder(fd)              ? rights
                                                          : rights & kFileRights;
        rule.parent_fd = fd;
        const long added = syscall(SYS_landlock_add_rule, rulesetFd, LANDLOCK_RULE_PATH_BENEATH, &rule, 0);
        const int addError = errno;
        close(fd);
        if (added != 0) {
            std::fprintf(stderr, "game: the file sandbox cannot allow %s (%s); file writes are not confined\n",
                         path.c_str(), std::strerror(addError));
            close(rulesetFd);
            return false;
        }
    }
    // Landlock asks that the process can gain no privileges from here on.
    const bool confined = prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
                          syscall(SYS_landlock_restrict_self, rulesetFd, 0) == 0;
    const int restrictError = errno;
    close(rulesetFd);
    if (!confined) {
        std::fprintf(stderr, "game: the file sandbox cannot be entered (%s); file writes are not confined\n",
                     std::strerror(restrictError));
    }
    return confined;
}

} // namespace

bool confineFileWrites(const std::vector<std::string>& paths, bool scopeAbstractSockets)
{
    std::vector<Rule> rules;
    for (const std::string& path : paths) {
        rules.push_back({path});
    }
    const bool confined = restrictWrites(rules, true, scopeAbstractSockets);
    const int abi = landlockAbi();
    const char* const sockets = scopeAbstractSockets ? " or abstract sockets" : "";
    const char* const reach = scopeAbstractSockets ? " and connect to its abstract sockets" : "";
    if (!confined) {
        std::fprintf(stderr, "game: signals%s are not scoped either; scripts may signal any process of the user%s\n",
                     sockets, reach);
    } else if (abi < kSignalScopeAbi) {
        std::fprintf(stderr,
                     "game: the kernel's Landlock (version %d) does not scope signals%s (version %d, Linux 6.12 and "
                     "later); scripts may signal any process of the user%s\n",
                     abi, sockets, kSignalScopeAbi, reach);
    }
    return confined;
}

bool confineToRemoving(const std::string& folder)
{
    return restrictWrites({{folder}, {folderOf(folder), true}}, false);
}

std::vector<sock_filter> metadataFilter(bool ownProcessOnly)
{
    int error = 0;
    const FilterContext filter = makeMetadataFilter(&error);
    std::vector<sock_filter> program;
    // libseccomp writes the program to a descriptor: a file in memory.
    const int fd = filter ? memfd_create("metadata-filter", MFD_CLOEXEC) : -1;
    if (fd >= 0) {
        const int exported = seccomp_export_bpf(filter.get(), fd);
        const off_t size = lseek(fd, 0, SEEK_END);
        if (exported == 0 && size > 0 && size % sizeof(sock_filter) == 0) {
            program.resize(static_cast<size_t>(size) / sizeof(sock_filter));
            if (pread(fd, program.data(), static_cast<size_t>(size), 0) != size) {
                program.clear();
            }
        }
        error = exported != 0 ? -exported : errno;
        close(fd);
    } else if (filter) {
        error = errno;
    }
    if (program.empty()) {
        std::fprintf(stderr, "game: the metadata filter cannot be made (%s)\n", std::strerror(error));
    } else if (ownProcessOnly) {
        std::vector<sock_filter> whole = ownProcessOnlyProgram(getpid());
        whole.insert(whole.end(), program.begin(), program.end());
        program = std::move(whole);
    }
    return program;
}

bool refuseMetadataChanges(const std::vector<sock_filter>& program)
{
    sock_fprog filter = {};
    filter.len = static_cast<unsigned short>(program.size());
    // The kernel only reads the program.
    filter.filter = const_cast<sock_filter*>(program.data());
    // Needed without CAP_SYS_ADMIN; the process gains no privileges anyway.
    if (program.empty() || prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &filter) != 0) {
        std::fprintf(stderr, "game: the metadata filter cannot be installed (%s); modes and owners are not guarded\n",
                     program.empty() ? "it could not be made" : std::strerror(errno));
        return false;
    }
    return true;
}

void dropCapabilities()
{
    __user_cap_header_struct header = {};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) {
        return;
    }
    bool any = false;
    for (const auto& word : data) {
        any = any || word.permitted != 0 || word.effective != 0 || word.inheritable != 0;
    }
    // The bounding set first: dropping from it needs CAP_SETPCAP, given up
    // below. (A process without capabilities cannot drop from it, and has
    // nothing to keep it from either.)
    if (any) {
        for (int capability = 0; capability < 32 * _LINUX_CAPABILITY_U32S_3; ++capability) {
            if (prctl(PR_CAPBSET_READ, capability, 0, 0, 0) < 0) {
                break; // past the kernel's last capability
            }
            prctl(PR_CAPBSET_DROP, capability, 0, 0, 0);
        }
    }
    prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    if (!any) {
        return;
    }
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capset, &header, none) != 0) {
        std::fprintf(stderr, "game: the capabilities cannot be given up (%s)\n", std::strerror(errno));
    }
}
