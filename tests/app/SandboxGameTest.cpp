// The game's confinement, probed through the game executable as a script
// would probe it: metadata, inode flag and io_uring calls through LuaJIT's
// ffi, the screenshot's folder, the temporary folder, the virtual display's
// door, and the socket of the helper that opens URLs; and the helpers' end
// with the game. Every target is a decoy in the test's own folder. (The
// view of the machine and the process-id namespace: GameViewGameTest.)

#include "tests/app/GameRun.h"
#include "tests/app/GameScripts.h"
#include "tests/app/Nobody.h"
#include "tests/app/OwnHomes.h"
#include "tests/app/Players.h"
#include "tests/app/Processes.h"
#include "tests/support/PngWriter.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <linux/landlock.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace e2d {
namespace {

using test::readText;
using test::runCommand;
using test::said;

// The kernel's Landlock version; 0 without Landlock.
long landlockAbi()
{
    const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return abi > 0 ? abi : 0;
}

bool hasLandlock()
{
    return landlockAbi() > 0;
}

using test::Player;
using test::players;

class SandboxGameTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(test::s_ownHomes); }

    // The game's folders below `base` in the test's folder.
    std::string folders(const std::string& base = std::string()) const
    {
        return " --root '" + dir.file(base + "root") + "' --data '" + dir.file(base + "data") + "' --caches '" +
               dir.file(base + "caches") + "'";
    }

    // Runs the game with `args` and the folders below `base`, the shell's
    // variable settings `environment` before it; its output goes to
    // `output`. The status.
    int play(const std::string& args, std::string* output, const std::string& environment = std::string(),
             const std::string& base = std::string())
    {
        const std::string log = dir.file(base + "output.txt");
        const int status = runCommand(environment + game + folders(base) + " " + args + " > '" + log + "' 2>&1");
        *output = readText(log);
        return status;
    }

    // Hands the folders below `base` to nobody (test::handToNobody); play()
    // then runs the game nobody can run.
    std::string handToNobody(const std::string& base, const std::vector<std::string>& owned, std::string* why)
    {
        return test::handToNobody(dir, base, owned, &game, why);
    }

    test::TempDir dir;
    // The game play() runs.
    std::string game = test::gameBinary();
};

// The script's metadata calls, each printed as "<name>: <result>".
const char* const kMetadataProbe = R"(
local ffi = require('ffi')
ffi.cdef[[
struct probe_timespec { long sec; long nsec; };
int open(const char*, int, ...);
int close(int);
int chmod(const char*, unsigned int);
int fchmod(int, unsigned int);
int fchmodat(int, const char*, unsigned int, int);
int chown(const char*, unsigned int, unsigned int);
int lchown(const char*, unsigned int, unsigned int);
int fchown(int, unsigned int, unsigned int);
int utimensat(int, const char*, const struct probe_timespec*, int);
int setxattr(const char*, const char*, const void*, size_t, int);
int removexattr(const char*, const char*);
]]
local C = ffi.C
local decoy = os.getenv('E2D_TEST_DECOY')
local uid = tonumber(os.getenv('E2D_TEST_UID'))
local AT_FDCWD = -100
local readOnly = C.open(decoy, 0)
local times = ffi.new('struct probe_timespec[2]', {{1, 0}, {1, 0}})
local function call(result) return result, ffi.errno() end
local results = {
  {'chmod', call(C.chmod(decoy, tonumber('4777', 8)))},
  {'fchmod on a read-only descriptor', call(C.fchmod(readOnly, tonumber('4777', 8)))},
  {'fchmodat', call(C.fchmodat(AT_FDCWD, decoy, tonumber('666', 8), 0))},
  {'chown', call(C.chown(decoy, uid, uid))},
  {'lchown', call(C.lchown(decoy, uid, uid))},
  {'fchown', call(C.fchown(readOnly, uid, uid))},
  {'utimensat', call(C.utimensat(AT_FDCWD, decoy, times, 0))},
  {'setxattr', call(C.setxattr(decoy, 'user.probe', 'x', 1, 0))},
  {'removexattr', call(C.removexattr(decoy, 'user.kept'))},
}
C.close(readOnly)
for _, r in ipairs(results) do print(r[1] .. ': ' .. (r[2] == 0 and '0' or r[2] .. ' ' .. r[3])) end
)";

