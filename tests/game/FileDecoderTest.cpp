// The game's file decoding: XXTEA in the files' framing, the file-data hook
// (signature, decipher, first zip entry) and its settings, and scripts that
// ship enciphered and zipped.
#include "tests/game/ScriptHostFixture.h"

#include "engine/core/Base64.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Image.h"
#include "game/Application/FileCipherSettings.h"
#include "game/Application/FileDecoder.h"
#include "game/Application/XXTEA.h"
#include "tests/support/ChildPeak.h"
#include "tests/support/ZipBombs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace e2d::test {
namespace {

using Bytes = std::string;

// Copies xxteaEncrypt's malloc'd, framed output into a string and frees it. The tests below expect
// 4 * (ceil(n/4) + 1) bytes, so 14 bytes of plaintext give 4 * (4 + 1) = 20.
Bytes encrypt(const Bytes& plain, const Bytes& key)
{
    size_t length = 0;
    unsigned char* out = xxteaEncrypt(reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                                      reinterpret_cast<const unsigned char*>(key.data()), key.size(), &length);
    Bytes result(reinterpret_cast<char*>(out), length);
    std::free(out);
    return result;
}

// The plaintext, or "<failed>".
Bytes decrypt(const Bytes& cipher, const Bytes& key)
{
    size_t length = 0;
    unsigned char* out = xxteaDecrypt(reinterpret_cast<const unsigned char*>(cipher.data()), cipher.size(),
                                      reinterpret_cast<const unsigned char*>(key.data()), key.size(), &length);
    // A failed decipher answers null and must leave the length at 0. The marker string lets a
    // failure show up in the EXPECT_EQ message.
    if (!out) {
        EXPECT_EQ(length, 0u);
        return "<failed>";
    }
    // Reading out[length] checks that one zero byte follows the plaintext, so the buffer can also
    // be used as a C string.
    EXPECT_EQ(out[length], 0) << "no zero byte after the plaintext";
    Bytes result(reinterpret_cast<char*>(out), length);
    std::free(out);
    return result;
}

// A resource file as the game ships it: signature + ciphertext.
Bytes encipheredResource(const Bytes& plain)
{
    // The signature goes in front as plain bytes. The hook recognises this prefix and deciphers
    // what follows with the resource key.
    return geFileCipher::getResourceSignature() + encrypt(plain, geFileCipher::getResourceKey());
}

// The name the hook is told bytes come from.
const char* const kHookedFile = "hooked.dat";

// Runs bytes through the hook, read within `maxBytes`; "<null>" for a
// failed read.
Bytes throughHook(const Bytes& input, size_t maxBytes = FileUtils::kMaxFileBytes)
{
    // The hook is handed a malloc'd copy, so the input string stays intact; only the answer is
    // freed here.
    auto* buffer = static_cast<unsigned char*>(std::malloc(input.size()));
    std::memcpy(buffer, input.data(), input.size());
    // `size` carries the input length in and, through &size, the output length out; a null answer
    // must set it to 0.
    ssize_t size = static_cast<ssize_t>(input.size());
    unsigned char* out = decodeFileData(buffer, size, &size, kHookedFile, maxBytes);
    if (!out) {
        EXPECT_EQ(size, 0);
        return "<null>";
    }
    Bytes result(reinterpret_cast<char*>(out), static_cast<size_t>(size));
    std::free(out);
    return result;
}

// Rewrites the uncompressed size that the local and central headers of the
// entry `name` claim.
void claimSize(Bytes& zip, const std::string& name, uint32_t size)
{
    // The little-endian bytes of `size`, as zip headers store their fields; for example, 100 gives
    // 64 00 00 00.
    const unsigned char bytes[4] = {uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)};
    // Reads a 2-byte little-endian field, used here for the name length.
    auto u16 = [&](size_t at) { return size_t(uint8_t(zip[at])) | size_t(uint8_t(zip[at + 1])) << 8; };
    // Scans every offset for either header signature. The at + 46 limit keeps the fixed 46-byte
    // part of a central header inside the string.
    for (size_t at = 0; at + 46 <= zip.size(); ++at) {
        // A local header keeps its name length at offset 26, its name at 30 and its uncompressed
        // size at 22.
        if (zip.compare(at, 4, "PK\3\4") == 0 && zip.compare(at + 30, u16(at + 26), name) == 0) {
            std::memcpy(&zip[at + 22], bytes, 4);
        } else if (zip.compare(at, 4, "PK\1\2") == 0 && zip.compare(at + 46, u16(at + 28), name) == 0) {
            std::memcpy(&zip[at + 24], bytes, 4);
        }
    }
}

