/*
 * Checks the string helpers against tables of cases: formatting, strict UTF-8 and UTF-16
 * conversion through StringUtils, the lower-level UTFConvert routines, code-point counting,
 * classification of UTF-16 units, and trimming. Each table row pairs an input with the expected
 * result and whether the call succeeds, and SCOPED_TRACE labels every failure with the row's name.
 * Output arguments are filled with marker text before each call, so a failing conversion shows
 * whether it left its output alone or cleared it. The last test runs __String through the
 * autorelease pool, cloning, equality and a visitor, then clears the pool.
 */
#include "engine/core/AutoreleasePool.h"
#include "engine/core/DataVisitor.h"
#include "engine/core/String.h"
#include "engine/core/StringUtils.h"
#include "engine/core/UTFConvert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace e2d {
namespace {

// A result longer than the internal buffer is cut, not grown: 150000 characters come back as
// 102399, which is a 102400-byte buffer less one byte for the terminating NUL.
TEST(StringUtils, FormatCutsAtTheBufferSize)
{
    EXPECT_EQ(StringUtils::format("%d-%s", 42, "x"), "42-x");
    const std::string longText(150000, 'q');
    EXPECT_EQ(StringUtils::format("%s", longText.c_str()), std::string(102399, 'q'));
}

// One conversion row; utf16 is compared only when ok is true, because a failed conversion must
// leave its output untouched.
struct Utf8Case {
    const char* name;
    std::string utf8;
    bool ok;
    std::u16string utf16; // expected output when ok
};

TEST(StringUtils, UTF8ToUTF16IsStrict)
{
    // The failing rows each break a different rule of strict decoding: a missing or stray
    // continuation byte, an encoded surrogate, overlong forms, values above the Unicode maximum,
    // and lead bytes of five-byte forms or 0xFF. The NUL row shows that conversion stops at the
    // first NUL and still succeeds.
    const Utf8Case cases[] = {
        {"empty", "", true, u""},
        {"ascii", "Hi", true, u"Hi"},
        {"two-byte", "\xC3\xA9", true, u"\u00E9"},
        {"three-byte", "\xE2\x82\xAC", true, u"\u20AC"},
        {"four-byte gives a surrogate pair", "\xF0\x9F\x98\x80", true, u"\xD83D\xDE00"},
        {"highest code point", "\xF4\x8F\xBF\xBF", true, u"\xDBFF\xDFFF"},
        {"NUL ends the output", std::string("a\0b", 3), true, u"a"},
        {"lead then non-trailing byte", "\xC3\x28", false, u""},
        {"lone lead byte at the end", "ab\xC3", false, u""},
        {"encoded surrogate", "\xED\xA0\x80", false, u""},
        {"overlong two-byte", "\xC0\x80", false, u""},
        {"overlong three-byte", "\xE0\x80\xAF", false, u""},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false, u""},
        {"stray trailing byte", "a\x80", false, u""},
        {"five-byte form", "\xF8\x88\x80\x80\x80", false, u""},
        {"cut five-byte form", "\xF8\x88", false, u""},
        {"byte FF", "\xFF", false, u""},
    };
    for (const Utf8Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Seeded with marker text so that the check below can tell that a rejected input leaves
        // the output exactly as it was.
        std::u16string out = u"kept";
        EXPECT_EQ(StringUtils::UTF8ToUTF16(c.utf8, out), c.ok);
        EXPECT_EQ(out, c.ok ? c.utf16 : u"kept");
    }
}

struct Utf16Case {
    const char* name;
    std::u16string utf16;
    bool ok;
    std::string utf8;
};

TEST(StringUtils, UTF16ToUTF8HandlesByteOrderAndSurrogates)
{
    // A leading 0xFEFF is dropped; a leading 0xFFFE means the units are byte-swapped, so 0x4100 is
    // read as 0x0041 and becomes "A". A surrogate is accepted only as a high unit followed
    // directly by a low one.
    const Utf16Case cases[] = {
        {"empty", u"", true, ""},
        {"byte-order mark dropped", u"\uFEFFA", true, "A"},
        {"swapped text", u"\uFFFE\u4100", true, "A"},
        {"swapped two-byte", u"\uFFFE\uE900", true, "\xC3\xA9"},
        {"euro", u"\u20AC", true, "\xE2\x82\xAC"},
        {"pair", u"\xD83D\xDE00", true, "\xF0\x9F\x98\x80"},
        {"lone high surrogate", u"\xD800", false, ""},
        {"high then letter", u"\xD83D" u"A", false, ""},
        {"lone low surrogate", u"a\xDC00", false, ""},
    };
    for (const Utf16Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Unlike UTF8ToUTF16, a failure here empties the output, so every failing row expects ""
        // rather than the marker text.
        std::string out = "previous";
        EXPECT_EQ(StringUtils::UTF16ToUTF8(c.utf16, out), c.ok);
        EXPECT_EQ(out, c.utf8);
    }
}