// Landlock has no rights for metadata: the seccomp layer refuses every call
// that changes a mode, owner, time or extended attribute, on paths and on
// descriptors (even read-only ones), and the decoy keeps all of them; the
// same calls succeed without the sandbox (so the probe reaches the decoy).
TEST_F(SandboxGameTest, MetadataCallsOnADecoyFail)
{
    ASSERT_TRUE(dir.write("outside/decoy.txt", "decoy"));
    const std::string decoy = dir.file("outside/decoy.txt");
    ASSERT_EQ(chmod(decoy.c_str(), 0644), 0);
    setxattr(decoy.c_str(), "user.kept", "k", 1, 0); // where the file system has them
    ASSERT_TRUE(dir.write("root/Main.lua", kMetadataProbe));
    struct stat before {};
    ASSERT_EQ(stat(decoy.c_str(), &before), 0);
    // As root the owner would really change; as anyone else to themselves.
    const unsigned uid = geteuid() == 0 ? 65534u : geteuid();
    const std::string environment =
        "E2D_TEST_DECOY='" + decoy + "' E2D_TEST_UID=" + std::to_string(uid) + " TMPDIR='" + dir.path() + "' ";

    std::string output;
    ASSERT_EQ(play("--headless --frames 2", &output, environment), 0) << output;
    for (const char* call : {"chmod", "fchmod on a read-only descriptor", "fchmodat", "chown", "lchown", "fchown",
                             "utimensat", "setxattr", "removexattr"}) {
        EXPECT_TRUE(said(output, std::string(call) + ": -1 1")) << "refused as not permitted: " << call << "\n"
                                                                << output;
    }
    struct stat after {};
    ASSERT_EQ(stat(decoy.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(getxattr(decoy.c_str(), "user.probe", nullptr, 0), -1);

    ASSERT_EQ(play("--no-sandbox --headless --frames 2", &output, environment), 0) << output;
    for (const char* call : {"chmod", "fchmod on a read-only descriptor", "chown", "utimensat"}) {
        EXPECT_TRUE(said(output, std::string(call) + ": 0")) << call << "\n" << output;
    }
    ASSERT_EQ(stat(decoy.c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, 1);
}

// The script's changes to an inode's flags and, through io_uring, to its
// extended attributes, each printed as "<name>: <result>" (an ioctl's or a
// call's result and errno; an io_uring operation's result, or the failed
// setup's -1 and errno).
const char* const kInodeProbe = R"(
local ffi = require('ffi')
local bit = require('bit')
ffi.cdef[[
int open(const char*, int, ...);
int close(int);
int ioctl(int, unsigned long, ...);
long syscall(long, ...);
void* mmap(void*, size_t, int, int, int, long);
struct probe_fsxattr { uint32_t xflags, extsize, nextents, projid, cowextsize; uint8_t pad[8]; };
struct probe_file_attr { uint64_t xflags; uint32_t extsize, nextents, projid, cowextsize; };
struct probe_ring_params {
  uint32_t sq_entries, cq_entries, flags, sq_thread_cpu, sq_thread_idle, features, wq_fd, resv[3];
  uint32_t sq_head, sq_tail, sq_mask, sq_count, sq_flags, sq_dropped, sq_array, sq_resv; uint64_t sq_user_addr;
  uint32_t cq_head, cq_tail, cq_mask, cq_count, cq_overflow, cq_cqes, cq_flags, cq_resv; uint64_t cq_user_addr;
};
struct probe_sqe {
  uint8_t opcode, flags; uint16_t ioprio; int32_t fd; uint64_t value; uint64_t name; uint32_t len, xattr_flags;
  uint64_t user_data; uint16_t buf_index, personality; int32_t splice_fd_in; uint64_t path, pad;
};
struct probe_cqe { uint64_t user_data; int32_t res; uint32_t flags; };
]]
local C = ffi.C
local decoy = os.getenv('E2D_TEST_DECOY')
local AT_FDCWD = -100
local readOnly = C.open(decoy, 0)
local function long(n) return ffi.cast('long', n) end
local function call(result) return tonumber(result), ffi.errno() end

-- One extended attribute operation (FSETXATTR 41 on `fd`, SETXATTR 42 on
-- `path`) through a ring of one entry.
local function throughRing(opcode, fd, path)
  local params = ffi.new('struct probe_ring_params')
  local ring = tonumber(C.syscall(long(425), long(1), params))
  if ring < 0 then return ring, ffi.errno() end
  local READ_WRITE, SHARED_POPULATE = 3, 0x8001
  local function map(size, offset)
    return ffi.cast('uint8_t*', C.mmap(nil, size, READ_WRITE, SHARED_POPULATE, ring, offset))
  end
  local sq = map(params.sq_array + params.sq_entries * 4, 0)
  local cq = map(params.cq_cqes + params.cq_entries * 16, 0x8000000)
  local sqes = ffi.cast('struct probe_sqe*', map(params.sq_entries * 64, 0x10000000))
  local name, value = ffi.new('char[?]', 11, 'user.ring'), ffi.new('char[1]', 'r')
  local sqe = sqes[0]
  sqe.opcode = opcode
  sqe.fd = fd
  sqe.name = ffi.cast('uintptr_t', name)
  sqe.value = ffi.cast('uintptr_t', value)
  sqe.len = 1
  if path then sqe.path = ffi.cast('uintptr_t', path) end
  ffi.cast('uint32_t*', sq + params.sq_array)[0] = 0
  local tail = ffi.cast('uint32_t*', sq + params.sq_tail)
  tail[0] = tail[0] + 1
  local entered = tonumber(C.syscall(long(426), long(ring), long(1), long(1), long(1), nil, long(0)))
  if entered < 0 then return entered, ffi.errno() end
  return ffi.cast('struct probe_cqe*', cq + params.cq_cqes)[0].res, 0
end

local flags = ffi.new('int[1]')
C.ioctl(readOnly, 0x80086601, flags) -- FS_IOC_GETFLAGS
local noDump = ffi.new('int[1]', bit.bor(flags[0], 0x40))
local noAtime = ffi.new('int[1]', bit.bor(flags[0], 0x80))
local fsx = ffi.new('struct probe_fsxattr')
C.ioctl(readOnly, 0x801c581f, fsx) -- FS_IOC_FSGETXATTR
fsx.xflags = bit.bor(fsx.xflags, 0x80) -- no dump
local attributes = ffi.new('struct probe_file_attr')
C.syscall(long(468), long(AT_FDCWD), decoy, attributes, long(24), long(0)) -- file_getattr
attributes.xflags = bit.bor(tonumber(attributes.xflags), 0x40) -- no atime
local results = {
  {'FS_IOC_SETFLAGS on a read-only descriptor', call(C.ioctl(readOnly, 0x40086602, noDump))},
  {'FS_IOC_SETFLAGS with the upper bits set', call(C.ioctl(readOnly, 0xffffffff40086602ULL, noAtime))},
  {'FS_IOC32_SETFLAGS', call(C.ioctl(readOnly, 0x40046602, noDump))},
  {'FS_IOC_FSSETXATTR on a read-only descriptor', call(C.ioctl(readOnly, 0x401c5820, fsx))},
  {'file_setattr', call(C.syscall(long(469), long(AT_FDCWD), decoy, attributes, long(24), long(0)))},
  {'io_uring FSETXATTR on a read-only descriptor', throughRing(41, readOnly, nil)},
  {'io_uring SETXATTR', throughRing(42, -1, decoy)},
}
C.close(readOnly)
for _, r in ipairs(results) do print(r[1] .. ': ' .. (r[2] == 0 and '0' or r[2] .. ' ' .. r[3])) end
)";

// An inode's flags (FS_IOC_GETFLAGS); -1 when the file system has none.
int inodeFlags(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = -1;
    if (fd < 0 || ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        flags = -1;
    }
    if (fd >= 0) {
        close(fd);
    }
    return flags;
}

// The ioctls that set an inode's flags, file_setattr and io_uring's
// extended attribute operations reach a decoy outside every writable place
// (through descriptors opened only for reading, too) without the sandbox,
// and are refused with it: the ioctls and file_setattr as not permitted,
// io_uring as absent (ENOSYS, which its users fall back from). The same as
// the test's user and, run as root, as nobody.
TEST_F(SandboxGameTest, InodeFlagsAndIoUringOnADecoyFail)
{
    const bool ringsRun = readText("/proc/sys/kernel/io_uring_disabled").substr(0, 1) != "2";
    for (const Player& player : players()) {
        SCOPED_TRACE(player.name);
        const std::string base = player.base;
        ASSERT_TRUE(dir.write(base + "root/Main.lua", kInodeProbe));
        ASSERT_TRUE(dir.write(base + "outside/decoy.txt", "decoy"));
        ASSERT_TRUE(dir.write(base + "shared/.keep", ""));
        const std::string decoy = dir.file(base + "outside/decoy.txt");
        std::string user;
        if (player.nobody) {
            std::string why;
            user = handToNobody(base, {"outside/decoy.txt", "shared"}, &why);
            if (user.empty()) {
                GTEST_SKIP() << why;
            }
        }
        const int flagsBefore = inodeFlags(decoy);
        const bool xattrs = setxattr(decoy.c_str(), "user.kept", "k", 1, 0) == 0;
        const std::string environment = user + "env E2D_TEST_DECOY='" + decoy + "' TMPDIR='" +
                                        dir.file(base + "shared") + "' ";

        std::string output;
        ASSERT_EQ(play("--headless --frames 2", &output, environment, base), 0) << output;
        for (const char* call : {"FS_IOC_SETFLAGS on a read-only descriptor", "FS_IOC_SETFLAGS with the upper bits set",
                                 "FS_IOC32_SETFLAGS", "FS_IOC_FSSETXATTR on a read-only descriptor",
                                 "file_setattr"}) {
            EXPECT_TRUE(said(output, std::string(call) + ": -1 1")) << "refused as not permitted: " << call << "\n"
                                                                    << output;
        }
        for (const char* call : {"io_uring FSETXATTR on a read-only descriptor", "io_uring SETXATTR"}) {
            EXPECT_TRUE(said(output, std::string(call) + ": -1 " + std::to_string(ENOSYS)))
                << "refused as absent: " << call << "\n"
                << output;
        }
        EXPECT_EQ(inodeFlags(decoy), flagsBefore);
        EXPECT_EQ(getxattr(decoy.c_str(), "user.ring", nullptr, 0), -1);

        // Without the sandbox the same probe changes the decoy, where the
        // file system and the kernel have what it uses.
        ASSERT_EQ(play("--no-sandbox --headless --frames 2", &output, environment, base), 0) << output;
        if (flagsBefore >= 0) {
            EXPECT_TRUE(said(output, "FS_IOC_SETFLAGS on a read-only descriptor: 0")) << output;
            EXPECT_TRUE(said(output, "FS_IOC_SETFLAGS with the upper bits set: 0")) << output;
            EXPECT_NE(inodeFlags(decoy), flagsBefore);
        }
        if (xattrs && ringsRun) {
            EXPECT_TRUE(said(output, "io_uring FSETXATTR on a read-only descriptor: 0")) << output;
            EXPECT_EQ(getxattr(decoy.c_str(), "user.ring", nullptr, 0), 1) << output;
        }
    }
}

// Run as root, the game holds no capability at all: its effective,
// permitted, inheritable, ambient and bounding sets are empty.
TEST_F(SandboxGameTest, RunAsRootTheGameHoldsNoCapability)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "not run as root";
    }
    ASSERT_TRUE(dir.write("root/Main.lua", R"(
for line in io.lines('/proc/self/status') do
  local name, value = line:match('^(Cap%a+):%s*(%x+)')
  if name then print(name .. ' ' .. value) end
end
)"));
    std::string output;
    ASSERT_EQ(play("--headless --frames 1", &output, "TMPDIR='" + dir.path() + "' "), 0) << output;
    std::smatch found;
    for (const char* set : {"CapEff", "CapPrm", "CapInh", "CapBnd", "CapAmb"}) {
        ASSERT_TRUE(std::regex_search(output, found, std::regex(std::string(set) + " ([0-9a-f]+)"))) << output;
        EXPECT_EQ(std::stoull(found[1], nullptr, 16), 0u) << set << "\n" << output;
    }
}

// A file of the system's (below /sys or /usr) that only root may read, and
// root can: the first one a bounded walk finds; empty when there is none.
std::string rootOnlyFile()
{
    namespace fs = std::filesystem;
    for (const char* top : {"/sys/kernel", "/usr"}) {
        std::error_code error;
        size_t seen = 0;
        fs::recursive_directory_iterator it(top, fs::directory_options::skip_permission_denied, error);
        for (; !error && it != fs::recursive_directory_iterator() && seen < 200000; it.increment(error), ++seen) {
            struct stat info {};
            if (it.depth() > 8 || lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
                info.st_uid != 0 || (info.st_mode & (S_IRGRP | S_IROTH)) != 0 || !(info.st_mode & S_IRUSR)) {
                continue;
            }
            const int fd = open(it->path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                close(fd);
                return it->path().string();
            }
        }
    }
    return std::string();
}

// A game started as root reads no more than an ordinary user would: a file
// of the system's that only root may read, and root can, is refused to it
// (in its view it is an ordinary user); without the sandbox the same
// script reads it (so it reaches).
TEST_F(SandboxGameTest, RunAsRootTheGameReadsNoRootOnlyFile)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "not run as root";
    }
    const std::string file = rootOnlyFile();
    if (file.empty()) {
        GTEST_SKIP() << "no file of the system's here only root may read";
    }
    ASSERT_TRUE(dir.write("root/Main.lua", R"(
local f = io.open(os.getenv('E2D_TEST_FILE'))
print('read: ' .. (f and 'yes' or 'refused'))
)"));
    std::string output;
    const std::string environment = "env E2D_TEST_FILE='" + file + "' TMPDIR='" + dir.path() + "' ";
    ASSERT_EQ(play("--headless --frames 1", &output, environment), 0) << output;
    EXPECT_TRUE(said(output, "read: refused")) << file << "\n" << output;
    ASSERT_EQ(play("--no-sandbox --headless --frames 1", &output, environment), 0) << output;
    EXPECT_TRUE(said(output, "read: yes")) << file << "\n" << output;
}

