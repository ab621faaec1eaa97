// The files the SDK keeps in its caches folder are its own: whatever else
// stands at their names -- a symbolic link planted to elsewhere, a FIFO, a
// folder, a huge sparse file -- is refused without blocking or reading it
// (or replaced whole, never followed), and a caches folder left open to
// others is narrowed to its owner. Every link points at a decoy inside the
// test's own folder.

#include "host/device/DeviceInfo.h"
#include "host/device/PhotoAlbum.h"
#include "host/runtime/Json.h"
#include "host/runtime/JsonLinesLog.h"
#include "host/runtime/Paths.h"
#include "host/runtime/PlistFile.h"
#include "host/runtime/UserDefaults.h"
#include "sdk/core/EventFile.h"
#include "sdk/core/SdkFiles.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

using e2d::Value;
using e2d::ValueMap;

namespace {

// What a test plants at one of the SDK's file names.
enum class Planted { Link, Fifo, Folder, HugeSparseFile, IdentifierThenHugeHole };

const char* nameOf(Planted planted)
{
    switch (planted) {
    case Planted::Link:
        return "a link to a decoy";
    case Planted::Fifo:
        return "a FIFO";
    case Planted::Folder:
        return "a folder";
    case Planted::HugeSparseFile:
        return "3 GB of nothing";
    case Planted::IdentifierThenHugeHole:
        return "an identifier, then 3 GB of nothing";
    }
    return "";
}

// The cast to off_t is needed because 3 << 30 is 3,221,225,472, past the largest 32-bit int.
// ftruncate extends a file to this size without writing the bytes, so a reader that tried to load
// it whole would take 3 GB.
constexpr off_t kThreeGigabytes = off_t(3) << 30;
// Planted in the identifier file or in the decoy, so a test can check that the identifier the SDK
// hands out never equals it. Equality would mean the SDK read a planted file or followed a link.
const char* const kDecoyIdentifier = "0D5E57C0-DEC0-4DEC-8DEC-0DEC0DEC0DEC";

// Reads a file whole as raw bytes; a missing or unreadable file gives an empty string. Tests
// compare the decoy with decoyBytes so any write through a link would show.
std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// lstat reports a link itself rather than its target, so S_ISREG fails on a link still standing. A
// failed lstat leaves st zeroed, and the mode checks then fail.
struct stat statusOf(const std::string& path)
{
    struct stat st {};
    lstat(path.c_str(), &st);
    return st;
}

class CachesFolderTest : public ::testing::Test {
protected:
    // The caches folder starts owner-only and is set as the host's caches directory before any SDK
    // code runs. A failed ASSERT here stops the test before its body.
    void SetUp() override
    {
        ASSERT_EQ(mkdir(caches().c_str(), 0700), 0);
        host::paths::setCachesDirectory(caches());
        // The decoy reads as a good file of every kind the SDK keeps, so a
        // reader that followed a link would take it.
        ASSERT_TRUE(host::plist::writeDictionary(decoy(), ValueMap{{"user", Value("decoy")}}));
        // A baseline of the decoy's bytes, checked at the end of each test to prove nothing wrote
        // through a link.
        decoyBytes = contents(decoy());
    }

    // The identifier is held in memory across reads, so each test forgets it and no later test
    // starts with an earlier one's value.
    void TearDown() override { host::device::forgetAdvertisingIdentifier(); }

    // The trailing slash lets caches() + name form a path directly.
    std::string caches() const { return temp.file("caches/"); }
    std::string decoy() const { return temp.file("decoy.plist"); }

    // Plants `planted` at caches/<name>.
    void plant(Planted planted, const std::string& name)
    {
        const std::string path = caches() + name;
        int fd = -1;
        switch (planted) {
        case Planted::Link:
            ASSERT_EQ(symlink(decoy().c_str(), path.c_str()), 0);
            break;
        case Planted::Fifo:
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
            break;
        case Planted::Folder:
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
            break;
        case Planted::HugeSparseFile:
        case Planted::IdentifierThenHugeHole:
            // O_TRUNC empties any earlier file. For IdentifierThenHugeHole the identifier line is
            // written first, then ftruncate pads the file with zeros up to 3 GB, so only its start
            // looks valid.
            fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ASSERT_GE(fd, 0);
            if (planted == Planted::IdentifierThenHugeHole) {
                const std::string line = std::string(kDecoyIdentifier) + "\n";
                ASSERT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
            }
            ASSERT_EQ(ftruncate(fd, kThreeGigabytes), 0);
            ::close(fd);
            break;
        }
    }