TEST(XxteaTest, MatchesPublishedVectors)
{
    // The bare block cipher: an all-zero key and block.
    uint32_t words[2] = {0, 0};
    const uint32_t zeroKey[4] = {0, 0, 0, 0};
    xxteaEncipherWords(words, 2, zeroKey);
    EXPECT_EQ(words[0], 0x053704abu);
    EXPECT_EQ(words[1], 0x575d8c80u);
    xxteaDecipherWords(words, 2, zeroKey);
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(words[1], 0u);

    // The framed form with a short (zero-filled) key.
    const Bytes text = "Hello World! \xe4\xbd\xa0\xe5\xa5\xbd\xef\xbc\x8c\xe4\xb8\xad\xe5\x9b\xbd\xef\xbc\x81";
    const char* expected = "QncB1C0rHQoZ1eRiPM4dsZtRi9pNrp7sqvX76cFXvrrIHXL6";
    // base64Decode allocates its output and answers the length; the caller frees the buffer.
    unsigned char* decoded = nullptr;
    int decodedLength = base64Decode(reinterpret_cast<const unsigned char*>(expected),
                                     static_cast<unsigned>(std::strlen(expected)), &decoded);
    ASSERT_GT(decodedLength, 0);
    const Bytes expectedCipher(reinterpret_cast<char*>(decoded), static_cast<size_t>(decodedLength));
    std::free(decoded);
    EXPECT_EQ(encrypt(text, "1234567890"), expectedCipher);
    EXPECT_EQ(decrypt(expectedCipher, "1234567890"), text);
    // The same ten key bytes followed by six zeros, 16 bytes in all, must decipher to the same
    // text.
    EXPECT_EQ(decrypt(expectedCipher, Bytes("1234567890\0\0\0\0\0\0", 16)), text);
}

TEST(XxteaTest, RoundTripsEveryLengthAndRejectsBadFraming)
{
    // A fixed seed makes the random plaintexts identical on every run, so a failing length can be
    // reproduced.
    std::mt19937 rng(7);
    const Bytes key = "sixteen byte key";
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 40; ++n) {
        lengths.push_back(n);
    }
    lengths.push_back(4096 + 3);
    lengths.push_back(1 << 20);
    for (size_t length : lengths) {
        Bytes plain(length, '\0');
        for (char& c : plain) {
            c = static_cast<char>(rng());
        }
        const Bytes cipher = encrypt(plain, key);
        // The ciphertext is the plaintext rounded up to whole 32-bit words plus one length word;
        // length 5 gives 4 * (2 + 1) = 12 bytes.
        ASSERT_EQ(cipher.size(), 4 * ((length + 3) / 4 + 1)) << length;
        if (length == 0) {
            // One word (the length) only: never deciphers.
            EXPECT_EQ(decrypt(cipher, key), "<failed>");
            continue;
        }
        EXPECT_EQ(decrypt(cipher, key), plain) << length;
    }

    const Bytes cipher = encrypt("some save text", key);
    // In place, with and without a signature word in front.
    for (size_t skip : {size_t(0), size_t(4)}) {
        for (size_t length : {size_t(1), size_t(7), size_t(64), size_t(4097)}) {
            const Bytes plain(length, 'p');
            const Bytes framed = Bytes(skip, 'S') + encrypt(plain, key);
            // A uint32_t vector keeps the bytes word-aligned, which the misaligned case below
            // shows is required, and adds one spare word past the frame.
            std::vector<uint32_t> words(framed.size() / 4 + 1);
            auto* bytes = reinterpret_cast<unsigned char*>(words.data());
            std::memcpy(bytes, framed.data(), framed.size());
            size_t out = 0;
            // The arguments are the offset of the cipher words in bytes and their length; `out`
            // receives the plaintext length, and the plaintext is left at the start of `bytes`.
            ASSERT_TRUE(xxteaDecryptInPlace(bytes, skip, framed.size() - skip,
                                            reinterpret_cast<const unsigned char*>(key.data()), key.size(), &out))
                << skip << "/" << length;
            EXPECT_EQ(Bytes(reinterpret_cast<char*>(bytes), out), plain) << skip << "/" << length;
            EXPECT_EQ(bytes[out], 0);
        }
    }
    // Eight words, so every offset plus length tried below (10, 24, 17 bytes) lies inside the
    // buffer.
    std::vector<uint32_t> scratch(8);
    size_t out = 0;
    auto* scratchBytes = reinterpret_cast<unsigned char*>(scratch.data());
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.data());
    EXPECT_FALSE(xxteaDecryptInPlace(scratchBytes, 0, 10, keyBytes, key.size(), &out)); // not whole words
    EXPECT_FALSE(xxteaDecryptInPlace(scratchBytes, 8, 16, keyBytes, key.size(), &out)); // only a signature word
    EXPECT_FALSE(xxteaDecryptInPlace(scratchBytes + 1, 0, 16, keyBytes, key.size(), &out)); // misaligned

    const struct {
        const char* name;
        Bytes input;
        Bytes key;
    } bad[] = {
        {"empty", "", key},
        {"one byte", "a", key},
        {"one word", "abcd", key},
        {"wrong key", cipher, "another key"},
        {"truncated", cipher.substr(0, cipher.size() - 4), key},
        {"flipped bit", Bytes(cipher).replace(5, 1, 1, char(cipher[5] ^ 0x10)), key},
    };
    // Each malformed input, including a ciphertext cut short by one word or with bit 4 of byte 5
    // flipped, must fail rather than decipher to wrong text.
    for (const auto& c : bad) {
        EXPECT_EQ(decrypt(c.input, c.key), "<failed>") << c.name;
    }
}