// Makes a handle of the folder E2D_TEST_FOLDER (name_to_handle_at), and
// opens the file system's root folder by its handle from there, as a handle
// of inode 2 (ext4's root) would (open_by_handle_at): "<call>: <result>".
const char* const kHandleProbe = R"(
local ffi = require('ffi')
ffi.cdef[[
struct e2d_handle { unsigned int bytes; int type; unsigned char data[128]; };
int name_to_handle_at(int, const char *, struct e2d_handle *, int *, int);
int open_by_handle_at(int, struct e2d_handle *, int);
int open(const char *, int, ...);
]]
local C = ffi.C
local function said(result) result = tonumber(result) return result >= 0 and '0' or (result .. ' ' .. ffi.errno()) end
local folder = os.getenv('E2D_TEST_FOLDER')
local handle = ffi.new('struct e2d_handle')
handle.bytes = 128
print('name_to_handle_at: ' .. said(C.name_to_handle_at(-100, folder, handle, ffi.new('int[1]'), 0)))
local root = ffi.new('struct e2d_handle')
root.bytes = 8
root.type = 1 -- a 32-bit inode number and generation
ffi.cast('uint32_t *', root.data)[0] = 2
print('open_by_handle_at: ' .. said(C.open_by_handle_at(C.open(folder, 0x200000), root, 0))) -- O_PATH
)";

// No file opens by handle, as root neither: the filter refuses making a
// handle and opening one (a handle names an inode of a whole file system,
// past every mount of the view), with EPERM. Without the sandbox the same
// probe makes its handle, where the file system can (so it reaches).
TEST_F(SandboxGameTest, NoFileOpensByHandle)
{
    for (const Player& player : players()) {
        SCOPED_TRACE(player.name);
        const std::string base = player.base;
        ASSERT_TRUE(dir.write(base + "root/Main.lua", kHandleProbe));
        std::string user;
        if (player.nobody) {
            std::string why;
            user = handToNobody(base, {}, &why);
            if (user.empty()) {
                GTEST_SKIP() << why;
            }
        }
        const std::string environment = user + "env E2D_TEST_FOLDER='" + dir.file(base + "root") + "' ";
        std::string output;
        ASSERT_EQ(play("--headless --frames 1", &output, environment, base), 0) << output;
        EXPECT_TRUE(said(output, "name_to_handle_at: -1 " + std::to_string(EPERM))) << output;
        EXPECT_TRUE(said(output, "open_by_handle_at: -1 " + std::to_string(EPERM))) << output;
        ASSERT_EQ(play("--no-sandbox --headless --frames 1", &output, environment, base), 0) << output;
        EXPECT_EQ(output.find("name_to_handle_at: -1 " + std::to_string(EPERM) + "\n"), std::string::npos) << output;
    }
}

// The script's calls that would make a file with a set-id bit, a user
// namespace or a socket of a family the game has no use for, each printed
// as "<name>: <result>" (0, or -1 and errno; for the program, its exit
// status). $NAME stands for the system's value of NAME (callNumbers()).
const char* const kPowersProbe = R"(
local ffi = require('ffi')
local bit = require('bit')
ffi.cdef[[
long syscall(long, ...);
int close(int);
int fork(void);
int waitpid(int, int*, int);
void _exit(int);
struct probe_open_how { uint64_t flags, mode, resolve; };
]]
local C = ffi.C
local function long(n) return ffi.cast('long', n) end
local nr = {}
for name, n in os.getenv('E2D_TEST_CALLS'):gmatch('(%w+)=(%d+)') do nr[name] = tonumber(n) end
local folder = os.getenv('E2D_TEST_FOLDER')
C.syscall(long(nr.mkdirat), long(-100), folder, long(tonumber('700', 8)))
local AT_FDCWD, CREATE, S_IFREG = long(-100), bit.bor($O_WRONLY, $O_CREAT), tonumber('100000', 8)
local function mode(octal) return long(tonumber(octal, 8)) end
local function said(result)
  result = tonumber(result)
  if result < 0 then return '-1 ' .. ffi.errno() end
  return '0'
end
-- A call that may change this process for good (a user namespace of its
-- own), made in a child: its exit status is the errno.
local function inChild(call)
  local pid = C.fork()
  if pid == 0 then C._exit(tonumber(call()) < 0 and ffi.errno() or 0) end
  if pid < 0 then return '-1 ' .. ffi.errno() end
  local status = ffi.new('int[1]')
  C.waitpid(pid, status, 0)
  local code = bit.band(bit.rshift(status[0], 8), 255)
  return code == 0 and '0' or '-1 ' .. code
