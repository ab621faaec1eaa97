// Helper: UTF-8 substrings by character and cap insets clamped to the
// texture.

#include "engine/widgets/Helper.h"

#include <gtest/gtest.h>

#include <string>

namespace e2d::test {
namespace {

using ui::Helper;

// Start and length count characters, not bytes. "a", the three-byte character and "b" make three
// characters in five bytes, so start 3 sits exactly at the end and start 7 lies past it, and both
// give an empty string. In each malformed case (stray continuation byte, five-byte lead, sequence
// cut short) the expected result is empty even though the first character asked for is a plain
// "a", so a bad byte anywhere voids the whole text rather than cutting before it.
TEST(HelperTest, Utf8SubstringCountsCharacters)
{
    const std::string euro = "\xE2\x82\xAC";
    const std::string text = "a" + euro + "b";
    struct Case {
        const char* name;
        std::string text;
        size_t start;
        size_t length;
        std::string expected;
    };
    const Case cases[] = {
        {"a three-byte character", text, 1, 1, euro},
        {"from the first character", text, 0, 2, "a" + euro},
        {"to the end by a long length", text, 1, 100, euro + "b"},
        {"to the end by npos", text, 0, std::string::npos, text},
        {"start at the end", text, 3, 1, ""},
        {"start past the end", text, 7, 1, ""},
        {"no length", text, 0, 0, ""},
        {"two- and four-byte characters", "\xC3\xA9\xF0\x9F\x98\x80z", 1, 1, "\xF0\x9F\x98\x80"},
        {"a stray continuation byte", "a\x80" "b", 0, 1, ""},
        {"a lead byte of five", "a\xF8\x80\x80\x80\x80", 0, 1, ""},
        {"a sequence cut short at the end", "ab\xE2\x82", 0, 1, ""},
        {"empty text", "", 0, 1, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Helper::utf8Substring(c.text, c.start, c.length), c.expected) << c.name;
    }
}

// Only the axis that overflows is zeroed, origin and size together; the other axis is kept as
// given. For example, x 5 and width 50 in a 40-wide texture become x 0 and width 0, while y 5 and
// height 10 stay. Insets that exactly fill the texture, 0 + 40 on both axes, are kept whole.
TEST(HelperTest, CapInsetsLargerThanTheTextureCollapseOnThatAxis)
{
    struct Case {
        const char* name;
        Rect insets;
        Size texture;
        Rect expected;
    };
    const Case cases[] = {
        {"too wide", Rect(5, 5, 50, 10), Size(40, 40), Rect(0, 5, 0, 10)},
        {"too high", Rect(5, 5, 10, 50), Size(40, 40), Rect(5, 0, 10, 0)},
        {"both", Rect(5, 5, 50, 50), Size(40, 40), Rect(0, 0, 0, 0)},
        {"fits exactly", Rect(0, 0, 40, 40), Size(40, 40), Rect(0, 0, 40, 40)},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(Helper::clampCapInsets(c.insets, c.texture).equals(c.expected)) << c.name;
    }
}

} // namespace
} // namespace e2d::test