// Runs each input through the hook with the default bound and, where a line is given, checks the
// log for it. A bare signature or enciphered bytes that fail to decipher give null. A zip whose
// first entry cannot be read comes back as the zip's bytes, deciphered first if they were
// enciphered.
TEST(FileDecoderTest, HookCases)
{
    GameLogLines log;
    const Bytes plainZip = makeZip({{"first.txt", "first entry"}, {"second.txt", "second"}});
    Bytes shortZip = makeZip({{"a.txt", "only a few bytes"}});
    // The header claims 100 bytes for an entry that holds 16, so reading the entry fails.
    claimSize(shortZip, "a.txt", 100);
    Bytes hugeZip = makeZip({{"a.txt", "tiny"}});
    // 0xFFFFFF00 is far past the 67108864-byte default bound, so the hook refuses the entry before
    // reading it.
    claimSize(hugeZip, "a.txt", 0xFFFFFF00u);
    // An empty first entry makes the read fail even though the zip itself is sound.
    const Bytes emptyFirst = makeZip({{"empty.txt", ""}, {"b.txt", "b"}});

    const struct {
        const char* name;
        Bytes input;
        Bytes output;
        const char* logLine;
    } cases[] = {
        {"one byte", "a", "a", nullptr},
        {"three bytes", "KIN", "KIN", nullptr},
        {"signature only", "KING", "<null>", nullptr},
        {"plain text", "just text", "just text", nullptr},
        {"enciphered text", encipheredResource("print('hi')"), "print('hi')", nullptr},
        {"enciphered garbage", "KING" + Bytes(32, 'x'), "<null>", nullptr},
        {"plain zip", plainZip, "first entry", nullptr},
        {"enciphered zip", encipheredResource(plainZip), "first entry", nullptr},
        {"enciphered zip with an empty first entry", encipheredResource(emptyFirst), emptyFirst,
         "unzReadCurrentFile failed"},
        {"zip header and garbage", Bytes("PK\3\4", 4) + "garbage", Bytes("PK\3\4", 4) + "garbage",
         "upack failed"},
        {"entry shorter than it claims", shortZip, shortZip, "unzReadCurrentFile failed"},
        {"entry claiming an absurd size", hugeZip, hugeZip,
         "unzip: the entry a.txt of hooked.dat is larger than 67108864 bytes; not read"},
    };
    for (const auto& c : cases) {
        // Clearing the log for each case ties any line found to the input that produced it.
        log.clear();
        EXPECT_EQ(throughHook(c.input), c.output) << c.name;
        if (c.logLine) {
            EXPECT_TRUE(log.contains(c.logLine)) << c.name;
        }
    }
}