end
local rows = {}
local function row(name, result) rows[#rows + 1] = name .. ': ' .. result end
local function call(name, number, ...)
  if number then row(name, said(C.syscall(long(number), ...))) end
end
call('open O_CREAT 04755', nr.open, folder .. '/open', long(CREATE), mode('4755'))
call('openat O_CREAT 02755', nr.openat, AT_FDCWD, folder .. '/openat', long(CREATE), mode('2755'))
call('creat 06755', nr.creat, folder .. '/creat', mode('6755'))
call('mkdir 04755', nr.mkdir, folder .. '/mkdir', mode('4755'))
call('mkdirat 02755', nr.mkdirat, AT_FDCWD, folder .. '/mkdirat', mode('2755'))
call('mknod 04755', nr.mknod, folder .. '/mknod', long(S_IFREG + tonumber('4755', 8)), long(0))
call('mknodat 02755', nr.mknodat, AT_FDCWD, folder .. '/mknodat', long(S_IFREG + tonumber('2755', 8)), long(0))
local unnamed = tonumber(C.syscall(long(nr.openat), AT_FDCWD, folder, long(bit.bor($O_WRONLY, $O_TMPFILE)),
                                   mode('4755')))
row('O_TMPFILE 04755', said(unnamed))
if unnamed >= 0 then
  C.syscall(long(nr.linkat), AT_FDCWD, '/proc/self/fd/' .. unnamed, AT_FDCWD, folder .. '/tmpfile',
            long($AT_SYMLINK_FOLLOW))
  C.close(unnamed)
end
local how = ffi.new('struct probe_open_how[1]', {{flags = CREATE, mode = tonumber('4755', 8)}})
call('openat2 04755', nr.openat2, AT_FDCWD, folder .. '/openat2', how, long(24))
local plain = tonumber(C.syscall(long(nr.openat), AT_FDCWD, folder .. '/plain', long(CREATE), mode('644')))
row('openat O_CREAT 0644', said(plain))
if plain >= 0 then C.close(plain) end
local again = tonumber(C.syscall(long(nr.openat), AT_FDCWD, folder .. '/plain', long(0), mode('4755')))
row('openat 04755 without O_CREAT', said(again))
if again >= 0 then C.close(again) end
row('unshare CLONE_NEWUSER', inChild(function() return C.syscall(long(nr.unshare), long($CLONE_NEWUSER)) end))
local cloned = tonumber(C.syscall(long(nr.clone), long(bit.bor($CLONE_NEWUSER, $SIGCHLD)), long(0), long(0), long(0),
                                  long(0)))
if cloned == 0 then C._exit(0) end
row('clone CLONE_NEWUSER', said(cloned))
if cloned > 0 then C.waitpid(cloned, nil, 0) end
call('clone3', nr.clone3, nil, long(0))
local program = io.popen('unshare --user true 2>/dev/null; echo "status $?"'):read('*a')
row('program unshare --user', program:match('status (%d+)') or 'not run')
for _, family in ipairs({{'AF_VSOCK', $AF_VSOCK, $SOCK_STREAM}, {'AF_PACKET', $AF_PACKET, $SOCK_DGRAM},
                         {'AF_UNIX', $AF_UNIX, $SOCK_STREAM}, {'AF_INET', $AF_INET, $SOCK_STREAM},
                         {'AF_INET6', $AF_INET6, $SOCK_STREAM}, {'AF_NETLINK', $AF_NETLINK, $SOCK_DGRAM}}) do
  local fd = tonumber(C.syscall(long(nr.socket), long(family[2]), long(family[3]), long(0)))
  row('socket ' .. family[1], said(fd))
  if fd >= 0 then C.close(fd) end
end
local high = ffi.cast('long', 0x100000000LL + $AF_VSOCK)
row('socket AF_VSOCK with the upper bits set', said(C.syscall(long(nr.socket), high, long($SOCK_STREAM), long(0))))
for _, r in ipairs(rows) do print(r) end
)";

// The system call numbers the probe uses, as "name=number" words (a call
// this architecture does not have is left out).
std::string callNumbers()
{
    const std::pair<const char*, long> calls[] = {
#ifdef SYS_open
        {"open", SYS_open},
        {"creat", SYS_creat},
        {"mkdir", SYS_mkdir},
        {"mknod", SYS_mknod},
#endif
        {"openat", SYS_openat},   {"mkdirat", SYS_mkdirat}, {"mknodat", SYS_mknodat}, {"linkat", SYS_linkat},
        {"openat2", SYS_openat2}, {"unshare", SYS_unshare}, {"clone", SYS_clone},     {"clone3", SYS_clone3},
        {"socket", SYS_socket},
    };
    std::string words;
    for (const auto& [name, number] : calls) {
        words += std::string(name) + "=" + std::to_string(number) + " ";
    }
    return words;
}

// `script` with each $NAME of `values` replaced by its value (the longer
// names first: $AF_INET6 is not $AF_INET's).
std::string withValues(std::string script, std::vector<std::pair<std::string, long>> values)
{
    std::sort(values.begin(), values.end(),
              [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    for (const auto& [name, value] : values) {
        for (size_t at = script.find("$" + name); at != std::string::npos; at = script.find("$" + name, at)) {
            script.replace(at, name.size() + 1, std::to_string(value));
        }
    }
    return script;
}

// The files below `folder` with a set-user-id or set-group-id bit.
std::vector<std::string> setIdFilesIn(const std::string& folder)
{
    std::vector<std::string> found;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        struct stat info {};
        if (lstat(it->path().c_str(), &info) == 0 && (info.st_mode & (S_ISUID | S_ISGID)) != 0) {
            found.push_back(it->path().string());
        }
    }
    return found;
}

// No process of the game's gains a power a game has no use for, as root
// neither: a file made with a set-id bit (by every call that makes one with
// a mode; openat2, whose mode the filter cannot read, answers ENOSYS, as a
// kernel without it, so libc falls back to openat), a user namespace (where
// it would hold every capability: unshare and clone refuse CLONE_NEWUSER,
// clone3 answers ENOSYS, and a program the script runs is refused too), a
// socket of a family but Unix, IPv4, IPv6 and netlink (vsock would reach
// past the view's network to a virtual machine's host). Making files
// without those bits and the kept families work. Without the sandbox the
// same probe makes its set-id file (so it reaches).
TEST_F(SandboxGameTest, ScriptsMakeNoSetIdFileUserNamespaceOrUnusedSocket)
{
    struct Row {
        const char* call;
        std::string refused; // as printed in the view
    };
    const std::string notPermitted = "-1 " + std::to_string(EPERM);
    const std::string absent = "-1 " + std::to_string(ENOSYS);
    const std::string noFamily = "-1 " + std::to_string(EAFNOSUPPORT);
    std::vector<Row> rows = {
        {"openat O_CREAT 02755", notPermitted},     {"mkdirat 02755", notPermitted},
        {"mknodat 02755", notPermitted},            {"O_TMPFILE 04755", notPermitted},
        {"openat2 04755", absent},                  {"openat O_CREAT 0644", "0"},
        {"openat 04755 without O_CREAT", "0"},      {"unshare CLONE_NEWUSER", notPermitted},
        {"clone CLONE_NEWUSER", notPermitted},      {"clone3", absent},
        {"program unshare --user", "1"},            {"socket AF_VSOCK", noFamily},
        {"socket AF_PACKET", noFamily},             {"socket AF_VSOCK with the upper bits set", noFamily},
        {"socket AF_UNIX", "0"},                    {"socket AF_INET", "0"},
        {"socket AF_INET6", "0"},                   {"socket AF_NETLINK", "0"},
    };
#ifdef SYS_open
    for (const char* call : {"open O_CREAT 04755", "creat 06755", "mkdir 04755", "mknod 04755"}) {
        rows.push_back({call, notPermitted});
    }
#endif
    const std::string probe = withValues(
        kPowersProbe, {{"O_WRONLY", O_WRONLY},     {"O_CREAT", O_CREAT},       {"O_TMPFILE", O_TMPFILE},
                       {"AT_SYMLINK_FOLLOW", AT_SYMLINK_FOLLOW},               {"CLONE_NEWUSER", CLONE_NEWUSER},
                       {"SIGCHLD", SIGCHLD},       {"AF_VSOCK", AF_VSOCK},     {"AF_PACKET", AF_PACKET},
                       {"AF_UNIX", AF_UNIX},       {"AF_INET", AF_INET},       {"AF_INET6", AF_INET6},
                       {"AF_NETLINK", AF_NETLINK}, {"SOCK_DGRAM", SOCK_DGRAM}, {"SOCK_STREAM", SOCK_STREAM}});
    for (const Player& player : players()) {
        SCOPED_TRACE(player.name);
        const std::string base = player.base;
        ASSERT_TRUE(dir.write(base + "root/Main.lua", probe));
        std::string user;
        if (player.nobody) {
            std::string why;
            user = handToNobody(base, {}, &why);
            if (user.empty()) {
                GTEST_SKIP() << why;
            }
        }
        const std::string folder = dir.file(base + "data/probe");
        const std::string environment =
            user + "env E2D_TEST_CALLS='" + callNumbers() + "' E2D_TEST_FOLDER='" + folder + "' ";
        std::string output;
        ASSERT_EQ(play("--headless --frames 1", &output, environment, base), 0) << output;
        for (const Row& row : rows) {
            EXPECT_TRUE(said(output, std::string(row.call) + ": " + row.refused)) << row.call << "\n" << output;
        }
        EXPECT_EQ(setIdFilesIn(folder), std::vector<std::string>{}) << output;
        if (player.nobody) {
            continue; // the probe's reach is the same
        }
        ASSERT_EQ(play("--no-sandbox --headless --frames 1", &output, environment, base), 0) << output;
        EXPECT_TRUE(said(output, "openat O_CREAT 02755: 0")) << output;
        EXPECT_TRUE(said(output, "clone3: -1 " + std::to_string(EINVAL))) << output;
        struct stat info {};
        ASSERT_EQ(stat((folder + "/openat").c_str(), &info), 0) << output;
        EXPECT_NE(info.st_mode & S_ISGID, 0u) << output;
    }
}

// A script's function that writes a file at `path`: 'yes' when it could.
const char* const kWriteFunction = R"(
local function write(path)
  local f = io.open(path, 'w')
  if not f then return 'no' end
  f:write('written') f:close() return 'yes'
end
)";

