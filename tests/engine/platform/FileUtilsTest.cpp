// FileUtils and FileUtilsLinux in temporary folders: lookup order, the cache,
// the file-data hook, the writable path, directory operations, zip entries and
// property lists.
#include "engine/platform/FileUtils.h"

#include "engine/platform/linux/FileUtilsLinux.h"
#include "tests/engine/platform/LogCapture.h"
#include "tests/support/ChildPeak.h"
#include "tests/support/TempDir.h"
#include "tests/support/ZipBombs.h"

#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <iterator>

namespace e2d::test {
namespace {

// Each test gets a fresh singleton whose bundle root lies in its own temporary folder. The bundle
// folder exists only where a test writes into it.
class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FileUtils::destroyInstance();
        FileUtilsLinux::setDefaultBundleRoot(dir.file("bundle"));
        files = FileUtils::getInstance();
        ASSERT_NE(files, nullptr);
    }
    void TearDown() override
    {
        // dataHook is a static shared by every instance, and the hooks in these tests capture
        // locals by reference, so it is cleared before those locals go away.
        FileUtils::dataHook = nullptr;
        FileUtils::destroyInstance();
        FileUtilsLinux::setDefaultBundleRoot("");
    }

    // stat follows links, so a link counts as existing when its target exists.
    bool exists(const std::string& path) const
    {
        struct stat st;
        return stat(path.c_str(), &st) == 0;
    }
    std::string read(const std::string& path) const
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    TempDir dir;
    FileUtils* files = nullptr;
};

// setSearchPaths ends each folder with "/" and appends "", the bundle root, as the last place to
// look. The first folder that holds the name wins.
TEST_F(FileUtilsTest, SearchPathsAreTriedInOrderAndCached)
{
    ASSERT_TRUE(dir.write("a/x.png", "a"));
    ASSERT_TRUE(dir.write("b/x.png", "b"));
    ASSERT_TRUE(dir.write("c/x.png", "c"));
    files->setSearchPaths({dir.file("a"), dir.file("b")});
    EXPECT_EQ(files->getSearchPaths(), (std::vector<std::string>{dir.file("a/"), dir.file("b/"), ""}));
    EXPECT_EQ(files->fullPathForFilename("x.png"), dir.file("a/x.png"));

    // A new front path does not change a cached answer until the cache is purged.
    files->addSearchPath(dir.file("c"), true);
    EXPECT_EQ(files->fullPathForFilename("x.png"), dir.file("a/x.png"));
    files->purgeCachedEntries();
    EXPECT_EQ(files->fullPathForFilename("x.png"), dir.file("c/x.png"));

    // Setting the paths empties the cache.
    files->setSearchPaths({dir.file("b")});
    EXPECT_EQ(files->fullPathForFilename("x.png"), dir.file("b/x.png"));
    // With no folders left, only the bundle root is searched, and it holds no x.png, so the answer
    // is empty.
    files->setSearchPaths({});
    EXPECT_EQ(files->getSearchPaths(), (std::vector<std::string>{""}));
    EXPECT_EQ(files->fullPathForFilename("x.png"), "");

    // An empty name gives an empty answer, while an absolute path comes back as given even though
    // nothing is there.
    EXPECT_EQ(files->fullPathForFilename(""), "");
    EXPECT_EQ(files->fullPathForFilename("/no/such/file.png"), "/no/such/file.png");
}

TEST_F(FileUtilsTest, ResolutionDirectoriesSitBetweenTheFoldersAndTheBaseName)
{
    ASSERT_TRUE(dir.write("res/ui/hd/btn.png", "hd"));
    ASSERT_TRUE(dir.write("res/ui/btn.png", "sd"));
    ASSERT_TRUE(dir.write("res/ui/sd/only.png", "sd"));
    files->setSearchPaths({dir.file("res")});
    files->setSearchResolutionsOrder({"hd", "sd"});
    // Resolution folders are tried inside each search folder, between the name's own folders and
    // its base name: res/ + ui/ + hd/ + btn.png. only.png is missed under hd and found under sd.
    EXPECT_EQ(files->getSearchResolutionsOrder(), (std::vector<std::string>{"hd/", "sd/", ""}));
    EXPECT_EQ(files->fullPathForFilename("ui/btn.png"), dir.file("res/ui/hd/btn.png"));
    EXPECT_EQ(files->fullPathForFilename("ui/only.png"), dir.file("res/ui/sd/only.png"));

    // Setting the order empties the cache, so btn.png is looked up again with only "" left and is
    // found without a resolution folder. Adding an order entry afterwards does not purge the
    // cache.
    files->setSearchResolutionsOrder({});
    EXPECT_EQ(files->fullPathForFilename("ui/btn.png"), dir.file("res/ui/btn.png"));
    files->addSearchResolutionsOrder("hd", true);
    EXPECT_EQ(files->getSearchResolutionsOrder(), (std::vector<std::string>{"hd/", ""}));
    EXPECT_EQ(files->fullPathForFilename("ui/btn.png"), dir.file("res/ui/btn.png")); // still cached
}