// The first entry of a zipped file is read within the bound of the file's
// kind: an entry that claims more is refused at once (the file's bytes are
// used as they are), one that packs more than it claims (a bomb) fails its
// check having read no more than its claim; an entry within the bound,
// however large (an image of 200 MB), is read as it always was.
TEST(FileDecoderTest, TheFirstEntryIsReadWithinTheBoundOfTheFilesKind)
{
    constexpr size_t kDefaultBound = FileUtils::kMaxFileBytes;
    constexpr size_t kImageBound = Image::kMaxFileBytes;
    // 4 << 30 is 4294967296, one more than the largest 32-bit size, so it needs the uint64_t.
    constexpr uint64_t kFourGiB = uint64_t(4) << 30;
    const std::string pastDefault = "unzip: the entry bomb.bin of hooked.dat is larger than 67108864 bytes; not read";
    // Each case writes `holdsMebibytes` MiB of zeros whose entry claims `claims` bytes, decodes
    // them with `bound`, and compares both the answer and the memory peak. `mostHeldKb` is 0 where
    // the entry is refused unread and the claim in KiB where it is read.
    const struct {
        const char* name;
        size_t bound;
        uint64_t holdsMebibytes;
        uint64_t claims;
        std::string answer; // what the hook answers
        std::string logged;
        long mostHeldKb; // besides the file
    } cases[] = {
        {"claiming and holding 4 GB", kDefaultBound, 4096, kFourGiB, "the file", pastDefault, 0},
        {"claiming 4 GB and holding a MiB", kDefaultBound, 1, kFourGiB, "the file", pastDefault, 0},
        {"claiming a MiB and holding 4 GB", kDefaultBound, 4096, kMebibyte, "the file", "unzReadCurrentFile failed",
         long(kMebibyte / 1024)},
        {"claiming and holding the bound", kDefaultBound, kDefaultBound / kMebibyte, kDefaultBound,
         "67108864 zeros", "", long(kDefaultBound / 1024)},
        {"claiming and holding 200 MiB, past the default bound", kDefaultBound, 200, 200 * kMebibyte, "the file",
         pastDefault, 0},
        {"claiming and holding 200 MiB, read as an image", kImageBound, 200, 200 * kMebibyte, "209715200 zeros", "",
         200 * 1024},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeZipOfZeros(dir.file("bomb.zip"), "bomb.bin", c.holdsMebibytes, c.claims));
        const Bytes file = readFile(dir.file("bomb.zip"));
        ASSERT_FALSE(file.empty());
        // runMeasured runs the decode in a child so its peak memory can be read. The answer names
        // the result as the unchanged file, N zeros, N bytes or null, and gains a suffix when the
        // expected line was not logged.
        const ChildPeak run = runMeasured([&] {
            GameLogLines log;
            auto* buffer = static_cast<unsigned char*>(std::malloc(file.size()));
            std::memcpy(buffer, file.data(), file.size());
            ssize_t size = static_cast<ssize_t>(file.size());
            unsigned char* out = decodeFileData(buffer, size, &size, kHookedFile, c.bound);
            std::string answer = "null";
            // The sizes must match as well, since an answer that merely shares the file's prefix
            // is not the file.
            if (out && static_cast<size_t>(size) == file.size() && std::memcmp(out, file.data(), file.size()) == 0) {
                answer = "the file";
            } else if (out) {
                const bool zeros = std::all_of(out, out + size, [](unsigned char b) { return b == 0; });
                answer = std::to_string(size) + (zeros ? " zeros" : " bytes");
            }
            std::free(out);
            // An empty `logged` means the case expects no particular line.
            if (!c.logged.empty() && !log.contains(c.logged)) {
                answer += ", without its line";
            }
            return answer;
        });
        EXPECT_EQ(run.answer, c.answer);
        // The memory limit is the case's allowance plus the file in KiB plus slack; for example,
        // the 1 MiB claim allows 1024 KiB beyond the file.
        if (kPeakIsMeaningful) {
            EXPECT_LE(run.peakRiseKb, c.mostHeldKb + long(file.size() / 1024) + kPeakSlackKb);
        }
    }
}

