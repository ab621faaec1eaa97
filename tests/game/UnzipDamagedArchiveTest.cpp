// The scripts' unpacking loop over archives that are damaged or odd: it
// always ends, passes over what it cannot or will not write, and writes
// every good entry once, within the bound of an entry.
#include "tests/game/ScriptHostFixture.h"

#include "game/LuaBase/UnzipBindings.h"
#include "tests/support/ChildPeak.h"
#include "tests/support/TempDir.h"
#include "tests/support/ZipBombs.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace e2d::test {
namespace {

// Unpacks `archive` into `destination` with a loop that gives up after 50
// rounds; `rounds`, `count` and `index` tell how it went.
const char* const kUnpack = R"(
  local u = lib2d.unzip_create()
  lib2d.unzip_setUnzipPath(u, destination)
  lib2d.unzip_open(u, archive)
  rounds = 0
  repeat
    lib2d.unzip_initCurrentFileInfo(u)
    lib2d.unzip_decompressCurrentFile(u)
    lib2d.unzip_gotoNextFile(u)
    rounds = rounds + 1
  until lib2d.unzip_isFinish(u) or rounds == 50
  count, index = lib2d.unzip_getEntryCount(u), lib2d.unzip_getIndex(u)
  lib2d.unzip_close(u)
  lib2d.unzip_free(u)
)";

class UnzipDamagedArchiveTest : public ScriptHostTest {
protected:
    void SetUp() override
    {
        ScriptHostTest::SetUp();
        launch("");
    }
};