TEST(StringUtils, ConversionRoundTrips)
{
    // Texts with one-, two-, three- and four-byte sequences; each must survive UTF-8 to UTF-16 and
    // back byte for byte.
    const std::string texts[] = {"plain", "caf\xC3\xA9 \xE2\x82\xAC", "\xE4\xB8\xAD\xE6\x96\x87",
                                 "\xF0\x9F\x98\x80 and \xF0\x90\x80\x80", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80"};
    for (const std::string& text : texts) {
        std::u16string wide;
        std::string back;
        ASSERT_TRUE(StringUtils::UTF8ToUTF16(text, wide)) << text;
        ASSERT_TRUE(StringUtils::UTF16ToUTF8(wide, back)) << text;
        EXPECT_EQ(back, text);
    }
}

// On failure the converters leave the source pointer at the first character not converted and the
// target pointer just past the last unit written, so a caller can resume or report the position.
TEST(UTFConvert, StopsAtTheOffendingCharacter)
{
    // Target too small for a surrogate pair: nothing of it is written.
    const unsigned char smile[] = {'a', 0xF0, 0x9F, 0x98, 0x80};
    char16_t units[2] = {0, 0};
    const unsigned char* source = smile;
    char16_t* target = units;
    // After 'a' only one unit is left, and the four-byte character needs a surrogate pair, so
    // neither half is written.
    EXPECT_EQ(UTFConvert::utf8ToUtf16(source, smile + sizeof(smile), target, units + 2),
              UTFConvert::RESULT_TARGET_EXHAUSTED);
    EXPECT_EQ(source, smile + 1);
    EXPECT_EQ(target, units + 1);

    const unsigned char cut[] = {'a', 'b', 0xE2, 0x82};
    source = cut;
    target = units;
    char16_t room[4];
    target = room;
    // The three-byte sequence lacks its last byte, so the source runs out; the pointer stays at
    // the start of that sequence, two bytes in.
    EXPECT_EQ(UTFConvert::utf8ToUtf16(source, cut + sizeof(cut), target, room + 4),
              UTFConvert::RESULT_SOURCE_EXHAUSTED);
    EXPECT_EQ(source, cut + 2);

    const char16_t euro[] = {u'x', 0x20AC};
    const char16_t* wide = euro;
    unsigned char bytes[3];
    unsigned char* out = bytes;
    // The euro sign needs three bytes but only two remain after 'x'.
    EXPECT_EQ(UTFConvert::utf16ToUtf8(wide, euro + 2, out, bytes + 3), UTFConvert::RESULT_TARGET_EXHAUSTED);
    EXPECT_EQ(wide, euro + 1);
    EXPECT_EQ(out, bytes + 1);

    const char16_t high[] = {u'x', 0xD800};
    wide = high;
    out = bytes;
    // A high surrogate as the last unit might still be followed by its low half, so it is reported
    // as running out of source rather than as illegal.
    EXPECT_EQ(UTFConvert::utf16ToUtf8(wide, high + 2, out, bytes + 3), UTFConvert::RESULT_SOURCE_EXHAUSTED);
    EXPECT_EQ(wide, high + 1);

    const unsigned char legal[] = {0xE0, 0xA0, 0x80};
    // The same three bytes are legal only when the given length covers the whole sequence.
    EXPECT_TRUE(UTFConvert::isLegalUtf8Sequence(legal, 3));
    EXPECT_FALSE(UTFConvert::isLegalUtf8Sequence(legal, 2));
}

TEST(StringUtils, CountsCodePoints)
{
    // Any malformed sequence makes the whole count 0, not a partial count, while a NUL simply ends
    // counting, so "ab\0cd" counts 2.
    EXPECT_EQ(StringUtils::getCharacterCountInUTF8String(""), 0);
    EXPECT_EQ(StringUtils::getCharacterCountInUTF8String("a\xE2\x82\xAC"), 2);
    EXPECT_EQ(StringUtils::getCharacterCountInUTF8String("\xF0\x9F\x98\x80!"), 2);
    EXPECT_EQ(StringUtils::getCharacterCountInUTF8String("abc\xC3"), 0);
    EXPECT_EQ(StringUtils::getCharacterCountInUTF8String("ab\xED\xA0\x80"), 0);
    EXPECT_EQ(StringUtils::getCharacterCountInUTF8String(std::string("ab\0cd", 5)), 2);
    // A NUL cuts a sequence short.
    EXPECT_EQ(StringUtils::getCharacterCountInUTF8String(std::string("\xE2\x82\0", 3)), 0);
}

TEST(StringUtils, ClassifiesUnits)
{
    // Paired lists pin the ends of each range: 0x0009 to 0x000D are spaces while 0x0008 and 0x000E
    // are not, and 0x200B and 0xFEFF are excluded.
    const char16_t spaces[] = {0x0009, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680, 0x2000,
                               0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    for (char16_t ch : spaces) {
        EXPECT_TRUE(StringUtils::isUnicodeSpace(ch)) << std::hex << int(ch);
    }
    const char16_t notSpaces[] = {0x0008, 0x000E, 0x0041, 0x200B, 0x3001, 0xFEFF};
    for (char16_t ch : notSpaces) {
        EXPECT_FALSE(StringUtils::isUnicodeSpace(ch)) << std::hex << int(ch);
    }
    // Boundary pairs such as 0x9FBF and 0x9FC0, 0xD7AF and 0xD7B0, 0xFE4F and 0xFE50, and 0x2E80
    // and 0x2E7F fix where each CJK range starts and stops.
    const char16_t cjk[] = {0x4E00, 0x9FBF, 0xAC00, 0xD7AF, 0x3042, 0x30FF, 0x3100,
                            0x2E80, 0x31C0, 0x4DFF, 0xF900, 0xFE30, 0xFE4F};
    for (char16_t ch : cjk) {
        EXPECT_TRUE(StringUtils::isCJKUnicode(ch)) << std::hex << int(ch);
    }
    const char16_t notCjk[] = {0x0041, 0x2E7F, 0x9FC0, 0xD7B0, 0xFE50, 0xF8FF, 0x2FE0};
    for (char16_t ch : notCjk) {
        EXPECT_FALSE(StringUtils::isCJKUnicode(ch)) << std::hex << int(ch);
    }
}

TEST(StringUtils, TrimsTrailingSpacesAndFindsTheLastOtherUnit)
{
    // Only trailing space units are removed, of any kind the classifier accepts; a space before
    // other text stays, and a vector of nothing but spaces ends up empty.
    std::vector<char16_t> units = {0x0061, 0x3000, 0x0020};
    StringUtils::trimUTF16Vector(units);
    EXPECT_EQ(units, std::vector<char16_t>{0x0061});

    std::vector<char16_t> onlySpace = {0x00A0};
    StringUtils::trimUTF16Vector(onlySpace);
    EXPECT_TRUE(onlySpace.empty());

    std::vector<char16_t> inner = {0x0020, 0x0061};
    StringUtils::trimUTF16Vector(inner);
    EXPECT_EQ(inner.size(), 2u);

    // Returns -1 both for an empty vector and when every unit equals the given one; otherwise the
    // index of the last different unit.
    EXPECT_EQ(StringUtils::getIndexOfLastNotChar16({}, u' '), -1);
    EXPECT_EQ(StringUtils::getIndexOfLastNotChar16({u' ', u' '}, u' '), -1);
    EXPECT_EQ(StringUtils::getIndexOfLastNotChar16({u'a', u'b', u' ', u' '}, u' '), 1);
}

// A Ref of another type, used to check that isEqual rejects objects that are not __String.
struct OtherRef : Ref {};

// Counts generic object visits and records text visits, so the test can see which overload
// acceptVisitor chooses.
struct RecordingVisitor : DataVisitor {
    void visitObject(const Ref*) override { ++objects; }
    void visit(const __String* string) override { texts.push_back(string->getString()); }
    int objects = 0;
    std::vector<std::string> texts;
};

TEST(String, IsAnAutoreleasedClonableText)
{
    // Objects from create and clone are added to this pool; it is cleared at the end so they are
    // released before the next test.
    AutoreleasePool* pool = PoolManager::getInstance()->getCurrentPool();
    __String* hello = __String::create("hello");
    EXPECT_TRUE(pool->contains(hello));
    __String* formatted = __String::createWithFormat("%s %d", "n", 3);
    EXPECT_STREQ(formatted->getCString(), "n 3");

    __String* copy = hello->clone();
    EXPECT_NE(copy, hello);
    EXPECT_TRUE(pool->contains(copy));
    EXPECT_TRUE(hello->isEqual(copy));
    EXPECT_FALSE(hello->isEqual(formatted));
    EXPECT_FALSE(hello->isEqual(nullptr));
    // Created with new rather than create, so it is not in the pool and is released here by hand.
    auto* other = new OtherRef();
    EXPECT_FALSE(hello->isEqual(other));
    other->release();

    // Through the Clonable base as well.
    Clonable* asClonable = hello;
    // Cloning through the Clonable pointer must still produce a __String with the same text.
    auto* viaBase = dynamic_cast<__String*>(asClonable->clone());
    ASSERT_NE(viaBase, nullptr);
    EXPECT_EQ(viaBase->getString(), "hello");

    RecordingVisitor visitor;
    // A __String dispatches to the text overload, so texts gets one entry and objects stays at 0.
    hello->acceptVisitor(visitor);
    EXPECT_EQ(visitor.texts, std::vector<std::string>{"hello"});
    pool->clear();
}

} // namespace
} // namespace e2d