TEST(FileDecoderTest, SettingsReplaceTheBuiltInSecretsWithoutLoggingThem)
{
    GameLogLines log;
    EXPECT_EQ(geFileCipher::getResourceSignature(), "KING");
    // The two keys have the same fixed length but differ, so resources and save data are not
    // enciphered alike.
    EXPECT_EQ(geFileCipher::getResourceKey().size(), geFileCipher::kKeyLength);
    EXPECT_EQ(geFileCipher::getSaveKey().size(), geFileCipher::kKeyLength);
    EXPECT_NE(geFileCipher::getResourceKey(), geFileCipher::getSaveKey());

    const Bytes withDefaults = encipheredResource("defaults");
    // A 9-byte signature is refused, and its value must not appear in the log; the 4-byte one that
    // follows is accepted.
    EXPECT_FALSE(geFileCipher::setResourceSignature("SECRETSIG"));
    EXPECT_FALSE(log.contains("SECRETSIG"));
    ASSERT_TRUE(geFileCipher::setResourceSignature("GAME"));
    geFileCipher::setResourceKey("a key of our own");
    EXPECT_EQ(throughHook(encipheredResource("custom")), "custom");
    // Files made with the old values are no longer enciphered resources.
    EXPECT_EQ(throughHook(withDefaults), withDefaults);
    // resetToDefaults restores the built-in values, so the file made before the change deciphers
    // again. The tests below also call it to leave no settings behind.
    geFileCipher::resetToDefaults();
    EXPECT_EQ(throughHook(withDefaults), "defaults");
}

TEST(FileDecoderTest, ASettingsFileSetsTheSecretsOrChangesNothing)
{
    TempDir dir;
    const std::string path = dir.file("cipher.conf");
    const Bytes defaults[] = {"KING", "ge-resource-key!", "ge-savedata-key!"};
    // In the second case, spaces around names and values and a trailing \r are trimmed, and a hex:
    // value takes two digits per byte, so 00fF10 gives 00 FF 10. A refused file changes nothing,
    // even when its earlier lines were valid, as with the resource_key before the 9-byte
    // signature.
    const struct {
        const char* name;
        const char* contents; // nullptr: no file
        bool loads;
        Bytes signature, resourceKey, saveKey; // when it loads
    } cases[] = {
        {"no file", nullptr, true, defaults[0], defaults[1], defaults[2]},
        {"all three, comments and spaces",
         "# keys\n\n  signature = GAME\nresource_key=  a key with spaces \r\nsave_key = hex:00fF10\n", true, "GAME",
         "a key with spaces", Bytes("\0\xff\x10", 3)},
        {"one of them", "resource_key = only this\n", true, defaults[0], "only this", defaults[2]},
        {"a signature of 9 bytes", "resource_key = SECRETKEY\nsignature = SECRETSIG\n", false, {}, {}, {}},
        {"bad hex", "save_key = hex:0g\n", false, {}, {}, {}},
        {"odd hex", "save_key = hex:abc\n", false, {}, {}, {}},
        {"an unknown name", "resourcekey = SECRETKEY\n", false, {}, {}, {}},
        {"no equals sign", "SECRETKEY\n", false, {}, {}, {}},
        {"an empty value", "save_key =\n", false, {}, {}, {}},
        {"a name given twice", "save_key = SECRETKEY\nsave_key = SECRETKEY\n", false, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameLogLines log;
        geFileCipher::resetToDefaults();
        // Removes the previous case's file so the no-file case finds none; a missing file counts
        // as loaded and keeps the defaults.
        std::remove(path.c_str());
        if (c.contents) {
            ASSERT_TRUE(dir.write("cipher.conf", c.contents));
        }
        EXPECT_EQ(geFileCipher::loadFromFile(path), c.loads);
        const bool loaded = c.loads;
        EXPECT_EQ(geFileCipher::getResourceSignature(), loaded ? c.signature : defaults[0]);
        EXPECT_EQ(geFileCipher::getResourceKey(), loaded ? c.resourceKey : defaults[1]);
        EXPECT_EQ(geFileCipher::getSaveKey(), loaded ? c.saveKey : defaults[2]);
        if (!loaded) {
            // The refusal names the line but shows no value.
            EXPECT_TRUE(log.contains("cipher.conf line"));
            // Every refused value contains SECRET, so its absence shows that no value was logged.
            EXPECT_FALSE(log.contains("SECRET"));
        }
    }
    geFileCipher::resetToDefaults();
}

// A FIFO (which would hold the game's start for good, waiting for a
// writer), a device or a folder at the settings file's name is refused with
// a line naming it, and the settings stay as they were.
TEST(FileCipherSettingsTest, SettingsThatAreNoRegularFileAreRefusedWithoutWaiting)
{
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("fifo.conf").c_str(), 0600), 0);
    // A symlink to /dev/zero, which would give endless bytes if read, must be refused just like
    // the FIFO and the directory.
    ASSERT_EQ(symlink("/dev/zero", dir.file("zero.conf").c_str()), 0);
    ASSERT_EQ(mkdir(dir.file("folder.conf").c_str(), 0700), 0);
    for (const char* name : {"fifo.conf", "zero.conf", "folder.conf"}) {
        SCOPED_TRACE(name);
        GameLogLines log;
        geFileCipher::resetToDefaults();
        EXPECT_FALSE(geFileCipher::loadFromFile(dir.file(name)));
        // The resource key still at its default shows that nothing from the refused path was
        // applied.
        EXPECT_EQ(geFileCipher::getResourceKey(), "ge-resource-key!");
        EXPECT_TRUE(log.contains(dir.file(name) + " is not a regular file"));
    }
    geFileCipher::resetToDefaults();
}