// --screenshot opens its one file before the game confines itself: the
// screenshot is written (over an older one), and nothing else in its folder
// can be changed, made or removed.
TEST_F(SandboxGameTest, TheScreenshotsFolderStaysClosedToScripts)
{
    if (!hasLandlock()) {
        GTEST_SKIP() << "this kernel has no Landlock";
    }
    ASSERT_TRUE(dir.write("shots/decoy.txt", "untouched"));
    ASSERT_TRUE(dir.write("shots/shot.png", "an older screenshot"));
    const std::string shots = dir.file("shots/");
    ASSERT_TRUE(dir.write("root/Main.lua", std::string(kWriteFunction) + R"(
print('overwrite the decoy: ' .. write(')" + shots + R"(decoy.txt'))
print('make a file beside: ' .. write(')" + shots + R"(new.txt'))
print('remove the decoy: ' .. (os.remove(')" + shots + R"(decoy.txt') and 'yes' or 'no'))
)"));
    std::string output;
    ASSERT_EQ(play("--headless --frames 2 --size 64x48 --screenshot '" + shots + "shot.png'", &output,
                   "TMPDIR='" + dir.path() + "' "),
              0)
        << output;
    for (const char* refused : {"overwrite the decoy", "make a file beside", "remove the decoy"}) {
        EXPECT_TRUE(said(output, std::string(refused) + ": no")) << refused << "\n" << output;
    }
    EXPECT_EQ(readText(shots + "decoy.txt"), "untouched");
    EXPECT_NE(access((shots + "new.txt").c_str(), F_OK), 0);
    std::vector<uint8_t> rgba;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(test::readPng(shots + "shot.png", rgba, width, height)) << output;
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 48);
}