TEST_F(FileUtilsTest, RelativeSearchPathsLookInTheBundle)
{
    ASSERT_TRUE(dir.write("bundle/Scripts/Main.lua", "print(1)"));
    ASSERT_TRUE(dir.write("bundle/logo.png", "png"));
    ASSERT_TRUE(dir.write("docs/Update/logo.png", "new"));
    // The absolute folder goes in front of the bundle root. The relative Scripts goes after it and
    // is looked up under the bundle root, so Main.lua resolves to bundle/Scripts, and logo.png
    // comes from docs/Update before the bundle's copy.
    files->addSearchPath(dir.file("docs/Update"), true);
    files->addSearchPath("Scripts");
    EXPECT_EQ(files->getSearchPaths(), (std::vector<std::string>{dir.file("docs/Update/"), "", "Scripts/"}));
    EXPECT_EQ(files->fullPathForFilename("Main.lua"), dir.file("bundle/Scripts/Main.lua"));
    EXPECT_EQ(files->fullPathForFilename("logo.png"), dir.file("docs/Update/logo.png"));
    EXPECT_TRUE(files->isFileExist("Main.lua"));
    EXPECT_FALSE(files->isFileExist("Other.lua"));
    EXPECT_TRUE(files->isFileExist(dir.file("docs"))); // directories count
    EXPECT_EQ(files->getStringFromFile("Main.lua"), "print(1)");
    // fullPathFromRelativeFile keeps the folder part of the second argument and appends the name,
    // with no lookup and no check that the file exists.
    EXPECT_EQ(files->fullPathFromRelativeFile("b.png", "ui/sheet.plist"), "ui/b.png");
}

TEST_F(FileUtilsTest, DirectoriesShareTheCacheWithFiles)
{
    ASSERT_TRUE(dir.write("res/maps/level1.tmx", "x"));
    files->setSearchPaths({dir.file("res")});
    // Directories go through the same lookup and cache as files, and the answer carries no
    // trailing slash.
    EXPECT_TRUE(files->isDirectoryExist("maps"));
    EXPECT_EQ(files->fullPathForFilename("maps"), dir.file("res/maps"));
    EXPECT_FALSE(files->isDirectoryExist("nowhere"));
    EXPECT_TRUE(files->isDirectoryExist(dir.path()));
}

TEST_F(FileUtilsTest, LookupDictionaryRenamesRequestedFiles)
{
    const char* plist = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>metadata</key><dict><key>version</key><integer>%d</integer></dict>
<key>filenames</key><dict><key>old.png</key><string>new.png</string></dict>
</dict></plist>)";
    // Both files come from one template and differ only in the metadata version. The version 2
    // table is not applied, so old.png stays unrenamed and nothing by that name exists; version 1
    // maps old.png to new.png.
    char text[512];
    std::snprintf(text, sizeof(text), plist, 2);
    ASSERT_TRUE(dir.write("v2.plist", text));
    std::snprintf(text, sizeof(text), plist, 1);
    ASSERT_TRUE(dir.write("v1.plist", text));
    ASSERT_TRUE(dir.write("new.png", "n"));
    files->setSearchPaths({dir.path()});

    files->loadFilenameLookupDictionaryFromFile("v2.plist");
    EXPECT_EQ(files->fullPathForFilename("old.png"), "");
    files->loadFilenameLookupDictionaryFromFile("v1.plist");
    EXPECT_EQ(files->fullPathForFilename("old.png"), dir.file("new.png"));
}

