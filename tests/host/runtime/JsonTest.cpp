/*
 * Checks host::json reading and writing and the host readers that turn any e2d::Value into a
 * number, flag or text. parse takes the whole text as one JSON value; if it fails, the output is
 * left NONE. An overload with a nesting bound and an out-flag tells refusal for depth apart from
 * other faults. The readers fall back to fixed values for strings, containers and missing values,
 * so callers need not check types first. Pretty text written from a value must parse back into a
 * value that writes the same compact text.
 */
#include "host/runtime/Json.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using e2d::Value;
using host::json::parse;

namespace {

// An integer that fits 32 bits reads as INTEGER, while 4294967296 is one past that range and reads
// as DOUBLE.
TEST(JsonTest, ParsesScalarRootsAndNumbersAsThePlatformReadsThem)
{
    struct Case {
        const char* name;
        const char* text;
        Value::Type type;
        double number;
    } cases[] = {
        {"integer", "2000", Value::Type::INTEGER, 2000},
        {"negative", " -7 ", Value::Type::INTEGER, -7},
        {"beyond 32 bits", "4294967296", Value::Type::DOUBLE, 4294967296.0},
        {"real", "1.5", Value::Type::DOUBLE, 1.5},
        {"true", "true", Value::Type::BOOLEAN, 1},
        {"string", "\"2000\"", Value::Type::STRING, 2000},
        {"null", "null", Value::Type::NONE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Value v;
        ASSERT_TRUE(parse(c.text, v));
        EXPECT_EQ(v.getType(), c.type);
        // doubleValue reads any type: true gives 1, the string "2000" gives 2000 and null gives 0.
        EXPECT_DOUBLE_EQ(host::doubleValue(v), c.number);
    }
}

TEST(JsonTest, TextsReadAsTheirLeadingDecimalNumber)
{
    struct Case {
        const char* text;
        double number;
    } cases[] = {{" 6.5 yuan", 6.5}, {"600", 600}, {"-1e2x", -100}, {".5", 0.5}, {"7.", 7}, {"1e", 1},
                 {"abc", 0},        {"0x10", 0},  {"inf", 0},      {"nan", 0}, {"-", 0},  {"", 0}};
    // Leading spaces are skipped, then the longest decimal number is read and the tail is ignored.
    // "-1e2x" gives -100, and "1e" gives 1 because an exponent with no digits is dropped. Hex,
    // "inf", "nan" and text with no digits all give 0.
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(host::doubleValue(Value(c.text)), c.number) << c.text;
    }
}

TEST(JsonTest, RefusesWhatIsNotOneWholeJsonValue)
{
    // Each text fails for its own reason: empty or blank, unclosed, text after a value, two
    // values, not JSON, single quotes, a trailing comma, raw high bytes inside a string, an
    // embedded NUL (the length 7 keeps it in the std::string), and NaN, which JSON has no literal
    // for.
    const std::string bad[] = {"", "   ", "{", "{\"a\":1}x", "1 2", "<html>502</html>", "{'a':1}", "[1,]",
                               "\"\xff\xfe\"", std::string("{\"a\":\0}", 7), "NaN"};
    for (const std::string& text : bad) {
        // The value starts as 5, not NONE, so each case also checks that a failed parse clears the
        // output instead of leaving the old value.
        Value v(5);
        EXPECT_FALSE(parse(text, v)) << text;
        EXPECT_EQ(v.getType(), Value::Type::NONE);
    }
    // Very deep nesting is refused, never recursed into without end.
    std::string deep(100000, '[');
    // 100,000 opening brackets matched by as many closing ones are well formed, so only a depth
    // limit can refuse them.
    deep += std::string(100000, ']');
    Value v;
    EXPECT_FALSE(parse(deep, v));
}

// `levels` arrays, one inside the other, around `inner`.
std::string nestedArrays(int levels, const std::string& inner = "")
{
    // For example, nestedArrays(2, "1") gives "[[1]]".
    return std::string(levels, '[') + inner + std::string(levels, ']');
}

// A bound on nesting stops the reader at the first level past it and says
// so; other faults are not taken for depth; without a bound the reader keeps
// the depth it always took.
TEST(JsonTest, NestingPastABoundIsRefusedAsTooDeep)
{
    std::string objects = "1";
    // Wrapping "1" in {"n":...} 33 times gives 33 object levels, one past the bound of 32.
    for (int level = 0; level < 33; ++level) {
        objects = "{\"n\":" + objects + "}";
    }
    struct Case {
        const char* name;
        std::string text;
        int bound; // 0: the plain parse
        bool parses;
        bool tooDeep;
    };
    // The bound counts depth along one path, not in total: two siblings, each 32 deep counting the
    // outer bracket, still pass. A shallow syntax error fails without raising tooDeep. Without a
    // bound, 513 levels parse and 514 fail with tooDeep still false.
    const std::vector<Case> cases = {
        {"32 levels", nestedArrays(32, "1"), 32, true, false},
        {"33 levels", nestedArrays(33, "1"), 32, false, true},
        {"33 levels of objects", objects, 32, false, true},
        {"siblings 32 deep each", "[" + nestedArrays(31) + "," + nestedArrays(31) + "]", 32, true, false},
        {"100,000 levels", nestedArrays(100000), 32, false, true},
        {"not JSON, shallow", "[[1,]]", 32, false, false},
        {"plain: 513 levels", nestedArrays(513), 0, true, false},
        {"plain: 514 levels", nestedArrays(514), 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Value v;
        bool tooDeep = false;
        // tooDeep starts false, so each case checks that the flag is raised only for depth.
        const bool parsed = c.bound > 0 ? parse(c.text, v, c.bound, &tooDeep) : parse(c.text, v);
        EXPECT_EQ(parsed, c.parses);
        EXPECT_EQ(tooDeep, c.tooDeep);
        // The output is NONE exactly when the parse fails.
        EXPECT_EQ(v.getType() == Value::Type::NONE, !c.parses);
    }
}

TEST(JsonTest, ObjectsRoundTripThroughPrettyText)
{
    Value v;
    ASSERT_TRUE(parse(R"({"result":{"a":2000},"user":{"a":"vq1","b":null},"list":[1,"two",3.25,false]})", v));
    EXPECT_EQ(host::intValue(host::member(v, "result", "a")), 2000);
    // A JSON null and a missing key both read as NONE, so callers cannot tell them apart.
    EXPECT_EQ(host::member(v, "user", "b").getType(), Value::Type::NONE); // null reads as missing
    EXPECT_EQ(host::member(v, "missing", "a").getType(), Value::Type::NONE);

    std::string pretty = host::json::write(v, true);
    // A newline followed by two spaces and a quote shows that first-level keys are indented by two
    // spaces.
    EXPECT_NE(pretty.find("\n  \""), std::string::npos); // indented by two spaces
    Value back;
    ASSERT_TRUE(parse(pretty, back));
    // The compact text of both values is compared, not the values themselves, so the pretty form
    // must read back into a value that writes identically.
    EXPECT_EQ(host::json::write(back), host::json::write(v));
}

TEST(JsonTest, NumberAndFlagReadersFollowThePlatform)
{
    // intValue truncates toward zero (-3.7 gives -3), reads a text's leading number, and clamps
    // text beyond int range to INT_MAX. boolValue is true for nonzero numbers, for text with a
    // nonzero leading number, and for "YES" even though it reads as 0. It is false for "000",
    // "abc", containers and missing values.
    struct Case {
        const char* name;
        Value value;
        int asInt;
        bool asBool;
    } cases[] = {
        {"number", Value(2000), 2000, true},
        {"text number", Value("2000"), 2000, true},
        {"leading spaces and tail", Value("  12abc"), 12, true},
        {"no digits", Value("abc"), 0, false},
        {"real truncates", Value(2000.9), 2000, true},
        {"negative real", Value(-3.7), -3, true},
        {"huge text clamps", Value("99999999999999"), INT_MAX, true},
        {"YES", Value("YES"), 0, true},
        {"zero text", Value("000"), 0, false},
        {"container", Value(e2d::ValueMap{{"a", Value(1)}}), 0, false},
        {"missing", Value(), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(host::intValue(c.value), c.asInt);
        EXPECT_EQ(host::boolValue(c.value), c.asBool);
    }
    // 4294967296.0 writes with no decimal point or exponent.
    EXPECT_EQ(host::stringValue(Value(4294967296.0)), "4294967296");
    EXPECT_EQ(host::stringValue(Value(7)), "7");
    // optionalString gives "" for an empty string, "7" for 7 and "1" for true; it gives nullopt
    // only for a missing value or a container.
    EXPECT_EQ(host::optionalString(Value("")), std::optional<std::string>(""));
    EXPECT_EQ(host::optionalString(Value(7)), std::optional<std::string>("7"));
    EXPECT_EQ(host::optionalString(Value(true)), std::optional<std::string>("1"));
    EXPECT_EQ(host::optionalString(Value()), std::nullopt);
    EXPECT_EQ(host::optionalString(Value(e2d::ValueVector{Value("a")})), std::nullopt);
}

} // namespace
