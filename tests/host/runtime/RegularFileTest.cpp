// The one reader and appender of the SDK's files: only regular files, up to
// the caller's limit, never through a link at the file's name unless asked,
// never waiting on a FIFO; refusals are logged, a missing file is not. And
// folders made owner-only, narrowed when they are ours and open to others.
// Every link points at a decoy inside the test's own folder.

#include "host/runtime/Paths.h"
#include "host/runtime/RegularFile.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

using host::files::Links;
using host::files::ReadStatus;

namespace {

std::string contents(const std::string& path)
{
    // Reads the whole file as bytes; a missing file gives "".
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

mode_t modeOf(const std::string& path)
{
    struct stat st {};
    // lstat reports a link's own mode, not its target's; 0 means nothing is at the path.
    return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// A sparse file of `size` bytes: it takes no room, and reads as zeros.
bool makeSparseFile(const std::string& path, off_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // ftruncate extends the empty file to size without writing data. ok is false if either the
    // open or the truncate fails, and the descriptor is closed in both cases.
    const bool ok = fd >= 0 && ftruncate(fd, size) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return ok;
}

TEST(RegularFileTest, ReadsRegularFilesUpToTheLimitAndRefusesEverythingElse)
{
    e2d::test::TempDir temp;
    ASSERT_TRUE(temp.write("decoy.txt", "decoy"));
    ASSERT_TRUE(temp.write("five.txt", "12345"));
    ASSERT_EQ(symlink(temp.file("decoy.txt").c_str(), temp.file("link").c_str()), 0);
    ASSERT_EQ(symlink(temp.file("gone").c_str(), temp.file("dangling").c_str()), 0);
    ASSERT_EQ(mkfifo(temp.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(temp.file("folder").c_str(), 0700), 0);
    // 3 << 30 is 3,221,225,472 bytes, beyond what a signed 32-bit size can hold.
    ASSERT_TRUE(makeSparseFile(temp.file("huge"), off_t(3) << 30));
    // A missing file returns Missing with no log line; every refusal logs the path and a reason. A
    // file at exactly the limit is read, and one byte over is refused. With Refuse, a link at the
    // name is refused even when it dangles; with Follow, the target is read. A FIFO is refused
    // without blocking.
    struct Case {
        const char* name;
        const char* file;
        size_t limit;
        Links links;
        ReadStatus status;
        const char* bytes;
        const char* logged; // "" for no line
    } cases[] = {
        {"a regular file", "five.txt", 64, Links::Refuse, ReadStatus::Read, "12345", ""},
        {"exactly the limit", "five.txt", 5, Links::Refuse, ReadStatus::Read, "12345", ""},
        {"one byte over the limit", "five.txt", 4, Links::Refuse, ReadStatus::Refused, "", "larger than 4 bytes"},
        {"a sparse 3 GB file", "huge", 1 << 20, Links::Refuse, ReadStatus::Refused, "", "larger than"},
        {"missing", "none", 64, Links::Refuse, ReadStatus::Missing, "", ""},
        {"a link", "link", 64, Links::Refuse, ReadStatus::Refused, "", "is a symbolic link"},
        {"a dangling link", "dangling", 64, Links::Refuse, ReadStatus::Refused, "", "is a symbolic link"},
        {"a link that may be followed", "link", 64, Links::Follow, ReadStatus::Read, "decoy", ""},
        {"a FIFO, never waited on", "fifo", 64, Links::Refuse, ReadStatus::Refused, "", "is not a regular file"},
        {"a folder", "folder", 64, Links::Follow, ReadStatus::Refused, "", "is not a regular file"},
    };
    for (const Case& c : cases) {
        e2d::test::LogCapture log;
        // bytes starts non-empty, so each case checks that it ends holding the file on Read and ""
        // on any other result.
        std::string bytes = "left over";
        EXPECT_EQ(host::files::readRegularFile(temp.file(c.file), c.limit, bytes, c.links), c.status) << c.name;
        EXPECT_EQ(bytes, c.bytes) << c.name;
        if (c.logged[0]) {
            EXPECT_TRUE(log.contains(temp.file(c.file)) && log.contains(c.logged)) << c.name;
        } else {
            EXPECT_TRUE(log.lines().empty()) << c.name;
        }
    }
    // Following the link only read the decoy; its contents are unchanged.
    EXPECT_EQ(contents(temp.file("decoy.txt")), "decoy");
}

TEST(RegularFileTest, AFileThatReportsNoSizeIsStillReadWholeWithinTheLimit)
{
    // The kernel's own files say they are empty and are not.
    std::string bytes;
    // /proc/self/status reports no size yet has content, so the read must go by the bytes that
    // come in. With a limit of 16 it is refused and bytes is emptied.
    ASSERT_EQ(host::files::readRegularFile("/proc/self/status", 1 << 20, bytes), ReadStatus::Read);
    EXPECT_NE(bytes.find("Name:"), std::string::npos);
    EXPECT_EQ(host::files::readRegularFile("/proc/self/status", 16, bytes), ReadStatus::Refused);
    EXPECT_EQ(bytes, "");
}

TEST(RegularFileTest, AppendingGoesOnlyToARegularFileAtTheName)
{
    e2d::test::TempDir temp;
    ASSERT_TRUE(temp.write("decoy.txt", "decoy\n"));
    ASSERT_EQ(symlink(temp.file("decoy.txt").c_str(), temp.file("link.jsonl").c_str()), 0);
    ASSERT_EQ(mkfifo(temp.file("fifo.jsonl").c_str(), 0600), 0);
    for (const char* name : {"link.jsonl", "fifo.jsonl", "missing-folder/log.jsonl"}) {
        e2d::test::LogCapture log;
        // openForAppend returns -1 and logs the path for a link at the name, a FIFO, or a missing
        // parent folder.
        EXPECT_EQ(host::files::openForAppend(temp.file(name), 0600), -1) << name;
        EXPECT_TRUE(log.contains(temp.file(name))) << name;
    }
    // The link is still a link and the decoy is unchanged, so nothing was appended through the
    // link.
    EXPECT_TRUE(S_ISLNK(modeOf(temp.file("link.jsonl"))));
    EXPECT_EQ(contents(temp.file("decoy.txt")), "decoy\n");

    // A file that does not yet exist is created with the mode given, 0600, and accepts writes.
    const int fd = host::files::openForAppend(temp.file("log.jsonl"), 0600);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::write(fd, "one\n", 4), 4);
    ::close(fd);
    EXPECT_EQ(contents(temp.file("log.jsonl")), "one\n");
    // Masking with 0777 drops the file-type bits, leaving only the permission bits to compare.
    EXPECT_EQ(modeOf(temp.file("log.jsonl")) & 0777, 0600u);
}

TEST(RegularFileTest, OwnerOnlyFoldersAreMadeOrNarrowedAndLinksAtTheirNameRefused)
{
    e2d::test::TempDir temp;
    const std::string open = temp.file("open");
    ASSERT_EQ(mkdir(open.c_str(), 0700), 0);
    ASSERT_EQ(chmod(open.c_str(), 0777), 0);
    e2d::test::LogCapture log;
    // A folder of ours that is open to all (0777) is narrowed to 0700, and the narrowing is
    // logged.
    EXPECT_TRUE(host::paths::makeOwnerOnlyFolder(open, Links::Refuse));
    EXPECT_EQ(modeOf(open) & 0777, 0700u);
    EXPECT_TRUE(log.contains("made owner-only"));

    // The parent "new" does not exist yet and is made along the way.
    EXPECT_TRUE(host::paths::makeOwnerOnlyFolder(temp.file("new/inner"), Links::Refuse));
    EXPECT_EQ(modeOf(temp.file("new/inner")) & 0777, 0700u);

    ASSERT_EQ(mkdir(temp.file("decoy").c_str(), 0755), 0);
    ASSERT_EQ(symlink(temp.file("decoy").c_str(), temp.file("linked").c_str()), 0);
    // With Refuse, the link at the name is refused and its target keeps 0755; with Follow, the
    // same link is accepted.
    EXPECT_FALSE(host::paths::makeOwnerOnlyFolder(temp.file("linked"), Links::Refuse));
    EXPECT_TRUE(log.contains("is a symbolic link"));
    EXPECT_EQ(modeOf(temp.file("decoy")) & 0777, 0755u) << "what the link points at is left alone";
    EXPECT_TRUE(host::paths::makeOwnerOnlyFolder(temp.file("linked"), Links::Follow));

    ASSERT_TRUE(temp.write("file", "x"));
    // A regular file is not a folder and is refused even with Follow.
    EXPECT_FALSE(host::paths::makeOwnerOnlyFolder(temp.file("file"), Links::Follow));

    // A folder of another user is left as its owner set it.
    if (geteuid() == 0) {
        // Only root can hand a folder to another uid. The call still succeeds but leaves that
        // owner's 0755 in place.
        const std::string theirs = temp.file("theirs");
        ASSERT_EQ(mkdir(theirs.c_str(), 0755), 0);
        ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
        EXPECT_TRUE(host::paths::makeOwnerOnlyFolder(theirs, Links::Follow));
        EXPECT_EQ(modeOf(theirs) & 0777, 0755u);
    }
}

} // namespace