TEST_F(FileUtilsTest, EveryWholeFileReadPassesThroughTheHookOnce)
{
    ASSERT_TRUE(dir.write("plain.txt", "hello"));
    ASSERT_TRUE(dir.write("zero.txt", std::string("ab\0cd", 5)));
    ASSERT_TRUE(dir.write("empty.txt", ""));
    int calls = 0;
    std::string seen; // the path and bound the hook was told of, last
    // The hook receives the bytes read, their size, the size to report (already equal to it), the
    // path and the bound of the read. What it returns becomes the result.
    FileUtils::dataHook = [&](unsigned char* data, ssize_t size, ssize_t* outSize, const std::string& path,
                              size_t maxBytes) {
        ++calls;
        seen = path + " within " + std::to_string(maxBytes);
        EXPECT_EQ(size, *outSize);
        // Replace the contents: a new buffer, the old one freed.
        auto* out = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(size) + 1));
        std::memcpy(out, data, static_cast<size_t>(size));
        out[size] = '!';
        std::free(data);
        *outSize = size + 1;
        return out;
    };
    // Each whole-file reader calls the hook once. getStringFromFile passes the bound
    // kMaxFileBytes, and the other two pass the bound they were given, 1000 and 2000.
    EXPECT_EQ(files->getStringFromFile(dir.file("plain.txt")), "hello!");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, dir.file("plain.txt") + " within " + std::to_string(FileUtils::kMaxFileBytes));
    Data data = files->getDataFromFile(dir.file("plain.txt"), 1000);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data.getBytes()), data.getSize()), "hello!");
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(seen, dir.file("plain.txt") + " within 1000");
    ssize_t size = 0;
    unsigned char* raw = files->getFileData(dir.file("plain.txt"), "rb", &size, 2000);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(size, 6);
    std::free(raw);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(seen, dir.file("plain.txt") + " within 2000");

    // Empty and missing files never reach the hook.
    EXPECT_TRUE(files->getDataFromFile(dir.file("empty.txt")).isNull());
    EXPECT_TRUE(files->getDataFromFile(dir.file("missing.txt")).isNull());
    // On failure getFileData also sets the reported size to zero.
    EXPECT_EQ(files->getFileData(dir.file("missing.txt"), "rb", &size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(calls, 3);

    // Text stops at a 0 byte.
    EXPECT_EQ(files->getStringFromFile(dir.file("zero.txt")), "ab");

    // A hook that fails the read (it frees the input) gives an empty result.
    FileUtils::dataHook = [&](unsigned char* data, ssize_t, ssize_t* outSize, const std::string&,
                              size_t) -> unsigned char* {
        std::free(data);
        *outSize = 0;
        return nullptr;
    };
    // Each reader then returns null or empty, getFileData reports a size of zero, and the failure
    // is logged with the file's name.
    LogCapture log;
    EXPECT_TRUE(files->getDataFromFile(dir.file("plain.txt")).isNull());
    EXPECT_EQ(files->getStringFromFile(dir.file("plain.txt")), "");
    EXPECT_EQ(files->getFileData(dir.file("plain.txt"), "rb", &size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_TRUE(log.contains("plain.txt"));

    // Directories are not files.
    FileUtils::dataHook = nullptr;
    EXPECT_TRUE(files->getDataFromFile(dir.path()).isNull());
}

TEST_F(FileUtilsTest, WritablePathIsTheDocumentsFolderUnlessSet)
{
    // XDG_DATA_HOME is process-wide, so its old value is kept and restored at the end of the test.
    const char* old = std::getenv("XDG_DATA_HOME");
    std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
    FileUtilsLinux::setApplicationName("game");
    // With no writable path set, the answer is XDG_DATA_HOME, then the application name, then
    // Documents, with a trailing slash, and the folder exists once it has been asked for.
    std::string documents = files->getWritablePath();
    EXPECT_EQ(documents, dir.file("data/game/Documents/"));
    EXPECT_TRUE(files->isDirectoryExist(documents));

    // A path that is set also gains the trailing slash and exists once read back.
    files->setWritablePath(dir.file("saves"));
    EXPECT_EQ(files->getWritablePath(), dir.file("saves/"));
    EXPECT_TRUE(files->isDirectoryExist(dir.file("saves/")));

    FileUtilsLinux::setApplicationName("");
    if (old) {
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
}

TEST_F(FileUtilsTest, EachResourceRootHasAFolderNameOfItsOwn)
{
    const std::string longName(200, 'n');
    for (const char* folder : {"bundle", "other/bundle", "other/x"}) {
        ASSERT_TRUE(files->createDirectory(dir.file(folder)));
    }
    ASSERT_TRUE(files->createDirectory(dir.file(longName)));
    ASSERT_EQ(symlink(dir.file("bundle").c_str(), dir.file("linked").c_str()), 0);
    // The name is the root's last folder name, a dash and a 64-digit hex digest. The search from 7
    // skips the seven characters of "bundle-".
    const std::string name = FileUtilsLinux::applicationNameFor(dir.file("bundle"));
    // Readable (the root's own name), a digest of 64 hex digits, within a
    // file name's length.
    EXPECT_EQ(name.rfind("bundle-", 0), 0u) << name;
    EXPECT_EQ(name.size(), std::string("bundle-").size() + 64) << name;
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 7), std::string::npos) << name;
    // The same root spelt with a trailing slash, with dots or through a link shares the name, so
    // the digest follows the resolved root. other/bundle shares the readable part but not the
    // digest. For the 200-character root, 200 + 1 + 64 = 265 would pass NAME_MAX (255 on Linux),
    // yet the name must fit.
    struct Case {
        std::string root;
        bool same;
    } cases[] = {
        {dir.file("bundle/"), true},
        {dir.file("other/x/../../bundle"), true},
        {dir.file("linked"), true},
        {dir.file("other/bundle"), false},
        {dir.file("bundle2"), false},
        {dir.file(longName), false},
    };
    for (const Case& c : cases) {
        const std::string other = FileUtilsLinux::applicationNameFor(c.root);
        EXPECT_EQ(other == name, c.same) << c.root << ": " << other;
        EXPECT_LE(other.size(), static_cast<size_t>(NAME_MAX)) << c.root;
    }
    // The writable folder is named after the game's root when no name is set.
    const char* old = std::getenv("XDG_DATA_HOME");
    const std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
    // With the application name left empty, getApplicationName falls back to the name derived from
    // the bundle root, and the writable folder is built on that name.
    EXPECT_EQ(FileUtilsLinux::getApplicationName(), name);
    EXPECT_EQ(files->getWritablePath(), dir.file("data/" + name + "/Documents/"));
    // A writable folder that is a link is refused, and nothing is made
    // through it.
    ASSERT_TRUE(files->createDirectory(dir.file("decoy")));
    // data/link points at decoy/made, which does not exist. After the capture starts, the two
    // calls both return empty with a single log line between them.
    ASSERT_EQ(symlink(dir.file("decoy/made").c_str(), dir.file("data/link").c_str()), 0);
    files->setWritablePath(dir.file("data/link"));
    LogCapture log;
    EXPECT_EQ(files->getWritablePath(), "");
    EXPECT_EQ(files->getWritablePath(), "");
    EXPECT_EQ(log.count(), 1u) << "refused with one line";
    EXPECT_TRUE(log.contains("is a link"));
    EXPECT_FALSE(files->isDirectoryExist(dir.file("decoy/made")));
    old ? setenv("XDG_DATA_HOME", saved.c_str(), 1) : unsetenv("XDG_DATA_HOME");
}

TEST_F(FileUtilsTest, DirectoryOperations)
{
    // createDirectory makes every missing folder on the way and returns true when the folder is
    // already there.
    EXPECT_TRUE(files->createDirectory(dir.file("x/y/z")));
    EXPECT_TRUE(files->isDirectoryExist(dir.file("x/y/z")));
    EXPECT_TRUE(files->createDirectory(dir.file("x/y/z"))); // already there
    ASSERT_TRUE(dir.write("x/y/file.txt", "12345"));
    EXPECT_EQ(files->getFileSize(dir.file("x/y/file.txt")), 5);
    // A missing absolute path gives -1, while a relative name that no search folder holds gives 0.
    EXPECT_EQ(files->getFileSize(dir.file("x/none")), -1);
    EXPECT_EQ(files->getFileSize("none/anywhere"), 0);

    LogCapture createLog;
    EXPECT_FALSE(files->createDirectory(dir.file("x/y/file.txt/sub/")));
    EXPECT_TRUE(createLog.contains("cannot create directory"));

    // renameFile joins the folder and each name as plain text, so the folder needs its own
    // trailing slash. For example, "d" with "a" and "b" renames da to db.
    EXPECT_TRUE(files->renameFile(dir.file("x/y/"), "file.txt", "moved.txt"));
    EXPECT_TRUE(exists(dir.file("x/y/moved.txt")));
    ASSERT_TRUE(dir.write("da", "1"));
    EXPECT_TRUE(files->renameFile(dir.file("d"), "a", "b")); // joined without a separator
    EXPECT_TRUE(exists(dir.file("db")));
    LogCapture renameLog;
    EXPECT_FALSE(files->renameFile(dir.path(), "nothing", "else"));
    EXPECT_TRUE(renameLog.contains("nothing"));

    EXPECT_FALSE(files->removeDirectory(dir.file("x"))); // needs the trailing "/"
    EXPECT_TRUE(exists(dir.file("x")));
    EXPECT_TRUE(files->removeDirectory(dir.file("x/")));
    EXPECT_FALSE(exists(dir.file("x")));

    EXPECT_TRUE(files->removeFile(dir.file("db")));
    EXPECT_FALSE(files->removeFile(dir.file("db")));

    // Entries the system will not remove stop the walk with a log line.
    LogCapture log;
    EXPECT_FALSE(files->removeDirectory("/proc/self/fdinfo/"));
    EXPECT_TRUE(log.contains("Fail to remove: /proc/self/fdinfo/"));
}

// A zip archive with one stored entry, "a.txt".
std::string makeZip(const std::string& path, const std::string& contents)
{
    // Creates a new archive and writes its one entry deflated at the best compression level with
    // zeroed file info. It then reads the whole archive back as bytes so that tests can damage
    // copies of it.
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    zip_fileinfo info{};
    zipOpenNewFileInZip(zip, "a.txt", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_BEST_COMPRESSION);
    zipWriteInFileInZip(zip, contents.data(), static_cast<unsigned>(contents.size()));
    zipCloseFileInZip(zip);
    zipClose(zip, nullptr);
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(FileUtilsTest, ZipEntriesAreReadWholeOrNotAtAll)
{
    const std::string contents(3000, 'z');
    std::string zip = makeZip(dir.file("good.zip"), contents);
    int hookCalls = 0;
    FileUtils::dataHook = [&](unsigned char* data, ssize_t, ssize_t*, const std::string&, size_t) {
        ++hookCalls;
        return data;
    };
    ssize_t size = -1;
    // Reads from a zip archive do not pass through dataHook, which still has zero calls after a
    // good read.
    unsigned char* bytes = files->getFileDataFromZip(dir.file("good.zip"), "a.txt", &size);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), static_cast<size_t>(size)), contents);
    std::free(bytes);
    EXPECT_EQ(hookCalls, 0);

    // Damaged archives: a central directory that claims more bytes than the
    // entry holds, damaged compressed data, a cut archive, a missing entry.
    size_t central = zip.rfind("PK\x01\x02");
    ASSERT_NE(central, std::string::npos);
    std::string claimsMore = zip;
    claimsMore[central + 24] = static_cast<char>(claimsMore[central + 24] + 10);
    std::string damaged = zip;
    // Each byte is flipped by XOR with 0x5A, so the archive keeps its length and its central
    // directory at the end still finds the entry.
    damaged[40] ^= 0x5A;
    damaged[41] ^= 0x5A;
    ASSERT_TRUE(dir.write("more.zip", claimsMore));
    ASSERT_TRUE(dir.write("damaged.zip", damaged));
    // Half the archive loses the central directory, which a zip archive keeps at its end.
    ASSERT_TRUE(dir.write("cut.zip", zip.substr(0, zip.size() / 2)));
    struct Case {
        const char* archive;
        const char* entry;
    };
    // A.TXT misses because entry names must match in case. Every failing row must give null, a
    // size of zero and at least one log line.
    const Case cases[] = {{"more.zip", "a.txt"},  {"damaged.zip", "a.txt"}, {"cut.zip", "a.txt"},
                          {"good.zip", "b.txt"},  {"good.zip", "A.TXT"},    {"none.zip", "a.txt"}};
    for (const Case& c : cases) {
        LogCapture log;
        size = -1;
        EXPECT_EQ(files->getFileDataFromZip(dir.file(c.archive), c.entry, &size), nullptr) << c.archive;
        EXPECT_EQ(size, 0) << c.archive;
        EXPECT_GT(log.count(), 0u) << c.archive;
    }
    EXPECT_EQ(files->getFileDataFromZip("", "a.txt", &size), nullptr);
}