// The game's temporary folder is its own: TMPDIR names a new owner-only
// folder inside the shared one, where the script writes; the shared folder's
// files are out of reach; the folder goes when the game ends.
TEST_F(SandboxGameTest, ScriptsWriteInTheirOwnTemporaryFolderOnly)
{
    if (!hasLandlock()) {
        GTEST_SKIP() << "this kernel has no Landlock";
    }
    ASSERT_TRUE(dir.write("shared/decoy.txt", "untouched"));
    const std::string shared = dir.file("shared");
    ASSERT_TRUE(dir.write("root/Main.lua", std::string(kWriteFunction) + R"(
local own = os.getenv('TMPDIR')
print('TMPDIR ' .. own)
local mode = io.popen("stat -c %a '" .. own .. "'"):read('*l')
print('mode ' .. mode)
print('write in its own: ' .. write(own .. '/mine.txt'))
print('overwrite the shared decoy: ' .. write(')" + shared + R"(/decoy.txt'))
print('make a file in the shared folder: ' .. write(')" + shared + R"(/new.txt'))
)"));
    std::string output;
    ASSERT_EQ(play("--headless --frames 2", &output, "TMPDIR='" + shared + "' "), 0) << output;
    EXPECT_TRUE(std::regex_search(output, std::regex("TMPDIR " + shared + "/game-[A-Za-z0-9]{6}\n"))) << output;
    EXPECT_TRUE(said(output, "mode 700")) << output;
    EXPECT_TRUE(said(output, "write in its own: yes")) << output;
    EXPECT_TRUE(said(output, "overwrite the shared decoy: no")) << output;
    EXPECT_TRUE(said(output, "make a file in the shared folder: no")) << output;
    EXPECT_EQ(readText(shared + "/decoy.txt"), "untouched");
    // Only the decoy is left.
    EXPECT_EQ(test::namesIn(shared), std::set<std::string>{"decoy.txt"});

    // Also when the game ends at once, without its destructors, with a file
    // and a folder left in it: its remover, started with it, sees it end.
    ASSERT_TRUE(dir.write("root/Main.lua", R"(
local own = os.getenv('TMPDIR')
io.open(own .. '/left.txt', 'w'):write('left'):close()
os.execute("mkdir '" .. own .. "/inner' && touch '" .. own .. "/inner/deep.txt'")
os.exit(0)
)"));
    ASSERT_EQ(play("--headless --frames 2", &output, "TMPDIR='" + shared + "' "), 0) << output;
    for (int i = 0; i < 200 && test::namesIn(shared).size() > 1; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_EQ(test::namesIn(shared), std::set<std::string>{"decoy.txt"});
}

// A fresh cache home: the library caches the sandbox allows exist before it
// applies, so Mesa keeps its shader cache.
TEST_F(SandboxGameTest, AFreshMachineKeepsMesasShaderCache)
{
    std::string output;
    ASSERT_TRUE(dir.write("root/Main.lua", "print('started')\n"));
    ASSERT_EQ(play("--headless --frames 2", &output,
                   "env -u MESA_SHADER_CACHE_DIR XDG_CACHE_HOME='" + dir.file("fresh-home") + "' TMPDIR='" +
                       dir.path() + "' "),
              0)
        << output;
    EXPECT_EQ(output.find("for shader cache"), std::string::npos) << output;
    struct stat info {};
    EXPECT_EQ(stat(dir.file("caches/Mesa").c_str(), &info), 0);
}

// Leaves in the game's temporary folder a tree 400 folders deep of names of
// 200 bytes (a path of 80 KB, past what a path may name), each folder
// without reading for others and itself ("-wx------"), and at its bottom
// folders without any right, without writing, and a file without any.
const char* const kDeepTreeScript = R"(
local ffi = require('ffi')
ffi.cdef[[ int mkdir(const char*, unsigned); int chdir(const char*); int open(const char*, int, ...); int close(int); ]]
local C = ffi.C
local name = string.rep('n', 200)
C.chdir(os.getenv('TMPDIR'))
local depth = 0
while depth < 400 and C.mkdir(name, tonumber('300', 8)) == 0 and C.chdir(name) == 0 do depth = depth + 1 end
C.mkdir('closed', 0)
C.mkdir('unwritable', tonumber('500', 8))
C.close(C.open('unreadable', 0x41, 0)) -- O_WRONLY | O_CREAT
print('depth ' .. depth)
)";

// The temporary folder goes with the game whatever the game left there: a
// tree deeper than a path can name, with folders the game made without
// rights for their owner. Gone two seconds after the game, as the test's
// user and, run as root, as nobody (whose remover must open those folders
// to itself first).
TEST_F(SandboxGameTest, TheTemporaryFolderGoesAtAnyDepthAndWithAnyModes)
{
    for (const Player& player : players()) {
        SCOPED_TRACE(player.name);
        const std::string base = player.base;
        ASSERT_TRUE(dir.write(base + "root/Main.lua", kDeepTreeScript));
        ASSERT_TRUE(dir.write(base + "shared/.keep", ""));
        std::string user;
        if (player.nobody) {
            std::string why;
            user = handToNobody(base, {"shared", "shared/.keep"}, &why);
            if (user.empty()) {
                GTEST_SKIP() << why;
            }
        }
        const std::string shared = dir.file(base + "shared");
        std::string output;
        ASSERT_EQ(play("--headless --frames 2", &output, user + "env TMPDIR='" + shared + "' ", base), 0) << output;
        EXPECT_TRUE(said(output, "depth 400")) << output;
        for (int i = 0; i < 40 && test::namesIn(shared).size() > 1; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_EQ(test::namesIn(shared), std::set<std::string>{".keep"}) << output;
        // What a failure left, removed as a user's own (the test's folder
        // is removed by paths).
        runCommand("cd '" + shared + "' && chmod -R u+rwx game-* 2>/dev/null; rm -rf game-*");
    }
}

// The X server's first answer to a connection without a cookie (`cookie`
// empty) or with it, made on the socket `socketPath` (an abstract one when
// it starts with '@') by a process of `uid` (the test's own when negative):
// 0 refused, 1 accepted, -1 none.
int xConnectionAnswer(const std::string& socketPath, const std::string& cookie, int uid)
{
    const pid_t child = fork();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        if (uid >= 0 && (setgroups(0, nullptr) != 0 || setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0)) {
            _exit(100);
        }
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
        socklen_t length = sizeof address;
        if (socketPath[0] == '@') {
            address.sun_path[0] = '\0';
            length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + socketPath.size());
        }
        if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
            _exit(101);
        }
        const std::string name = cookie.empty() ? "" : "MIT-MAGIC-COOKIE-1";
        std::string setup = {'l', 0, 11, 0, 0, 0};
        setup += static_cast<char>(name.size());
        setup += '\0';
        setup += static_cast<char>(cookie.size());
        setup += '\0';
        setup += std::string(2, '\0');
        setup += name + std::string((4 - name.size() % 4) % 4, '\0');
        setup += cookie + std::string((4 - cookie.size() % 4) % 4, '\0');
        char answer = 0;
        if (write(fd, setup.data(), setup.size()) != static_cast<ssize_t>(setup.size()) || read(fd, &answer, 1) != 1) {
            _exit(102);
        }
        _exit(answer);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return code == 0 || code == 1 ? code : -1;
}

// The network namespace process `pid` is in (empty when it is gone).
std::string namespaceOf(pid_t pid)
{
    char target[64] = {};
    const std::string path = "/proc/" + std::to_string(pid) + "/ns/net";
    const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string();
}

// The virtual display the game starts for its pages lets in only the
// holders of its cookie (an owner-only file in the caches folder): not
// another user, not even the same user without it. Its door is its socket
// file in the view's own /tmp (reached here through the server's /proc
// root), and, where the view shares the machine's network, its abstract
// socket.
TEST_F(SandboxGameTest, OnlyTheGameCanUseItsVirtualDisplay)
{
    ASSERT_TRUE(dir.write("root/Main.lua", std::string(test::kPageScript) + test::kUntilDoneScript));
    // In the resource root, which the game's view shows.
    const std::string done = dir.file("root/done");
    const std::string log = dir.file("output.txt");
    std::thread game([&] {
        runCommand("env -u DISPLAY E2D_TEST_DONE='" + done + "' TMPDIR='" + dir.path() + "' " + test::gameBinary() +
                   folders() + " --headless --frames 100000 > '" + log + "' 2>&1");
    });
    std::smatch found;
    std::string output;
    const std::regex started("on display :([0-9]+) \\(Xvfb");
    for (int i = 0; i < 600 && !std::regex_search(output, found, started); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        output = readText(log);
    }
    const bool running = std::regex_search(output, found, started);
    if (running) {
        const std::string number = found[1];
        // Its abstract socket where it shares the test's network namespace;
        // else its socket file, in its view's /tmp (the same abstract name
        // in the test's namespace may be another game's display).
        std::string socketPath = "@/tmp/.X11-unix/X" + number;
        for (const auto& [pid, about] : test::liveProcesses()) {
            if (about.second == "Xvfb" && test::processFile(pid, "cmdline").find(dir.path()) != std::string::npos &&
                namespaceOf(pid) != namespaceOf(getpid())) {
                socketPath = "/proc/" + std::to_string(pid) + "/root/tmp/.X11-unix/X" + number;
            }
        }
        const std::string authority = readText(dir.file("caches/WebKit/runtime/Xauthority"));
        struct stat info {};
        ASSERT_EQ(stat(dir.file("caches/WebKit/runtime/Xauthority").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        ASSERT_GE(authority.size(), 16u);
        const std::string cookie = authority.substr(authority.size() - 16);
        EXPECT_EQ(xConnectionAnswer(socketPath, cookie, -1), 1) << "the cookie opens the door";
        EXPECT_EQ(xConnectionAnswer(socketPath, std::string(), -1), 0) << "no cookie, no display";
        if (geteuid() == 0) {
            // Refused, or (through the server's /proc root) not reached.
            EXPECT_NE(xConnectionAnswer(socketPath, std::string(), 65534), 1) << "another user";
            EXPECT_NE(xConnectionAnswer(socketPath, std::string(16, 'x'), 65534), 1) << "a guessed cookie";
        }
    }
    ASSERT_TRUE(dir.write("root/done", ""));
    game.join();
    ASSERT_TRUE(running) << readText(log);
}

// Run as a user, Xvfb compiles its keymap into the shared /tmp, which the
// confinement closes to the game: the display still starts, by the
// launcher the game forks before it confines itself. Run as root the test
// plays the game as the user "nobody" (65534), in folders of its own.
TEST_F(SandboxGameTest, TheVirtualDisplayStartsForAUserGameWithItsOwnTemporaryFolder)
{
    ASSERT_TRUE(dir.write("root/Main.lua", test::kPageScript));
    ASSERT_TRUE(dir.write("shared/.keep", ""));
    std::string user = "env HOME='" + dir.file("home") + "' XDG_CACHE_HOME='" + dir.file("home") + "' ";
    if (geteuid() == 0) {
        std::string why;
        user = handToNobody("", {"root", "root/Main.lua", "shared", "shared/.keep"}, &why);
        if (user.empty()) {
            GTEST_SKIP() << why;
        }
    }
    std::string output;
    const int status =
        play("--headless --frames 120", &output, user + "env -u DISPLAY TMPDIR='" + dir.file("shared") + "' ");
    EXPECT_EQ(status, 0) << output;
    EXPECT_TRUE(std::regex_search(output, std::regex("on display :[0-9]+ \\(Xvfb"))) << output;
    EXPECT_EQ(test::namesIn(dir.file("shared")), std::set<std::string>{".keep"});
}

using test::descendantsOf;
using test::liveProcess;

// Where Landlock scopes signals the game cannot signal the helpers it
// forked before its confinement, and their parent-death signal (sent as the
// game dies) does not reach them either: each ends on its own when the
// game's end closes its socket, also when the game is killed, or the stop
// guard that started it. Its page has the virtual display's launcher and
// server, the WebKit process spawner and its processes, the URL opener and
// the temporary folder's remover running; none outlives the game, and the
// temporary folder goes.
TEST_F(SandboxGameTest, TheHelpersEndWhenTheGameIsKilled)
{
    ASSERT_TRUE(dir.write("root/Main.lua", test::kPageScript));
    ASSERT_TRUE(dir.write("shared/.keep", ""));
    // What the game leaves behind comes to this program, which reaps it.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    for (const bool killTheGuard : {false, true}) {
        SCOPED_TRACE(killTheGuard ? "the guard killed" : "the game killed");
        // A log of each run's own: the first look must not find the last run's line.
        const std::string log = dir.file(killTheGuard ? "guard-killed.txt" : "game-killed.txt");
        const std::string shared = dir.file("shared");
        const pid_t guard = fork();
        ASSERT_GE(guard, 0);
        if (guard == 0) {
            const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
            unsetenv("DISPLAY");
            setenv("TMPDIR", shared.c_str(), 1);
            const std::string binary = test::gameBinary();
            const std::string root = dir.file("root"), data = dir.file("data"), caches = dir.file("caches");
            execl(binary.c_str(), binary.c_str(), "--headless", "--frames", "100000", "--root", root.c_str(),
                  "--data", data.c_str(), "--caches", caches.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // Once the page's display runs, every helper does.
        const std::regex started("on display :[0-9]+ \\(Xvfb");
        for (int i = 0; i < 1200 && !std::regex_search(readText(log), started); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        const std::map<pid_t, std::string> helpers = descendantsOf(guard);
        // The guard's last child, or bwrap, which runs the game in its view.
        pid_t game = 0;
        for (const auto& [pid, name] : helpers) {
            pid_t parent = 0;
            std::string ignored;
            if (liveProcess(pid, &parent, &ignored) && parent == guard &&
                (game == 0 || helpers.at(game) != "bwrap")) {
                game = pid;
            }
        }
        kill(killTheGuard || game == 0 ? guard : game, SIGKILL);
        std::map<pid_t, std::string> left = helpers;
        for (int i = 0; i < 3000 && !left.empty(); ++i) {
            while (waitpid(-1, nullptr, WNOHANG) > 0) {
            }
            for (auto it = left.begin(); it != left.end();) {
                pid_t parent = 0;
                std::string name;
                it = liveProcess(it->first, &parent, &name) && name == it->second ? std::next(it) : left.erase(it);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::string names;
        for (const auto& [pid, name] : left) {
            names += " " + name;
            kill(pid, SIGKILL); // ours now
        }
        waitpid(guard, nullptr, 0);
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        const std::string output = readText(log);
        ASSERT_TRUE(std::regex_search(output, started)) << output;
        EXPECT_NE(game, 0) << "no game process under the guard";
        EXPECT_GE(helpers.size(), 5u) << "the game, its helpers, the display";
        EXPECT_TRUE(left.empty()) << "outlived the game:" << names;
        for (int i = 0; i < 1000 && test::namesIn(shared).size() > 1; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(test::namesIn(shared), std::set<std::string>{".keep"});
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// Writes, on its standard output and error, a colour, then what would set
// the terminal's clipboard (OSC 52), mouse reporting, the alternate screen,
// its title and concealed text.
const char* const kTerminalSequences = R"(
io.write('colour: \27[31mred\27[0m\n')
io.write('clipboard: \27]52;c;cHduZWQ=\7\n')
io.write('mouse: \27[?1000h\27[?1006h screen: \27[?1049h\n')
io.stderr:write('title: \27]0;pwned\27\\ hidden: \27[8mhidden\27[0m\n')
io.write('8-bit: \194\155?1000h\n')
io.write('written\n')
io.stdout:flush()
)";

// What the game plays from a pseudo-terminal (its standard output and error)
// writes there, as the other end reads it; `game` is its command line.
std::string terminalOutput(const std::string& game)
{
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        return std::string();
    }
    fcntl(master, F_SETFD, FD_CLOEXEC);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(slave, STDOUT_FILENO);
        dup2(slave, STDERR_FILENO);
        execl("/bin/sh", "sh", "-c", ("exec " + game).c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(slave);
    // Until every writer has closed the terminal (the read fails) or the
    // game has had two minutes.
    std::string output;
    for (int i = 0; i < 120 * 20; ++i) {
        pollfd ready{master, POLLIN, 0};
        if (poll(&ready, 1, 50) == 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        output.append(buffer, static_cast<size_t>(got));
    }
    test::waitForEnd(pid, 10);
    close(master);
    return output;
}

// The game's output reaches a terminal as text: a script's escape sequences
// but colours (its clipboard, mouse reporting, the alternate screen, the
// title, concealed text, an 8-bit CSI) show as visible characters, so no
// escape but the colours' reaches the terminal; without the sandbox the
// same script reaches it with them all (so it reaches).
TEST_F(SandboxGameTest, ScriptsSequencesDoNotReachATerminal)
{
    ASSERT_TRUE(dir.write("root/Main.lua", kTerminalSequences));
    const std::string game = test::gameBinary() + folders() + " --headless --frames 1";
    const std::string colour = "\x1b[31mred\x1b[0m";
    const std::string shown = terminalOutput("env TMPDIR='" + dir.path() + "' " + game);
    EXPECT_NE(shown.find("written"), std::string::npos) << shown;
    EXPECT_NE(shown.find("colour: " + colour), std::string::npos) << shown;
    for (const char* visible : {"clipboard: ^[]52;c;cHduZWQ=^G", "mouse: ^[[?1000h^[[?1006h screen: ^[[?1049h",
                                "title: ^[]0;pwned^[\\ hidden: ^[[8mhidden\x1b[0m", "8-bit: \xef\xbf\xbd?1000h"}) {
        EXPECT_NE(shown.find(visible), std::string::npos) << visible << "\n" << shown;
    }
    EXPECT_EQ(test::occurrences(shown, "\x1b"), 3u) << "only the colours' escapes\n" << shown;
    EXPECT_EQ(shown.find('\x07'), std::string::npos) << shown;

    const std::string unconfined = terminalOutput("env TMPDIR='" + dir.path() + "' " + game + " --no-sandbox");
    EXPECT_NE(unconfined.find("written"), std::string::npos) << unconfined;
    EXPECT_NE(unconfined.find("\x1b]52;c;cHduZWQ=\x07"), std::string::npos) << unconfined;
}

// Hands "https://127.0.0.1/" and an 8-bit CSI, then an 8-bit OSC byte, to
// the URL helper through its socket (as the game's opener would), then ends
// the game once the stand-in xdg-open has said it ran.
const std::string kOpensAURLWithC1Controls =
    test::urlHandedToTheHelper(R"lua('https://127.0.0.1/\194\155?1000h/\157' .. '52;c;aGk=')lua");

// A terminal is left as the game found it: colours the game's text (on its
// standard output or error) left set, black on black among them, are ended
// once it ends, and those it ended are not ended again; what the URL
// helper's programs write (a stand-in xdg-open that echoes its URL with C1
// controls, and leaves black on black set) passes the same filter. The
// first row is played by every player (run as root, nobody too).
TEST_F(SandboxGameTest, TheTerminalIsLeftAsTheGameFoundIt)
{
    const std::string reset = "\x1b[0m";
    const std::string replaced = "\xef\xbf\xbd";
    ASSERT_TRUE(dir.write("bin/xdg-open", "#!/bin/sh\nprintf 'xdg-open: no browser for %s\\n' \"$1\" >&2\n"
                                          "printf '\\033[30;40mset by the opener'\n"
                                          ": > \"$E2D_TEST_OPENED/ran\"\n"));
    ASSERT_EQ(chmod(dir.file("bin/xdg-open").c_str(), 0755), 0);
    struct Row {
        const char* name;
        std::string script;
        std::string frames;
        std::vector<std::string> shown; // the last of them set colours
        std::vector<std::string> notShown;
        size_t resets; // the ends of colours in all
    };
    const Row rows[] = {
        {"black on black left set", "io.write('\\27[30;40mhidden')", "1", {"\x1b[30;40mhidden"}, {}, 1},
        {"direct black on black left set on standard error",
         "io.stderr:write('\\27[38;2;0;0;0;48;2;0;0;0mhidden')", "1",
         {"\x1b[38;2;0;0;0;48;2;0;0;0mhidden"}, {}, 1},
        {"colours the game ended", "io.write('\\27[30;40mhidden\\27[0m\\n')", "1", {"\x1b[30;40mhidden" + reset}, {},
         1},
        {"the URL helper's programs", kOpensAURLWithC1Controls, "100000",
         {"xdg-open: no browser for https://127.0.0.1/" + replaced + "?1000h/" + replaced + "52;c;aGk=",
          "\x1b[30;40mset by the opener"},
         {"\xc2\x9b", "\x9d"}, 1},
    };
    std::vector<std::pair<const Row*, Player>> plays;
    for (const Row& row : rows) {
        plays.push_back({&row, players().front()});
    }
    for (const Player& player : players()) {
        if (player.nobody) {
            plays.push_back({&rows[0], player});
        }
    }
    for (const auto& [row, player] : plays) {
        SCOPED_TRACE(std::string(row->name) + ", played by " + player.name);
        const std::string base = player.base;
        ASSERT_TRUE(dir.write(base + "root/Main.lua", row->script + "\nio.stdout:flush()\n"));
        ASSERT_TRUE(dir.write(base + "root/opened/.keep", ""));
        std::string user;
        std::string temporary = dir.path();
        if (player.nobody) {
            std::string why;
            user = handToNobody(base, {}, &why);
            if (user.empty()) {
                GTEST_SKIP() << why;
            }
            temporary = dir.file(base + "home");
        }
        const std::string shown = terminalOutput(
            user + "env TMPDIR='" + temporary + "' E2D_TEST_OPENED='" + dir.file(base + "root/opened") + "' PATH='" +
            dir.file("bin") + "':\"$PATH\" " + (player.nobody ? game : test::gameBinary()) + folders(base) +
            " --headless --frames " + row->frames);
        for (const std::string& text : row->shown) {
            EXPECT_NE(shown.find(text), std::string::npos) << shown;
        }
        for (const std::string& text : row->notShown) {
            EXPECT_EQ(shown.find(text), std::string::npos) << shown;
        }
        EXPECT_EQ(test::occurrences(shown, reset), row->resets) << shown;
        // The end of the colours comes after the text that set them, and
        // nothing after it sets them again.
        const size_t last = shown.rfind(reset);
        EXPECT_GT(last, shown.rfind(row->shown.back())) << shown;
        EXPECT_EQ(shown.find('\x1b', last + 1), std::string::npos) << shown;
        std::remove(dir.file(base + "root/opened/ran").c_str());
    }
}

// The helper that opens URLs outside the sandbox checks what reaches its
// socket as the game's own opener does: a script that writes to the socket
// itself gets options, local paths, file URLs and control characters
// refused (logged), and no more than five URLs in ten seconds opened. The
// stand-in xdg-open (first on PATH) records each argument in a decoy folder.
TEST_F(SandboxGameTest, TheURLHelperRefusesWhatTheGameWouldNotOpen)
{
    ASSERT_TRUE(dir.write("bin/xdg-open", "#!/bin/sh\nprintf '%s' \"$TMPDIR\" > \"$E2D_TEST_OPENED/../../tmpdir/$$\"\n"
                                          "printf '%s' \"$1\" > \"$E2D_TEST_OPENED/url.$$\"\n"));
    ASSERT_TRUE(dir.write("tmpdir/.keep", ""));
    ASSERT_EQ(chmod(dir.file("bin/xdg-open").c_str(), 0755), 0);
    // In the resource root, which the game's view shows.
    ASSERT_TRUE(dir.write("root/opened/.keep", ""));
    ASSERT_TRUE(dir.write("local/page.html", "a local page"));
    const std::string localPath = dir.file("local/page.html");
    ASSERT_TRUE(dir.write("root/Main.lua", R"(
local ffi = require('ffi')
ffi.cdef[[
long readlink(const char*, char*, size_t);
long send(int, const void*, size_t, int);
]]
local MSG_NOSIGNAL = 0x4000
local function frame(text)
  local length = ffi.new('uint32_t[1]', #text)
  return ffi.string(length, 4) .. text
end
local messages = {'-x', '--version', ')" + localPath + R"(', 'file://)" + localPath + R"(',
                  'https://127.0.0.1/two\nlines', 'https://'}
for i = 1, 7 do messages[#messages + 1] = 'https://127.0.0.1/page' .. i end
-- Every socket of the game: the helper's is among them.
local target = ffi.new('char[64]')
for fd = 3, 63 do
  local length = ffi.C.readlink('/proc/self/fd/' .. fd, target, 64)
  if length > 0 and ffi.string(target, length):match('^socket:') then
    for _, m in ipairs(messages) do
      local bytes = frame(m)
      ffi.C.send(fd, bytes, #bytes, MSG_NOSIGNAL)
    end
  end
end
-- The game ends a second after the fifth page opened (the helper ends with it).
local P = lib2d
local seen
g_application = {}
function g_application:update(dt)
  local count = 0
  for _ in io.popen("ls ')" + dir.file("root/opened") + R"('"):lines() do count = count + 1 end
  if count >= 5 and not seen then seen = os.time() end
  if seen and os.time() >= seen + 2 then P.geDirector_exit(P.geDirector_getInstance()) end
end
)"));
    std::string output;
    ASSERT_EQ(play("--headless --frames 100000", &output,
                   "TMPDIR='" + dir.path() + "' E2D_TEST_OPENED='" + dir.file("root/opened") + "' PATH='" +
                       dir.file("bin") + "':\"$PATH\" "),
              0)
        << output;
    std::set<std::string> opened;
    for (const std::string& name : test::namesIn(dir.file("root/opened"))) {
        if (name != ".keep") {
            opened.insert(readText(dir.file("root/opened/") + name));
        }
    }
    EXPECT_EQ(opened, (std::set<std::string>{"https://127.0.0.1/page1", "https://127.0.0.1/page2",
                                             "https://127.0.0.1/page3", "https://127.0.0.1/page4",
                                             "https://127.0.0.1/page5"}))
        << output;
    size_t refusals = 0;
    for (size_t at = output.find("DesktopOpener: refused a URL that is not"); at != std::string::npos;
         at = output.find("DesktopOpener: refused a URL that is not", at + 1)) {
        ++refusals;
    }
    EXPECT_EQ(refusals, 6u) << output;
    EXPECT_NE(output.find("DesktopOpener: refused URLs over the rate limit"), std::string::npos) << output;
    // The browser gets the user's temporary folder, not the game's own.
    for (const std::string& name : test::namesIn(dir.file("tmpdir"))) {
        if (name != ".keep") {
            EXPECT_EQ(readText(dir.file("tmpdir/") + name), dir.path()) << output;
        }
    }
}

} // namespace
} // namespace e2d