TEST_F(UnzipDamagedArchiveTest, TheLoopEndsOnEveryArchive)
{
    const std::string good = makeZip({{"a.txt", "alpha"}, {"b.txt", "beta"}});
    ASSERT_FALSE(good.empty());
    // An end record claiming more entries than the directory holds.
    std::string claimsMore = good;
    claimsMore[claimsMore.size() - 22 + 8] = 3;
    claimsMore[claimsMore.size() - 22 + 10] = 3;
    const struct {
        const char* name;
        std::string bytes;
        const char* rounds; // rounds, entries, index
        const char* written; // a.txt and b.txt as found afterwards
        const char* logged;
    } cases[] = {
        {"a nameless last entry", makeZip({{"a.txt", "alpha"}, {"", "x"}}), "2,2,2", "alpha|", "skipped entry 2, which has no name"},
        {"a nameless first entry", makeZip({{"", "x"}, {"b.txt", "beta"}}), "2,2,2", "|beta", "skipped entry 1, which has no name"},
        {"an end record cut short", good.substr(0, good.size() - 10), "1,0,0", "|", "cannot read the directory"},
        {"a directory shorter than claimed", claimsMore, "3,3,3", "alpha|beta", "skipped entry 3, whose information"},
        {"no end record", good.substr(0, good.size() - 30), "1,0,0", "|", "cannot open the archive"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        const std::string out = dir.file(std::string("docs/out-") + std::to_string(&c - cases) + "/");
        ASSERT_TRUE(dir.write("archive.zip", c.bytes));
        ASSERT_EQ(run("destination = '" + out + "'; archive = '" + dir.file("archive.zip") + "'"), "");
        ASSERT_EQ(run(kUnpack), "");
        EXPECT_EQ(eval("rounds .. ',' .. count .. ',' .. index"), c.rounds);
        EXPECT_EQ(readFile(out + "a.txt") + "|" + readFile(out + "b.txt"), c.written);
        EXPECT_TRUE(log.contains(c.logged));
    }
}

TEST_F(UnzipDamagedArchiveTest, AnArchiveThatFailsToOpenLeavesNothingOfTheLastOneToUnpack)
{
    ASSERT_TRUE(dir.write("good.zip", makeZip({{"a.txt", "alpha"}, {"b.txt", "beta"}, {"c.txt", "gamma"}})));
    ASSERT_TRUE(dir.write("bad.zip", "not an archive"));
    // The first archive is left half done; the second does not open.
    EXPECT_EQ(eval("(function()\n"
                   "  local u = lib2d.unzip_create()\n"
                   "  lib2d.unzip_setUnzipPath(u, '" + dir.file("docs/out/") + "')\n"
                   "  lib2d.unzip_open(u, '" + dir.file("good.zip") + "')\n"
                   "  lib2d.unzip_initCurrentFileInfo(u); lib2d.unzip_decompressCurrentFile(u)\n"
                   "  lib2d.unzip_gotoNextFile(u)\n"
                   "  lib2d.unzip_open(u, '" + dir.file("bad.zip") + "')\n"
                   "  lib2d.unzip_initCurrentFileInfo(u); lib2d.unzip_decompressCurrentFile(u)\n"
                   "  local state = table.concat({ tostring(lib2d.unzip_isFinish(u)), lib2d.unzip_getEntryCount(u),\n"
                   "                                lib2d.unzip_getIndex(u) }, ',')\n"
                   "  lib2d.unzip_free(u)\n"
                   "  return state\n"
                   "end)()"),
              "true,0,0");
    EXPECT_EQ(readFile(dir.file("docs/out/a.txt")), "alpha");
    EXPECT_EQ(readFile(dir.file("docs/out/b.txt")), "");
}

// Entries go to their files a piece at a time: one larger than any reader's
// bound of memory unpacks whole, holding no more than a piece; one that
// claims more than an entry may have is refused at once, and one that packs
// more than it claims (a bomb) fails its check: neither writes anything (an
// old file at the name stays), and the loop goes on to its end.
TEST_F(UnzipDamagedArchiveTest, EntriesAreWrittenAPieceAtATimeWithinTheEntryBound)
{
    constexpr uint64_t kFourGiB = uint64_t(4) << 30;
    ASSERT_EQ(UnzipContext::kMaxEntryBytes, size_t(536870912));
    const struct {
        const char* name;
        uint64_t holdsMebibytes;
        uint64_t claims;
        const char* written; // big.bin afterwards
        const char* logged;  // after "unzip: "
    } cases[] = {
        {"an entry of 80 MiB", 80, 80 * kMebibyte, "83886080 zeros", nullptr},
        {"an entry claiming 4 GB", 1, kFourGiB, "the old file", "the entry big.bin of ARCHIVE is larger than "
                                                                "536870912 bytes; not read"},
        {"an entry claiming a MiB that holds 4 GiB", 4096, kMebibyte, "the old file", "the entry big.bin is damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string archive = dir.file("big.zip");
        const std::string out = dir.file(std::string("docs/big-") + std::to_string(&c - cases) + "/");
        ASSERT_TRUE(writeZipOfZeros(archive, "big.bin", c.holdsMebibytes, c.claims));
        ASSERT_TRUE(dir.write(std::string("docs/big-") + std::to_string(&c - cases) + "/big.bin", "old"));
        std::string line = c.logged ? std::string("unzip: ") + c.logged : std::string();
        if (line.find("ARCHIVE") != std::string::npos) {
            line.replace(line.find("ARCHIVE"), 7, archive);
        }
        const ChildPeak unpacked = runMeasured([&] {
            log.clear();
            std::string said = run("destination = '" + out + "'; archive = '" + archive + "'");
            said += run(kUnpack);
            said += eval("rounds .. ',' .. count .. ',' .. index");
            if (!line.empty() && !log.contains(line)) {
                said += ", without its line";
            }
            return said;
        });
        EXPECT_EQ(unpacked.answer, "1,1,1");
        // A piece of the entry is held at a time, beside what running the
        // script takes: a tenth of the entry, at the most.
        if (kPeakIsMeaningful) {
            EXPECT_LE(unpacked.peakRiseKb, long(8 * kMebibyte / 1024));
        }
        EXPECT_EQ(namesIn(out), std::set<std::string>{"big.bin"}) << "no temporary file is left";
        std::string written = readFile(out + "big.bin");
        if (written != "old") {
            const bool zeros = written.find_first_not_of('\0') == std::string::npos;
            written = std::to_string(written.size()) + (zeros ? " zeros" : " bytes");
        } else {
            written = "the old file";
        }
        EXPECT_EQ(written, c.written);
    }
}

} // namespace
} // namespace e2d::test