// Zip entries within the bound of their reader's kind: the size an entry
// claims is the most minizip inflates of it, so a claim past the bound is
// refused at once, at no cost; a smaller claim is read no further, and an
// entry that packs more than it claims (a bomb) fails its CRC check. None
// holds more than the bound (or its claim) and a step.
TEST_F(FileUtilsTest, ZipEntriesAreReadWithinTheirBound)
{
    // 64 MiB is 67108864 bytes, the number the refusal line names.
    constexpr size_t kBound = size_t(64) << 20;
    constexpr uint64_t kBoundMebibytes = kBound / kMebibyte;
    constexpr uint64_t kFourGiB = uint64_t(4) << 30;
    enum class Line { None, PastBound, Damaged };
    // mostHeldKb is the peak rise allowed. It is zero when the claim alone is refused, the claim
    // when inflation stops at it, and the bound when the whole entry is read.
    const struct {
        const char* name;
        uint64_t holdsMebibytes;
        uint64_t claims;
        const char* answer; // the bytes read, or the refusal
        Line logged;
        long mostHeldKb;
    } cases[] = {
        {"claiming 4 GB and holding it", 4096, kFourGiB, "null", Line::PastBound, 0},
        {"claiming 4 GB and holding a MiB", 1, kFourGiB, "null", Line::PastBound, 0},
        {"claiming one byte past the bound", kBoundMebibytes, kBound + 1, "null", Line::PastBound, 0},
        {"claiming a MiB and holding 4 GB", 4096, kMebibyte, "null", Line::Damaged, long(kMebibyte / 1024)},
        {"claiming the bound and holding 4 GB", 4096, kBound, "null", Line::Damaged, long(kBound / 1024)},
        {"claiming and holding the bound", kBoundMebibytes, kBound, "67108864 zeros", Line::None,
         long(kBound / 1024)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The row's index gives each archive its own name.
        const std::string archive = dir.file("bomb" + std::to_string(&c - cases) + ".zip");
        ASSERT_TRUE(writeZipOfZeros(archive, "bomb.bin", c.holdsMebibytes, c.claims));
        // runMeasured reports the lambda's answer and the peak memory rise in kB; both are
        // compared below.
        const ChildPeak run = runMeasured([&] {
            LogCapture log;
            ssize_t size = -1;
            unsigned char* bytes = files->getFileDataFromZip(archive, "bomb.bin", &size, kBound);
            // The outcome is folded into one string so a single comparison covers the data, the
            // size and the log. A full read gives "67108864 zeros", and a failure that still
            // reports a size gives "null of size N".
            std::string answer = "null";
            if (bytes) {
                const bool zeros = std::all_of(bytes, bytes + size, [](unsigned char b) { return b == 0; });
                answer = std::to_string(size) + (zeros ? " zeros" : " bytes");
            } else if (size != 0) {
                answer = "null of size " + std::to_string(size);
            }
            std::free(bytes);
            // Refused claims and damaged entries log differently worded lines, and the line
            // expected is picked by the row's kind.
            const std::string line =
                c.logged == Line::PastBound
                    ? "FileUtils: the entry bomb.bin of " + archive + " is larger than 67108864 bytes; not read"
                    : "FileUtils: entry bomb.bin in " + archive + " is damaged";
            if (c.logged != Line::None) {
                answer += log.contains(line) ? ", logged" : ", not logged: " + line;
            }
            return answer;
        });
        EXPECT_EQ(run.answer, std::string(c.answer) + (c.logged != Line::None ? ", logged" : ""));
        // The peak rise is checked only where kPeakIsMeaningful holds, with kPeakSlackKb of room
        // above the row's figure.
        if (kPeakIsMeaningful) {
            EXPECT_LE(run.peakRiseKb, c.mostHeldKb + kPeakSlackKb);
        }
    }
}

TEST_F(FileUtilsTest, PropertyListsRoundTripWithTheTypeMapping)
{
    ValueMap inner;
    inner["n"] = Value(7);
    ValueVector list;
    list.push_back(Value("one"));
    list.push_back(Value(2));
    list.push_back(Value(true));
    Value byte;
    byte.reset(Value::Type::BYTE);
    ValueMap map;
    map["int"] = Value(-42);
    map["float"] = Value(1.5f);
    map["double"] = Value(0.1);
    map["bool"] = Value(false);
    // Markup characters and a two-byte UTF-8 letter must survive the escaping and come back
    // unchanged.
    map["text"] = Value("<a & b> \xC3\xA9");
    map["empty"] = Value("");
    map["inner"] = Value(inner);
    map["list"] = Value(list);
    map["byte"] = byte;
    map["none"] = Value();
    const std::string path = dir.file("out.plist");
    ASSERT_TRUE(files->writeToFile(map, path));

    ValueMap back = files->getValueMapFromFile(path);
    // The BYTE value and the null value are not written, so 8 of the 10 keys come back.
    EXPECT_EQ(back.size(), 8u);
    EXPECT_EQ(back.count("byte"), 0u);
    EXPECT_EQ(back.count("none"), 0u);
    EXPECT_EQ(back["int"].getType(), Value::Type::INTEGER);
    EXPECT_EQ(back["int"].asInt(), -42);
    EXPECT_EQ(back["float"].getType(), Value::Type::DOUBLE); // a real reads back as a double
    EXPECT_EQ(back["float"].asFloat(), 1.5f);
    EXPECT_EQ(back["double"].asDouble(), 0.1);
    EXPECT_EQ(back["bool"].getType(), Value::Type::BOOLEAN);
    EXPECT_FALSE(back["bool"].asBool());
    EXPECT_EQ(back["text"].asString(), "<a & b> \xC3\xA9");
    EXPECT_EQ(back["empty"].getType(), Value::Type::STRING);
    EXPECT_EQ(back["empty"].asString(), "");
    ASSERT_EQ(back["inner"].getType(), Value::Type::MAP);
    EXPECT_EQ(back["inner"].asValueMap().at("n").asInt(), 7);
    ASSERT_EQ(back["list"].getType(), Value::Type::VECTOR);
    const ValueVector& l = back["list"].asValueVector();
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0].asString(), "one");
    EXPECT_EQ(l[1].getType(), Value::Type::INTEGER);
    EXPECT_EQ(l[2].getType(), Value::Type::BOOLEAN);

    // Rewriting replaces the file in one step and leaves no temporary file.
    map.erase("list");
    ASSERT_TRUE(files->writeToFile(map, path));
    EXPECT_EQ(files->getValueMapFromFile(path).count("list"), 0u);
    // Only out.plist should remain in the temporary folder. Names starting with a dot, which
    // include . and .., are not counted.
    int entries = 0;
    DIR* d = opendir(dir.path().c_str());
    while (dirent* e = readdir(d)) {
        entries += e->d_name[0] != '.';
    }
    closedir(d);
    EXPECT_EQ(entries, 1);

    LogCapture log;
    // Writing into a missing folder fails and logs the path.
    EXPECT_FALSE(files->writeToFile(map, dir.file("no/such/folder/out.plist")));
    EXPECT_TRUE(log.contains("no/such/folder/out.plist"));
}