using EncipheredScriptTest = ScriptHostTest;

TEST_F(EncipheredScriptTest, EncipheredAndZippedScriptsRunThroughTheHook)
{
    // The key is set before the files are written and before launch, so all three are enciphered
    // with it and the hook must decipher them with it.
    geFileCipher::setResourceKey("test resource k");
    // Zipped and then enciphered: the hook deciphers, then takes the first entry, so require
    // receives the entry's text.
    ASSERT_TRUE(dir.write("bundle/data/zipped.lua", encipheredResource(makeZip({{"zipped.lua", "return 'unzipped'"}}))));
    // The embedded zero checks that the decoded length, not a terminator, decides the size.
    ASSERT_TRUE(dir.write("bundle/blob.bin", encipheredResource(Bytes("a\0b", 3))));
    ASSERT_TRUE(dir.write("bundle/Main.lua", encipheredResource(std::string(kPrelude) + R"(
      ranEnciphered = true
      zipped = require 'data.zipped'
    )")));
    // Main.lua is enciphered as well, so the launch itself reads through the hook.
    app->applicationDidFinishLaunching();
    ASSERT_NE(state(), nullptr);
    EXPECT_EQ(eval("ranEnciphered"), "true");
    EXPECT_EQ(eval("zipped"), "unzipped");

    // Every read through the engine passes the hook.
    Data data = files->getDataFromFile("blob.bin");
    EXPECT_EQ(Bytes(reinterpret_cast<char*>(data.getBytes()), static_cast<size_t>(data.getSize())),
              Bytes("a\0b", 3));
    // The script-side read also sees all 3 bytes.
    EXPECT_EQ(eval("#lib2d.geFileUtils_getFileData(lib2d.geFileUtils_getInstance(), 'blob.bin')"), "3");
}

TEST_F(EncipheredScriptTest, AScriptMadeWithAnotherKeyReadsAsNoData)
{
    // The signature is right but the key is wrong, so the hook's decipher fails and require finds
    // no data for the module; the log line names the full path.
    ASSERT_TRUE(dir.write("bundle/other.lua", "KING" + encrypt("return 1", "not the game key")));
    launch("");
    EXPECT_NE(run("require 'other'").find("module 'other' not found"), std::string::npos);
    EXPECT_TRUE(log.contains("can not get file data of " + dir.file("bundle/other.lua")));
}

} // namespace
} // namespace e2d::test
