/*
 * Checks sdk::md5Hex against fixed hex digests: a standard set of inputs, lengths just before and
 * after the points where padding needs another 64-byte block, a long input, and UTF-8 text that is
 * hashed byte for byte.
 */
#include "sdk/core/Md5.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Repeats a to z up to the given length, so each boundary input is predictable; e.g. 28 gives the
// alphabet followed by ab.
std::string alphabetRun(size_t length)
{
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        text += static_cast<char>('a' + i % 26);
    }
    return text;
}

// At 55 bytes, one pad byte and the 8-byte length still fit in one block; at 56 they need a second
// one, and 119 and 120 mark the same edge for two blocks.
TEST(Md5Test, MatchesTheReferenceSuiteAndEveryPaddingBoundary)
{
    struct Case {
        std::string input;
        const char* digest;
    } cases[] = {
        // RFC 1321, appendix A.5.
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        // Lengths on either side of the one-block and two-block paddings.
        {alphabetRun(55), "0d7ae056b2f015cd7dc67494efd658f1"},
        {alphabetRun(56), "31fcfb5165169eb55898e7e4cf34d19a"},
        {alphabetRun(63), "1b30c0670c15e7da3c2ba7bce77ebe99"},
        {alphabetRun(64), "a2eaf6295c32adc403865fd96a2f182b"},
        {alphabetRun(65), "eba2cce0ca8df47e62414a736b3105a2"},
        {alphabetRun(119), "b05187e08da41fa3ef16bd56afaafd99"},
        {alphabetRun(120), "62af9b597a9f55e16ab2b897387fc052"},
        {alphabetRun(1000), "303fb697b589019cb3edba04b794e575"},
        // UTF-8 bytes as they are.
        {"密码abc123", "95741137deaecc77a15ccd802ed1a92a"},
    };
    for (const Case& c : cases) {
        // The byte count in the message shows which length failed.
        EXPECT_EQ(sdk::md5Hex(c.input), c.digest) << c.input.size() << " bytes";
    }
}

} // namespace