TEST_F(FileUtilsTest, PropertyListReadingRules)
{
    // 4294967297 is 2^32 + 1, so keeping the low 32 bits gives 1. Date and data elements are
    // dropped, also inside arrays, so four of the six keys remain and frames keeps two of its
    // three items.
    const char* text = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
  <key>wide</key><integer>4294967297</integer>
  <key>yes</key><true/>
  <key>when</key><date>2020-01-01T00:00:00Z</date>
  <key>blob</key><data>AAEC</data>
  <key>ratio</key><real>0.25</real>
  <key>frames</key><array><string>a.png</string><date>2020-01-01T00:00:00Z</date><string>b.png</string></array>
</dict></plist>)";
    ASSERT_TRUE(dir.write("in.plist", text));
    ValueMap map = files->getValueMapFromFile(dir.file("in.plist"));
    EXPECT_EQ(map.size(), 4u);
    EXPECT_EQ(map["wide"].getType(), Value::Type::INTEGER);
    EXPECT_EQ(map["wide"].asInt(), 1); // low 32 bits
    EXPECT_EQ(map["yes"].getType(), Value::Type::BOOLEAN);
    EXPECT_EQ(map["ratio"].getType(), Value::Type::DOUBLE);
    EXPECT_EQ(map["frames"].asValueVector().size(), 2u);
    EXPECT_EQ(map.count("when") + map.count("blob"), 0u);

    // The same rules hold for text handed in directly.
    ValueMap fromData = files->getValueMapFromData(text, static_cast<int>(std::strlen(text)));
    EXPECT_EQ(fromData.size(), 4u);

    const char* array = R"(<plist version="1.0"><array><integer>1</integer><string>x</string></array></plist>)";
    ASSERT_TRUE(dir.write("list.plist", array));
    // A root array is empty to the map readers and holds two items for the vector reader, while a
    // root dictionary is empty to the vector reader.
    EXPECT_TRUE(files->getValueMapFromData(array, static_cast<int>(std::strlen(array))).empty());
    EXPECT_TRUE(files->getValueMapFromFile(dir.file("list.plist")).empty());
    EXPECT_EQ(files->getValueVectorFromFile(dir.file("list.plist")).size(), 2u);
    EXPECT_TRUE(files->getValueVectorFromFile(dir.file("in.plist")).empty());

    // Missing files are quiet; malformed ones are logged.
    LogCapture quiet;
    EXPECT_TRUE(files->getValueMapFromFile("missing.plist").empty());
    EXPECT_EQ(quiet.count(), 0u);
    // A cut dictionary, text that is no XML, and a root that is neither dictionary nor array each
    // give an empty map and a log line naming the file.
    const char* broken[] = {"<plist><dict><key>a</key>", "not xml at all", "<plist><string>x</string></plist>"};
    for (const char* b : broken) {
        LogCapture log;
        ASSERT_TRUE(dir.write("bad.plist", b));
        EXPECT_TRUE(files->getValueMapFromFile(dir.file("bad.plist")).empty()) << b;
        EXPECT_TRUE(files->getValueMapFromData(b, static_cast<int>(std::strlen(b))).empty()) << b;
        EXPECT_TRUE(log.contains("bad.plist")) << b;
    }
}

