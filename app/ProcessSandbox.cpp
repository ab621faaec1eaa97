#include "app/ProcessSandbox.h"

#include "app/GameOptions.h"
#include "engine/platform/FileUtils.h"
#include "host/runtime/Paths.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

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

// System calls that change metadata, by their numbers in this architecture's
// table (the newest are numbered alike on every architecture).
constexpr long kFchmodat2 = 452;
constexpr long kSetxattrat = 463;
constexpr long kRemovexattrat = 466;
const long kMetadataCalls[] = {
#ifdef SYS_chmod
    SYS_chmod,
#endif
#ifdef SYS_chown
    SYS_chown,
#endif
#ifdef SYS_lchown
    SYS_lchown,
#endif
#ifdef SYS_utime
    SYS_utime,
#endif
#ifdef SYS_utimes
    SYS_utimes,
#endif
#ifdef SYS_futimesat
    SYS_futimesat,
#endif
    SYS_fchmod,     SYS_fchmodat,     kFchmodat2,        SYS_fchown,    SYS_fchownat,   SYS_utimensat,
    SYS_setxattr,   SYS_lsetxattr,    SYS_fsetxattr,     kSetxattrat,   SYS_removexattr, SYS_lremovexattr,
    SYS_fremovexattr, kRemovexattrat,
};

#if defined(__x86_64__)
constexpr uint32_t kAuditArch = AUDIT_ARCH_X86_64;
// The x32 table shares the architecture and sets this bit in the number.
constexpr uint32_t kForeignCallBit = 0x40000000;
#elif defined(__aarch64__)
constexpr uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
constexpr uint32_t kForeignCallBit = 0;
#else
#error "the metadata filter knows no audit architecture for this processor"
#endif

// Capabilities kept when run as root: reading and writing past file
// permissions (the game's folders may belong to another user), and what a
// sound server's real-time threads ask for.
const int kKeptCapabilities[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_SYS_NICE, CAP_SYS_RESOURCE,
                                 CAP_IPC_LOCK};

bool isKeptCapability(int capability)
{
    for (int kept : kKeptCapabilities) {
        if (kept == capability) {
            return true;
        }
    }
    return false;
}

// The highest Landlock version of the kernel; 0 (errno set) when it has none.
int landlockAbi()
{
    const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return abi > 0 ? static_cast<int>(abi) : 0;
}

} // namespace

void prepareLibraryCaches()
{
    if (environmentPath("MESA_SHADER_CACHE_DIR").empty()) {
        setenv("MESA_SHADER_CACHE_DIR", host::paths::join(host::paths::cachesDirectory(), "Mesa").c_str(), 1);
    }
    host::paths::makeFolder(environmentPath("MESA_SHADER_CACHE_DIR"), 0700);
    const std::string userCaches = cacheHome();
    if (!userCaches.empty()) {
        host::paths::makeFolder(userCaches + "/fontconfig", 0700);
    }
}

std::vector<std::string> sandboxWritablePaths(const std::string& temporaryFolder)
{
    std::vector<std::string> paths;
    // The game's own folders.
    paths.push_back(e2d::FileUtils::getInstance()->getWritablePath());
    paths.push_back(host::paths::cachesDirectory());
    if (!temporaryFolder.empty()) {
        paths.push_back(temporaryFolder);
    }
    // What the GL, sound and font libraries write. (The virtual display the
    // game may start for its pages, which writes its socket and keymaps in
    // the shared folders, starts outside: WebPages.h.)
    paths.insert(paths.end(), std::begin(kDevicePaths), std::end(kDevicePaths));
    const std::string userCaches = cacheHome();
    if (!userCaches.empty()) {
        paths.push_back(userCaches + "/fontconfig");
    }
    for (const char* variable : {"MESA_SHADER_CACHE_DIR", "XDG_RUNTIME_DIR"}) {
        const std::string folder = environmentPath(variable);
        if (!folder.empty()) {
            paths.push_back(folder);
        }
    }
    const std::string openAlLog = environmentPath("ALSOFT_LOGFILE");
    if (!openAlLog.empty()) {
        paths.push_back(folderOf(openAlLog));
    }
    const std::string wave = openAlWaveFile();
    if (!wave.empty()) {
        paths.push_back(folderOf(wave));
    }
    return paths;
}

namespace {

// A place a confinement allows, with the rights it allows there (every
// write right the kernel knows when `onlyRemovingFolders` is false).
struct Rule {
    std::string path;
    bool onlyRemovingFolders = false;
};

// Confines every later write of this process and its children to `rules`.
bool restrictWrites(const std::vector<Rule>& rules)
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
    struct landlock_ruleset_attr ruleset = {};
    ruleset.handled_access_fs = rights;
    const int rulesetFd = static_cast<int>(syscall(SYS_landlock_create_ruleset, &ruleset, sizeof(ruleset), 0));
    if (rulesetFd < 0) {
        std::fprintf(stderr, "game: the file sandbox cannot be made (%s); file writes are not confined\n",
                     std::strerror(errno));
        return false;
    }
    for (const Rule& allowed : rules) {
        const std::string& path = allowed.path;
        const int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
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

bool confineFileWrites(const std::vector<std::string>& paths)
{
    std::vector<Rule> rules;
    for (const std::string& path : paths) {
        rules.push_back({path});
    }
    return restrictWrites(rules);
}

bool confineToRemoving(const std::string& folder)
{
    return restrictWrites({{folder}, {folderOf(folder), true}});
}

std::vector<sock_filter> metadataFilter()
{
    std::vector<sock_filter> program = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    if (kForeignCallBit != 0) {
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kForeignCallBit, 0, 1));
        program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM));
    }
    const size_t calls = sizeof kMetadataCalls / sizeof kMetadataCalls[0];
    for (size_t i = 0; i < calls; ++i) {
        // To the refusal after the last comparison.
        const auto toRefusal = static_cast<uint8_t>(calls - i);
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(kMetadataCalls[i]), toRefusal, 0));
    }
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM));
    return program;
}

bool refuseMetadataChanges()
{
    std::vector<sock_filter> program = metadataFilter();
    sock_fprog filter = {};
    filter.len = static_cast<unsigned short>(program.size());
    filter.filter = program.data();
    // Needed without CAP_SYS_ADMIN; the process gains no privileges anyway.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &filter) != 0) {
        std::fprintf(stderr, "game: the metadata filter cannot be installed (%s); modes and owners are not guarded\n",
                     std::strerror(errno));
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
    if (!any) {
        return;
    }
    // The bounding set first: dropping from it needs CAP_SETPCAP, given up below.
    for (int capability = 0; capability < 32 * _LINUX_CAPABILITY_U32S_3; ++capability) {
        if (prctl(PR_CAPBSET_READ, capability, 0, 0, 0) < 0) {
            break; // past the kernel's last capability
        }
        if (!isKeptCapability(capability)) {
            prctl(PR_CAPBSET_DROP, capability, 0, 0, 0);
        }
    }
    prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    __user_cap_data_struct kept[_LINUX_CAPABILITY_U32S_3] = {};
    for (int capability : kKeptCapabilities) {
        kept[capability / 32].permitted |= 1u << (capability % 32);
    }
    for (int word = 0; word < _LINUX_CAPABILITY_U32S_3; ++word) {
        data[word].effective &= kept[word].permitted;
        data[word].permitted &= kept[word].permitted;
        data[word].inheritable &= kept[word].permitted;
    }
    if (syscall(SYS_capset, &header, data) != 0) {
        std::fprintf(stderr, "game: the capabilities cannot be given up (%s)\n", std::strerror(errno));
    }
}