    // Removes what was planted at caches/<name>.
    void clear(const std::string& name)
    {
        // unlink removes a link, a FIFO or a file, never a link's target. For a folder unlink
        // fails and rmdir takes it instead, which works only while the folder is empty.
        const std::string path = caches() + name;
        if (::unlink(path.c_str()) != 0) {
            ::rmdir(path.c_str());
        }
    }

    e2d::test::TempDir temp;
    std::string decoyBytes;
};

TEST_F(CachesFolderTest, TheSdksReadersTakeNothingButTheirOwnRegularFiles)
{
    // A table of readers, each returning whether it took anything from its file. Each one is tried
    // against every planted kind except IdentifierThenHugeHole.
    struct Reader {
        const char* name;
        const char* file;
        bool (*read)(); // whether something was read
    } readers[] = {
        {"the user file", "user.dat",
         [] {
             ValueMap dict;
             return sdk::readPlistDictionary(sdk::cachesFilePath("/user.dat"), dict);
         }},
        {"the event file", "EventData.dat", [] { return !sdk::EventFile::read().empty(); }},
        {"the user defaults", "UserDefaults.plist",
         [] {
             host::UserDefaults defaults(host::paths::cachesFile("UserDefaults.plist"));
             // A NONE value means the key was not found, so nothing was read.
             return defaults.objectForKey("user").getType() != Value::Type::NONE;
         }},
    };
    for (const Reader& reader : readers) {
        for (Planted planted : {Planted::Link, Planted::Fifo, Planted::Folder, Planted::HugeSparseFile}) {
            SCOPED_TRACE(std::string(reader.name) + ", " + nameOf(planted));
            plant(planted, reader.file);
            e2d::test::LogCapture log;
            // Each read must return promptly as well as refuse: a reader that opened the FIFO
            // would block here, and one that loaded the sparse file would take 3 GB.
            EXPECT_FALSE(reader.read());
            // The refusal's log line must name the full path of the refused file.
            EXPECT_TRUE(log.contains(caches() + reader.file)) << "the refusal names the file";
            clear(reader.file);
        }
    }
    EXPECT_EQ(contents(decoy()), decoyBytes);
}

TEST_F(CachesFolderTest, AnAdvertisingIdentifierFileThatIsNotOursIsReplacedNeverFollowed)
{
    const std::string path = host::paths::cachesFile("AdvertisingIdentifier");
    std::string previous;
    // The order matters. The Link case rewrites the decoy to hold the identifier and refreshes
    // decoyBytes, so the final check compares against that new content.
    for (Planted planted : {Planted::IdentifierThenHugeHole, Planted::HugeSparseFile, Planted::Link,
                            Planted::Fifo, Planted::Folder}) {
        SCOPED_TRACE(nameOf(planted));
        if (planted == Planted::Link) {
            std::ofstream(decoy()) << kDecoyIdentifier << "\n";
            decoyBytes = contents(decoy());
        }
        plant(planted, "AdvertisingIdentifier");
        e2d::test::LogCapture log;
        // Forgetting first makes advertisingIdentifier() go to the file rather than answer from
        // memory.
        host::device::forgetAdvertisingIdentifier();
        const std::string id = host::device::advertisingIdentifier();
        EXPECT_EQ(id.size(), 36u);
        EXPECT_NE(id, kDecoyIdentifier);
        // previous starts empty, so the first case's comparison passes trivially; after that, each
        // case must produce an identifier unlike the one before.
        EXPECT_NE(id, previous) << "a new identifier each time";
        previous = id;
        EXPECT_TRUE(log.contains(path)) << "the refusal names the file";
        if (planted == Planted::Folder) {
            // A folder cannot be overwritten by a file, so the new identifier lives only in memory
            // for this run.
            EXPECT_TRUE(S_ISDIR(statusOf(path).st_mode)) << "a folder cannot be replaced: the identifier lasts the run";
        } else {
            // The file now is the identifier, a small regular file of its own.
            EXPECT_TRUE(S_ISREG(statusOf(path).st_mode));
            EXPECT_EQ(contents(path), id + "\n");
            // Forgetting again proves the value comes back from the file just written.
            host::device::forgetAdvertisingIdentifier();
            EXPECT_EQ(host::device::advertisingIdentifier(), id) << "and is read back";
        }
        clear("AdvertisingIdentifier");
    }
    EXPECT_EQ(contents(decoy()), decoyBytes);
}

TEST_F(CachesFolderTest, AClientLogIsAppendedOnlyToARegularFile)
{
    // The sparse file is not planted here: an append to a regular file is expected to succeed.
    for (Planted planted : {Planted::Link, Planted::Fifo, Planted::Folder}) {
        SCOPED_TRACE(nameOf(planted));
        plant(planted, "analytics.jsonl");
        e2d::test::LogCapture log;
        host::JsonLinesLog records("analytics.jsonl");
        records.record("start", {Value("app")});
        EXPECT_EQ(records.records().size(), 1u) << "kept in memory all the same";
        EXPECT_TRUE(log.contains(caches() + "analytics.jsonl"));
        clear("analytics.jsonl");
    }
    EXPECT_EQ(contents(decoy()), decoyBytes);

    // With nothing planted, a fresh log must write to the real file; the record name appears as a
    // quoted JSON string.
    host::JsonLinesLog records("analytics.jsonl");
    records.record("start", {Value("app")});
    EXPECT_NE(contents(caches() + "analytics.jsonl").find("\"start\""), std::string::npos);
}

TEST_F(CachesFolderTest, ReplacingAFileTakesThePlaceOfALinkAtItsName)
{
    plant(Planted::Link, "user.dat");
    // Saving over a link must replace the link with a regular file, not write through it into the
    // decoy.
    ASSERT_TRUE(sdk::saveOneKeyPlist(Value(ValueMap{{"a", Value("ours")}}), sdk::cachesFilePath("/user.dat"), "user"));
    EXPECT_TRUE(S_ISREG(statusOf(caches() + "user.dat").st_mode));
    ValueMap back;
    ASSERT_TRUE(sdk::readPlistDictionary(sdk::cachesFilePath("/user.dat"), back));
    EXPECT_EQ(host::member(back["user"], "a").asString(), "ours");
    EXPECT_EQ(contents(decoy()), decoyBytes);
}

TEST_F(CachesFolderTest, PhotosAreNeverSavedThroughALinkedAlbum)
{
    // An empty folder the linked album points at.
    ASSERT_EQ(mkdir(temp.file("elsewhere").c_str(), 0700), 0);
    ASSERT_EQ(symlink(temp.file("elsewhere").c_str(), (caches() + "PhotoAlbum").c_str()), 0);
    host::ui::Bitmap bitmap;
    bitmap.width = 2;
    bitmap.height = 2;
    // Two by two pixels at four RGBA bytes each gives 16 bytes.
    bitmap.rgba.assign(16, 0xFF);
    e2d::test::LogCapture log;
    // An empty path means the image was not saved.
    EXPECT_EQ(host::photos::saveImage(bitmap), "");
    EXPECT_TRUE(host::photos::savedImages().empty());
    EXPECT_TRUE(log.contains("is a symbolic link"));
    // rmdir succeeds only on an empty folder, so this proves nothing was written through the link.
    EXPECT_EQ(rmdir(temp.file("elsewhere").c_str()), 0) << "nothing was written there";

    ASSERT_EQ(unlink((caches() + "PhotoAlbum").c_str()), 0);
    const std::string saved = host::photos::saveImage(bitmap);
    // rfind(prefix, 0) == 0 acts as a starts-with check: the image must be saved inside the album
    // the SDK created itself.
    EXPECT_EQ(saved.rfind(caches() + "PhotoAlbum/", 0), 0u) << saved;
    EXPECT_EQ(statusOf(caches() + "PhotoAlbum").st_mode & 0777, 0700u);
}

TEST_F(CachesFolderTest, ACachesFolderOpenToOthersIsNarrowedWhenItIsOurs)
{
    // The folder is opened to everyone. Merely asking for the caches directory must narrow it back
    // to 0700, since the test process owns it.
    ASSERT_EQ(chmod(caches().c_str(), 0777), 0);
    e2d::test::LogCapture log;
    EXPECT_EQ(host::paths::cachesDirectory(), caches());
    EXPECT_EQ(statusOf(caches()).st_mode & 0777, 0700u);
    EXPECT_TRUE(log.contains("made owner-only"));
}

} // namespace