// Makes at `path` something that is no regular file: a FIFO without a
// writer (opening it would wait for one), a device (a link to /dev/zero,
// which never ends), a folder or a socket. False when it cannot be made.
bool makeIrregular(const std::string& kind, const std::string& path)
{
    if (kind == "a FIFO") {
        return mkfifo(path.c_str(), 0600) == 0;
    }
    if (kind == "a device") {
        return symlink("/dev/zero", path.c_str()) == 0;
    }
    if (kind == "a folder") {
        return mkdir(path.c_str(), 0700) == 0;
    }
    // Binding the socket creates its file at the path; the socket is then closed, and the file
    // stays. A path that does not fit sun_path cannot be bound and counts as not made.
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) {
        return false;
    }
    std::strcpy(address.sun_path, path.c_str());
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    if (fd >= 0) {
        close(fd);
    }
    return bound;
}

// Every reader refuses, with one line naming the file, whatever is at the
// name that is no regular file, and never waits on it: a FIFO with no
// writer (which would hold the reader for good), a device, a folder, a
// socket; also a file found as a regular file and turned into a FIFO before
// the read.
TEST_F(FileUtilsTest, WhatIsNoRegularFileIsRefusedWithoutWaiting)
{
    struct Reader {
        const char* name;
        // For the raw-buffer readers, a nonzero size counts as having read something even when the
        // buffer is null.
        std::function<bool(FileUtils*, const std::string&)> reads; // true when it read something
    };
    const Reader readers[] = {
        {"getDataFromFile", [](FileUtils* f, const std::string& p) { return !f->getDataFromFile(p).isNull(); }},
        {"getStringFromFile", [](FileUtils* f, const std::string& p) { return !f->getStringFromFile(p).empty(); }},
        {"getFileData",
         [](FileUtils* f, const std::string& p) {
             ssize_t size = -1;
             unsigned char* bytes = f->getFileData(p, "rb", &size);
             std::free(bytes);
             return bytes != nullptr || size != 0;
         }},
        {"getValueMapFromFile", [](FileUtils* f, const std::string& p) { return !f->getValueMapFromFile(p).empty(); }},
        {"getValueVectorFromFile",
         [](FileUtils* f, const std::string& p) { return !f->getValueVectorFromFile(p).empty(); }},
        {"getFileDataFromZip",
         [](FileUtils* f, const std::string& p) {
             ssize_t size = -1;
             unsigned char* bytes = f->getFileDataFromZip(p, "a.txt", &size);
             std::free(bytes);
             return bytes != nullptr || size != 0;
         }},
    };
    const char* kinds[] = {"a FIFO", "a device", "a folder", "a socket"};
    int made = 0;
    for (const char* kind : kinds) {
        for (const Reader& reader : readers) {
            SCOPED_TRACE(std::string(reader.name) + " of " + kind);
            // Each reader and kind gets a new name, since whatever was made stays in place; made
            // counts up to 24.
            const std::string path = dir.file("irregular" + std::to_string(made++));
            ASSERT_TRUE(makeIrregular(kind, path));
            LogCapture log;
            EXPECT_FALSE(reader.reads(files, path));
            EXPECT_TRUE(log.contains(path + " is not a regular file")) << kind;
        }
    }

    // Found in the bundle as a regular file (the full path is cached), then
    // swapped for a FIFO: the read examines what it opened, not the lookup.
    // (Zip archives are opened as named, with no lookup.)
    ASSERT_TRUE(dir.write("bundle/swapped.png", "png"));
    ASSERT_TRUE(dir.write("bundle/swapped.plist",
                          "<plist version=\"1.0\"><dict><key>a</key><string>b</string></dict></plist>"));
    for (const Reader& reader : readers) {
        if (std::string(reader.name) == "getFileDataFromZip") {
            continue;
        }
        SCOPED_TRACE(std::string(reader.name) + " of a file swapped for a FIFO");
        for (const char* name : {"swapped.png", "swapped.plist"}) {
            // Purging first makes the lookup find the regular file and cache its full path. The
            // file is then moved aside and a FIFO takes its name, the reader gets the bare name,
            // and the original is put back for the next reader.
            files->purgeCachedEntries();
            ASSERT_EQ(files->fullPathForFilename(name), dir.file(std::string("bundle/") + name));
            ASSERT_EQ(::rename(dir.file(std::string("bundle/") + name).c_str(), dir.file("kept").c_str()), 0);
            ASSERT_TRUE(makeIrregular("a FIFO", dir.file(std::string("bundle/") + name)));
            LogCapture log;
            EXPECT_FALSE(reader.reads(files, name));
            EXPECT_TRUE(log.contains(std::string("bundle/") + name + " is not a regular file")) << name;
            ASSERT_EQ(::unlink(dir.file(std::string("bundle/") + name).c_str()), 0);
            ASSERT_EQ(::rename(dir.file("kept").c_str(), dir.file(std::string("bundle/") + name).c_str()), 0);
        }
    }
}

