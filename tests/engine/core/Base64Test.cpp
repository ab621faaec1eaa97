/*
 * Checks the base64 decoder and encoder on small buffers. The decode helper passes a string to
 * base64Decode and keeps the allocated result in a Decoded, which frees it. It also captures
 * stdout, so each test can assert exactly what the decoder printed. Table cases cover padding,
 * skipped characters and truncated input, and the error cases check both the printed messages and
 * the raw error count. A seeded random round trip ties the encoder's output length to the
 * decoder's result.
 */
#include "engine/core/Base64.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace e2d {
namespace {

using Bytes = std::vector<unsigned char>;

// Owns the buffer base64Decode returns and releases it with std::free, which is how the tests
// require the decoder's output to be freed.
struct Decoded {
    int length = 0;
    unsigned char* bytes = nullptr;
    std::string logged;
    ~Decoded() { std::free(bytes); }
    // Maps a null buffer to an empty vector, so failed decodes compare cleanly against expected
    // bytes.
    Bytes vector() const { return bytes ? Bytes(bytes, bytes + length) : Bytes(); }
};

void decode(const std::string& text, Decoded& out)
{
    // Capturing stdout lets tests require silence on good input and the exact messages on bad
    // input.
    testing::internal::CaptureStdout();
    out.length = base64Decode(reinterpret_cast<const unsigned char*>(text.data()),
                              static_cast<unsigned int>(text.size()), &out.bytes);
    out.logged = testing::internal::GetCapturedStdout();
}

TEST(Base64, DecodesGroupsPaddingAndSkipsForeignBytes)
{
    struct Case {
        const char* name;
        std::string text;
        Bytes bytes;
    };
    const Case cases[] = {
        {"full group", "TWFu", {0x4D, 0x61, 0x6E}},
        {"one pad", "TWE=", {0x4D, 0x61}},
        {"two pads", "TQ==", {0x4D}},
        {"pending without pad is dropped", "TWE", {}},
        {"complete groups kept", "TWFuTWE", {0x4D, 0x61, 0x6E}},
        {"line breaks and blanks", "TW\r\nF u\n", {0x4D, 0x61, 0x6E}},
        {"zero bytes", std::string("T\0WF\0u", 6), {0x4D, 0x61, 0x6E}},
        {"text after the pad is not read", "TQ==TWFu", {0x4D}},
        {"all of the alphabet", "+/+/", {0xFB, 0xFF, 0xBF}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded out;
        decode(c.text, out);
        EXPECT_EQ(out.length, static_cast<int>(c.bytes.size()));
        // Every case expects an allocated buffer, including the empty one and the one whose
        // pending characters are dropped, so a zero length alone does not signal failure.
        EXPECT_NE(out.bytes, nullptr);
        EXPECT_EQ(out.vector(), c.bytes);
        EXPECT_EQ(out.logged, "");
    }
}

TEST(Base64, SingleCharacterBeforeThePadIsAnError)
{
    // Each text has one lone base64 character right before '=': on its own, after a complete
    // group, and with line breaks around it.
    for (const std::string text : {"T=", "TWFuT==", "\nQ\n="}) {
        SCOPED_TRACE(text);
        Decoded out;
        decode(text, out);
        EXPECT_EQ(out.length, 0);
        EXPECT_EQ(out.bytes, nullptr);
        EXPECT_EQ(out.logged, "base64Decode: encoding incomplete: at least 2 bits missing\n"
                              "Base64Utils: error decoding\n");
    }

    // The decoder proper reports the error count.
    unsigned char buffer[8];
    // Preset to 99 so the check below proves the call overwrote it; the complete group before the
    // lone character still counts, giving 3.
    unsigned int length = 99;
    testing::internal::CaptureStdout();
    EXPECT_EQ(_base64Decode(reinterpret_cast<const unsigned char*>("TWFuT="), 6, buffer, &length), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(length, 3u);
}

TEST(Base64, EncodeAndDecodeRoundTrip)
{
    // A fixed seed keeps the random inputs the same on every run.
    std::mt19937 rng(11);
    // Sizes 0 through 69 cover every remainder mod 3, so output with two pads, one pad and none is
    // all produced. For example, size 4 gives (4 + 2) / 3 * 4 = 8 characters.
    for (unsigned size = 0; size < 70; ++size) {
        Bytes plain(size);
        for (auto& b : plain) {
            b = static_cast<unsigned char>(rng());
        }
        char* text = nullptr;
        const int textLength = base64Encode(plain.data(), size, &text);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(textLength, static_cast<int>((size + 2) / 3 * 4));
        EXPECT_EQ(std::string(text).size(), static_cast<size_t>(textLength));
        Decoded out;
        decode(text, out);
        // Freeing here does not disturb the decode above, which built its own std::string copy of
        // the text.
        std::free(text);
        EXPECT_EQ(out.vector(), plain) << "size " << size;
    }
    char* text = nullptr;
    base64Encode(reinterpret_cast<const unsigned char*>("Man"), 3, &text);
    EXPECT_STREQ(text, "TWFu");
    std::free(text);
}

} // namespace
} // namespace e2d
