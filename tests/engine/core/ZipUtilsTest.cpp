/*
 * Tests ZipUtils inflation of zlib and gzip streams and of E2Z containers, building every input
 * with zlib's deflate so the expected output is known. Inflated owns each result buffer and frees
 * it, and the helpers preset the output pointer so a test can see that failures leave it null.
 * Separate tests cover truncated, corrupt and dictionary-bound streams, caller-given output
 * bounds, bombs that would inflate to gigabytes measured in a child process, and the E2Z header
 * checks and payload cipher. The cipher key is shared state: the last test changes it and must
 * restore the default before it ends.
 */
#include "engine/core/ZipUtils.h"

#include "tests/support/ChildPeak.h"
#include "tests/support/ZipBombs.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace e2d {
namespace {

using Bytes = std::vector<unsigned char>;

// The bound the rows that are not about bounds inflate within.
constexpr size_t kBound = size_t(64) << 20;

// Fixed seed gives the same bytes on every run; about one byte in four is a random letter and the
// rest cycle through 'a' to 'g' by index.
Bytes patterned(size_t size, unsigned seed = 1)
{
    // Compressible but not trivial: runs of pseudo-random letters.
    std::mt19937 rng(seed);
    Bytes out(size);
    for (size_t i = 0; i < size; ++i) {
        out[i] = static_cast<unsigned char>('a' + (rng() % 4 == 0 ? rng() % 26 : i % 7));
    }
    return out;
}

Bytes deflateBytes(const Bytes& plain, bool gzip, const char* dictionary = nullptr)
{
    z_stream s{};
    // Window bits of 15 give a zlib header; adding 16 makes zlib write a gzip wrapper instead.
    EXPECT_EQ(deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, gzip ? 15 + 16 : 15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    if (dictionary) {
        // With a dictionary set, the zlib header records that the stream needs a preset dictionary
        // to inflate.
        deflateSetDictionary(&s, reinterpret_cast<const Bytef*>(dictionary),
                             static_cast<uInt>(std::strlen(dictionary)));
    }
    // deflateBound is enough for a single Z_FINISH call; the 32 spare bytes cover the gzip wrapper
    // too.
    Bytes out(deflateBound(&s, plain.size()) + 32);
    s.next_in = const_cast<Bytef*>(plain.data());
    s.avail_in = static_cast<uInt>(plain.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    // Trims to the bytes deflate actually wrote.
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

// An inflate result; frees the bytes.
struct Inflated {
    // Length as returned by the inflate call; the buffer is released with free, so it must come
    // from malloc.
    ssize_t length = 0;
    unsigned char* bytes = nullptr;
    ~Inflated() { std::free(bytes); }
    Bytes vector() const { return Bytes(bytes, bytes + length); }
};

void inflateInto(Inflated& result, const Bytes& packed, ssize_t hint = ZipUtils::kDefaultInflateHint)
{
    // A marker pointer that is not null; the test then checks whether the call wrote nullptr on
    // failure or a real buffer on success.
    result.bytes = reinterpret_cast<unsigned char*>(1); // must be overwritten
    result.length = ZipUtils::inflateMemoryWithHint(packed.data(), static_cast<ssize_t>(packed.size()),
                                                    &result.bytes, hint, kBound);
}

TEST(ZipUtils, InflatesZlibAndGzipOfAnySize)
{
    struct Case {
        const char* name;
        size_t size;
        bool gzip;
        ssize_t hint;
    };
    // Hints smaller than, equal to and zero relative to the output force the output buffer to
    // grow, or not, while inflating; each must still return the whole plain text.
    const Case cases[] = {
        {"small zlib", 100, false, ZipUtils::kDefaultInflateHint},
        {"small gzip", 100, true, ZipUtils::kDefaultInflateHint},
        {"gzip larger than the hint", 100000, true, 16},
        {"zlib exactly the hint", 4096, false, 4096},
        {"gzip of 1 MiB through the default hint", 1 << 20, true, ZipUtils::kDefaultInflateHint},
        {"hint of zero", 1000, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes plain = patterned(c.size);
        Inflated out;
        inflateInto(out, deflateBytes(plain, c.gzip), c.hint);
        ASSERT_EQ(out.length, static_cast<ssize_t>(plain.size()));
        EXPECT_EQ(out.vector(), plain);
    }
    // The gzip check reads just the first two bytes, so a length of 2 is enough, while a length of
    // 1 fails even over the right two bytes.
    EXPECT_TRUE(ZipUtils::isGZipBuffer(deflateBytes(patterned(10), true).data(), 2));
    EXPECT_FALSE(ZipUtils::isGZipBuffer(deflateBytes(patterned(10), false).data(), 10));
    const unsigned char gzipMagic[] = {0x1F, 0x8B};
    EXPECT_FALSE(ZipUtils::isGZipBuffer(gzipMagic, 1));
}

TEST(ZipUtils, TruncatedOrHostileStreamsFailCleanly)
{
    const Bytes plain = patterned(5000);
    for (bool gzip : {false, true}) {
        const Bytes packed = deflateBytes(plain, gzip);
        // Every proper prefix of the stream is cut short.
        for (size_t cut = 0; cut < packed.size(); ++cut) {
            Bytes prefix(packed.begin(), packed.begin() + cut);
            Inflated out;
            out.bytes = reinterpret_cast<unsigned char*>(1);
            out.length =
                ZipUtils::inflateMemoryWithHint(prefix.data(), static_cast<ssize_t>(cut), &out.bytes, 64, kBound);
            ASSERT_EQ(out.length, 0) << (gzip ? "gzip" : "zlib") << " cut at " << cut;
            ASSERT_EQ(out.bytes, nullptr);
        }
        // A flipped byte in the middle breaks the checksum or the codes.
        Bytes corrupt = packed;
        // XOR with 0x55 changes every bit pattern of the chosen byte, so the byte always differs
        // from the original.
        corrupt[corrupt.size() / 2] ^= 0x55;
        Inflated out;
        inflateInto(out, corrupt);
        EXPECT_EQ(out.length, 0);
        EXPECT_EQ(out.bytes, nullptr);
    }

    std::mt19937 rng(7);
    Bytes noise(4096);
    for (auto& b : noise) {
        b = static_cast<unsigned char>(rng());
    }
    Inflated fromNoise;
    inflateInto(fromNoise, noise);
    EXPECT_EQ(fromNoise.length, 0);
    EXPECT_EQ(fromNoise.bytes, nullptr);

    // A stream that asks for a preset dictionary.
    const Bytes withDict = deflateBytes(plain, false, "dictionary");
    Inflated out;
    inflateInto(out, withDict);
    EXPECT_EQ(out.length, 0);
    EXPECT_EQ(out.bytes, nullptr);

    Inflated none;
    // A null input with a nonzero length must be refused, not read.
    none.length = ZipUtils::inflateMemory(nullptr, 10, &none.bytes, kBound);
    EXPECT_EQ(none.length, 0);
    EXPECT_EQ(none.bytes, nullptr);
}

TEST(ZipUtils, OutputPastTheCallersBoundIsRefused)
{
    // Sixty-four KiB of zeros: the output is exactly that size, so bounds just at and one byte
    // under it can be tested.
    const Bytes zeros(64 * 1024, 0); // inflates 64 KiB from a few hundred bytes
    const Bytes packed = deflateBytes(zeros, true);
    const struct {
        const char* name;
        size_t bound;
        ssize_t hint;
        bool fits;
    } cases[] = {
        {"a bound of the output's size", zeros.size(), 1024, true},
        {"a bound of the output's size, as the hint", zeros.size(), static_cast<ssize_t>(zeros.size()), true},
        {"a bound one byte short", zeros.size() - 1, 1024, false},
        {"a bound one byte short, as the hint", zeros.size() - 1, static_cast<ssize_t>(zeros.size() - 1), false},
        {"a bound below the hint", 40 * 1024, ZipUtils::kDefaultInflateHint, false},
        {"a bound of nothing", 0, 1024, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool tooLong = !c.fits;
        Inflated out;
        testing::internal::CaptureStdout();
        out.length = ZipUtils::inflateMemoryWithHint(packed.data(), static_cast<ssize_t>(packed.size()), &out.bytes,
                                                     c.hint, c.bound, &tooLong);
        // Refusing an oversize output must print nothing to stdout.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "the caller names the data in its line";
        EXPECT_EQ(tooLong, !c.fits);
        // A bound equal to the output's size succeeds, whichever hint is used; one byte less, or a
        // bound below the hint, refuses and returns nothing.
        if (c.fits) {
            EXPECT_EQ(out.vector(), zeros);
        } else {
            EXPECT_EQ(out.length, 0);
            EXPECT_EQ(out.bytes, nullptr);
        }
    }
}

// Bombs: streams of a few MB that inflate to gigabytes, and E2Z headers
// that claim them. Each is refused by its bound having held no more than
// the bound (or what it claims, when less) and a step; data at the bound
// inflates whole.
TEST(ZipUtils, BombsAreRefusedAtTheBoundHavingHeldNoMore)
{
    // Bombs are 4096 MiB of zeros; the output bound is 64 MiB.
    constexpr uint64_t kBombMebibytes = 4096; // 4 GiB of zeros
    const size_t boundMebibytes = kBound / test::kMebibyte;
    const std::string gzipBomb = test::gzippedZeros(kBombMebibytes);
    const std::string zlibBomb = test::zlibZeros(kBombMebibytes);
    const std::string zlibAtBound = test::zlibZeros(boundMebibytes);
    // An E2Z container: its header, then a zlib stream.
    auto e2z = [](uint32_t claimed, const std::string& stream) {
        // A 12-byte start of the same layout makeE2Z writes: signature with '!', a 16-bit type of
        // 0, a 16-bit version of 2 and four reserved bytes; the loop then adds the claimed length
        // as four big-endian bytes.
        std::string container("E2Z!\0\0\0\2\xde\xad\xbe\xef", 12);
        for (int shift = 24; shift >= 0; shift -= 8) {
            container += static_cast<char>(claimed >> shift);
        }
        return container + stream;
    };
    const struct {
        const char* name;
        std::string packed;
        bool asE2Z;
        const char* answer; // "length tooLong"
        long mostHeldKb;
    } cases[] = {
        {"a gzip stream of 4 GiB", gzipBomb, false, "0 1", long(kBound / 1024)},
        {"a zlib stream of 4 GiB", zlibBomb, false, "0 1", long(kBound / 1024)},
        {"a zlib stream of the bound", zlibAtBound, false, "67108864 0", long(kBound / 1024)},
        {"E2Z claiming 4 GB", e2z(0xFFFFFFF0u, zlibBomb), true, "-1 1", 0},
        {"E2Z claiming a MiB of its 4 GiB", e2z(test::kMebibyte, zlibBomb), true, "-1 0", long(test::kMebibyte / 1024)},
        {"E2Z of the bound", e2z(kBound, zlibAtBound), true, "67108864 0", long(kBound / 1024)},
    };
    ASSERT_EQ(kBound, size_t(67108864));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The inflate runs inside runMeasured, which returns the lambda's answer string and the
        // rise in peak memory while it ran.
        const test::ChildPeak run = test::runMeasured([&] {
            Bytes bytes(c.packed.begin(), c.packed.end());
            unsigned char* out = nullptr;
            bool tooLong = false;
            long length = 0;
            if (c.asE2Z) {
                length = ZipUtils::inflateE2ZBuffer(bytes.data(), static_cast<ssize_t>(bytes.size()), &out, kBound,
                                                    &tooLong);
            } else {
                length = ZipUtils::inflateMemory(bytes.data(), static_cast<ssize_t>(bytes.size()), &out, kBound,
                                                 &tooLong);
            }
            // A failed call returns -1 or 0, so max clamps the range to empty; the check only
            // matters for a buffer of real output.
            const bool zeros = out && std::all_of(out, out + std::max(length, 0L), [](unsigned char b) { return !b; });
            std::free(out);
            // " not zeros" is added only when returned bytes are not all zero, so a wrong answer
            // string also catches bad content.
            return std::to_string(length) + " " + std::to_string(tooLong) + (out && !zeros ? " not zeros" : "");
        });
        EXPECT_EQ(run.answer, c.answer);
        if (test::kPeakIsMeaningful) {
            // The input's copy is taken in the child as well.
            EXPECT_LE(run.peakRiseKb, c.mostHeldKb + long(c.packed.size() / 1024) + test::kPeakSlackKb);
        }
    }
}

// ---- E2Z -----------------------------------------------------------------

struct E2ZHeader {
    // kind is the fourth signature byte, '!' for plain and 'p' for enciphered.
    char kind = '!';
    unsigned type = 0;
    unsigned version = 2;
    // -1 writes the plain text's real length; any other value is written as the claimed length, so
    // tests can claim a wrong size.
    long length = -1; // -1: the real length
};

Bytes makeE2Z(const Bytes& plain, const E2ZHeader& h)
{
    // Header layout: four signature bytes, 16-bit type, 16-bit version, four reserved bytes, then
    // the 32-bit big-endian length, sixteen bytes in all before the zlib stream.
    Bytes out = {'E', '2', 'Z', static_cast<unsigned char>(h.kind)};
    auto push16 = [&](unsigned v) {
        out.push_back(static_cast<unsigned char>(v >> 8));
        out.push_back(static_cast<unsigned char>(v));
    };
    push16(h.type);
    push16(h.version);
    out.insert(out.end(), {0xDE, 0xAD, 0xBE, 0xEF}); // reserved
    const uint32_t length = h.length < 0 ? static_cast<uint32_t>(plain.size()) : static_cast<uint32_t>(h.length);
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<unsigned char>(length >> shift));
    }
    const Bytes packed = deflateBytes(plain, false);
    out.insert(out.end(), packed.begin(), packed.end());
    if (h.kind == 'p') {
        // The cipher is applied to the whole finished container; it leaves the first twelve bytes
        // alone, so the length field and stream are enciphered.
        ZipUtils::cipherE2ZPayload(out.data(), static_cast<ssize_t>(out.size()));
    }
    return out;
}

// Takes the container by value, so the call works on its own copy of the bytes.
int unpackE2Z(Bytes container, Inflated& out)
{
    out.bytes = reinterpret_cast<unsigned char*>(1);
    const int length =
        ZipUtils::inflateE2ZBuffer(container.data(), static_cast<ssize_t>(container.size()), &out.bytes, kBound);
    // A failure returns -1; storing 0 instead keeps Inflated::vector from building a range of
    // negative length.
    out.length = length < 0 ? 0 : length;
    return length;
}

TEST(ZipUtils, RecognisesE2ZSignatures)
{
    const Bytes plain = makeE2Z(patterned(10), {});
    // Recognition needs the full 16-byte header and a fourth byte of '!' or 'p'; any other kind
    // byte is rejected.
    EXPECT_TRUE(ZipUtils::isE2ZBuffer(plain.data(), 16));
    EXPECT_FALSE(ZipUtils::isE2ZBuffer(plain.data(), 15));
    Bytes other = plain;
    other[3] = 'x';
    EXPECT_FALSE(ZipUtils::isE2ZBuffer(other.data(), static_cast<ssize_t>(other.size())));
    other[3] = 'p';
    EXPECT_TRUE(ZipUtils::isE2ZBuffer(other.data(), static_cast<ssize_t>(other.size())));
}

TEST(ZipUtils, UnpacksPlainAndEncipheredE2Z)
{
    const Bytes plain = patterned(70000, 3);
    struct Case {
        const char* name;
        E2ZHeader header;
    };
    // Plain containers are accepted in versions 0 and 2 and enciphered ones in version 0, each
    // with compression type 0.
    const Case cases[] = {
        {"plain version 0", {'!', 0, 0}},
        {"plain version 2", {'!', 0, 2}},
        {"enciphered version 0", {'p', 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Inflated out;
        ASSERT_EQ(unpackE2Z(makeE2Z(plain, c.header), out), static_cast<int>(plain.size()));
        EXPECT_EQ(out.vector(), plain);
    }
    Inflated empty;
    // A container of an empty payload unpacks to length 0 rather than failing.
    EXPECT_EQ(unpackE2Z(makeE2Z(Bytes(), {}), empty), 0);
}

TEST(ZipUtils, RefusesBadE2ZContainers)
{
    const Bytes plain = patterned(3000, 4);
    struct Case {
        const char* name;
        Bytes container;
    };
    Bytes truncated = makeE2Z(plain, {});
    truncated.resize(truncated.size() - 20);
    Bytes headerOnly = makeE2Z(plain, {});
    headerOnly.resize(16);
    Bytes tooShort = makeE2Z(plain, {});
    tooShort.resize(12);
    // Each row breaks one rule: an unknown version for its kind, a nonzero compression type, a
    // claimed length that differs from the data either way or exceeds the bound, or too few bytes
    // for the stream or the header. Each must return -1 and leave the output null.
    const Case cases[] = {
        {"plain version 3", makeE2Z(plain, {'!', 0, 3})},
        {"enciphered version 1", makeE2Z(plain, {'p', 0, 1})},
        {"compression type 1", makeE2Z(plain, {'!', 1, 0})},
        {"header longer than the data", makeE2Z(plain, {'!', 0, 0, 3001})},
        {"header shorter than the data", makeE2Z(plain, {'!', 0, 0, 2999})},
        {"header above the bound", makeE2Z(plain, {'!', 0, 0, 0xFFFFFFF0L})},
        {"truncated stream", truncated},
        {"header only", headerOnly},
        {"shorter than a header", tooShort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Inflated out;
        testing::internal::CaptureStdout();
        EXPECT_EQ(unpackE2Z(c.container, out), -1);
        // The refusals may print messages; they are captured only to keep the output quiet, not
        // checked.
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.bytes, nullptr);
    }
}

// Reads payload word number word, counting from byte 12 where the cipher starts, in host byte
// order.
uint32_t wordAt(const Bytes& b, size_t word)
{
    uint32_t w;
    std::memcpy(&w, b.data() + 12 + 4 * word, 4);
    return w;
}

TEST(ZipUtils, CipherCombinesTheLeadingWordsThenEverySixtyFourth)
{
    // 33,300 payload words reach past one wrap of the 1024-word key stream
    // (512 dense words, then 512 sparse ones); three trailing bytes.
    const size_t words = 512 + 64 * 512 + 20;
    Bytes zeros(12 + 4 * words + 3, 0);
    Bytes ciphered = zeros;
    ZipUtils::cipherE2ZPayload(ciphered.data(), static_cast<ssize_t>(ciphered.size()));

    // The first twelve bytes and the trailing partial word are left unchanged.
    EXPECT_TRUE(std::equal(ciphered.begin(), ciphered.begin() + 12, zeros.begin()));
    EXPECT_TRUE(std::equal(ciphered.end() - 3, ciphered.end(), zeros.end() - 3));
    int dense = 0;
    for (size_t i = 0; i < 512; ++i) {
        dense += wordAt(ciphered, i) != 0;
    }
    // All 512 leading words are enciphered; a key word that happens to be zero would leave a zero,
    // so two are allowed.
    EXPECT_GE(dense, 510);
    for (size_t i = 512; i < words; ++i) {
        // After the dense part only every 64th word is touched; all others must stay zero.
        if ((i - 512) % 64 != 0) {
            ASSERT_EQ(wordAt(ciphered, i), 0u) << "word " << i;
        }
    }
    // Sparse words continue the key stream (positions 512, 513, ...) and the
    // position wraps from 1023 to 0.
    EXPECT_NE(wordAt(ciphered, 512), wordAt(ciphered, 0));
    // The sparse word 512 + 64 * 512 uses key position 512 + 512 = 1024, which wraps to 0, so on
    // zeros it equals the first dense word.
    EXPECT_EQ(wordAt(ciphered, 512 + 64 * 512), wordAt(ciphered, 0));

    // Applying the cipher a second time undoes it, giving the zeros back.
    ZipUtils::cipherE2ZPayload(ciphered.data(), static_cast<ssize_t>(ciphered.size()));
    EXPECT_EQ(ciphered, zeros);
}

TEST(ZipUtils, CipherKeyIsASetting)
{
    const Bytes plain = patterned(2000, 5);
    const Bytes madeWithDefault = makeE2Z(plain, {'p', 0, 0});

    const uint32_t key[4] = {1, 2, 3, 4};
    // Sets the key used by all later cipher calls, both in makeE2Z and in unpacking, until it is
    // reset.
    ZipUtils::setE2ZCipherKey(key);
    const Bytes madeWithOther = makeE2Z(plain, {'p', 0, 0});
    Inflated wrongKey;
    // A container made with the default key does not unpack under the new one.
    EXPECT_EQ(unpackE2Z(madeWithDefault, wrongKey), -1);
    Inflated rightKey;
    EXPECT_EQ(unpackE2Z(madeWithOther, rightKey), static_cast<int>(plain.size()));
    EXPECT_NE(madeWithDefault, madeWithOther);

    // Restores the default key so tests that run later encipher and unpack with the key they
    // expect.
    ZipUtils::resetE2ZCipherKey();
    Inflated defaultKey;
    EXPECT_EQ(unpackE2Z(madeWithDefault, defaultKey), static_cast<int>(plain.size()));
    EXPECT_EQ(defaultKey.vector(), plain);
}

} // namespace
} // namespace e2d