TEST_F(FileUtilsTest, InstanceLifeCycle)
{
    // Instance state and process-wide state are both set here, to see which of them survives
    // destroyInstance.
    files->addSearchPath("extra");
    files->setPopupNotify(false);
    int calls = 0;
    FileUtils::dataHook = [&](unsigned char* d, ssize_t, ssize_t*, const std::string&, size_t) {
        ++calls;
        return d;
    };
    FileUtils::destroyInstance();
    FileUtils* fresh = FileUtils::getInstance();
    // A new instance starts with only the bundle root in its search paths and resolution order,
    // while popupNotify and the hook outlive the old instance. TearDown clears the hook, and
    // popupNotify is set back here for the tests that follow.
    EXPECT_EQ(fresh->getSearchPaths(), (std::vector<std::string>{""}));
    EXPECT_EQ(fresh->getSearchResolutionsOrder(), (std::vector<std::string>{""}));
    EXPECT_FALSE(fresh->isPopupNotify()); // process-wide
    EXPECT_TRUE(static_cast<bool>(FileUtils::dataHook));
    fresh->setPopupNotify(true);
    // getInstance keeps returning the same object until it is destroyed.
    EXPECT_EQ(FileUtils::getInstance(), fresh);
}

} // namespace
} // namespace e2d::test
