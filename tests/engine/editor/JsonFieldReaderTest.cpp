// Typed fields of JSON values: members, nulls, absent keys, other kinds
// than asked for, numbers converted, indexes checked, duplicated keys.

#include "engine/editor/JsonDocument.h"
#include "engine/editor/JsonFieldReader.h"
#include "tests/engine/platform/LogCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

namespace editor::test {
namespace {

// Each test reads fields out of one document parsed in SetUp, through the reader that getInstance
// returns.
class JsonFieldReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The text holds one member of each kind the reader is asked about. It also has numbers at
        // the edges of int range, and the key "dup" twice, which the parser keeps as two separate
        // members.
        document.Parse(R"({
            "i": 3, "f": 2.75, "neg": -7.9, "big": 18446744073709551615, "huge": 1e300, "s": "text",
            "t": true, "one": 1, "fa": false, "n": null, "arr": [1.5, "x", null], "dup": 1, "dup": 2,
            "obj": {"k": 1}
        })");
        // An ASSERT in SetUp keeps the test body from running on a document that failed to parse.
        ASSERT_FALSE(document.HasParseError());
    }

    JsonFieldReader* json = JsonFieldReader::getInstance();
    rapidjson::Document document;
    // A default-constructed rapidjson value is of the null kind, so it serves as a root that is
    // not an object.
    const rapidjson::Value null;
    // Returns a reference into document, which stays valid only while the fixture's document is
    // not parsed again.
    const rapidjson::Value& arrayValue() { return document["arr"]; }
};

TEST_F(JsonFieldReaderTest, NumbersConvertAndEverythingElseGivesTheDefault)
{
    struct IntCase {
        const char* key;
        int expected;
    };
    // Numbers are truncated toward zero, so 2.75 gives 2 and -7.9 gives -7. Values past int range,
    // such as 1e300 or the largest 64-bit unsigned, give INT_MAX. Strings, booleans, null, arrays
    // and absent keys give the default -1. For "dup" the first of the two members wins.
    const IntCase ints[] = {{"i", 3},         {"f", 2},    {"neg", -7}, {"huge", INT_MAX}, {"big", INT_MAX},
                            {"s", -1},        {"t", -1},   {"n", -1},   {"missing", -1},   {"arr", -1},
                            {"dup", 1}};
    for (const IntCase& c : ints) {
        EXPECT_EQ(json->getIntValue(document, c.key, -1), c.expected) << c.key;
    }
    struct FloatCase {
        const char* key;
        float expected;
    };
    // The largest 64-bit unsigned is expected back as its nearest float rather than as the
    // default.
    const FloatCase floats[] = {{"i", 3.0f}, {"f", 2.75f}, {"big", 1.8446744e19f}, {"s", -1}, {"n", -1},
                                {"missing", -1}};
    for (const FloatCase& c : floats) {
        EXPECT_FLOAT_EQ(json->getFloatValue(document, c.key, -1), c.expected) << c.key;
    }
    struct BoolCase {
        const char* key;
        bool expected; // with the default true
    };
    // Only a real boolean reads as itself. Null and absent keys give the default true, while a
    // number, string or object gives false rather than the default, so 1 is not taken for true.
    const BoolCase bools[] = {{"t", true},  {"fa", false},     {"one", false}, {"s", false},
                              {"n", true},  {"missing", true}, {"obj", false}};
    for (const BoolCase& c : bools) {
        EXPECT_EQ(json->getBooleanValue(document, c.key, true), c.expected) << c.key;
    }
    EXPECT_STREQ(json->getStringValue(document, "s"), "text");
    // A value that is not a string, null included, gives nullptr when no default is passed.
    EXPECT_EQ(json->getStringValue(document, "i"), nullptr);
    EXPECT_EQ(json->getStringValue(document, "n"), nullptr);
    EXPECT_STREQ(json->getStringValue(document, "missing", "fallback"), "fallback");
    EXPECT_EQ(json->getArrayCount(document, "arr"), 3);
    EXPECT_EQ(json->getArrayCount(document, "s", -1), -1);
    EXPECT_EQ(json->getArrayCount(document, "missing", -1), -1);
}

TEST_F(JsonFieldReaderTest, NonObjectValuesGiveDefaults)
{
    // Three roots that are not objects: null, an array and a number. Every lookup on them must
    // give its default.
    for (const rapidjson::Value* root : {&null, &arrayValue(), static_cast<const rapidjson::Value*>(&document["i"])}) {
        EXPECT_EQ(json->getIntValue(*root, "i", 9), 9);
        EXPECT_EQ(json->getStringValue(*root, "s"), nullptr);
        EXPECT_FALSE(json->checkObjectExist(*root, "i"));
        EXPECT_TRUE(json->getSubDictionary(*root, "obj").IsNull());
    }
    // A null key gives the default instead of being looked up.
    EXPECT_EQ(json->getIntValue(document, nullptr, 9), 9);
}

TEST_F(JsonFieldReaderTest, PresenceIsTestedApartFromNullness)
{
    // checkObjectExist answers only whether the key is there, while isNotNull over
    // getSubDictionary also asks for a non-null value; together they tell the null member "n"
    // apart from "missing".
    EXPECT_TRUE(json->checkObjectExist(document, "n")) << "present, although null";
    EXPECT_FALSE(json->checkObjectExist(document, "missing"));
    EXPECT_FALSE(json->isNotNull(json->getSubDictionary(document, "n")));
    EXPECT_FALSE(json->isNotNull(json->getSubDictionary(document, "missing")));
    EXPECT_TRUE(json->getSubDictionary(document, "obj").IsObject());
    EXPECT_EQ(json->getIntValue(json->getSubDictionary(document, "obj"), "k"), 1);
}

TEST_F(JsonFieldReaderTest, IndexesAreCheckedAgainstTheArray)
{
    struct Case {
        int index;
        float number;      // default -1
        const char* text;  // default null
        bool exists;
    };
    // Element 2 exists but holds null, so it counts as present while reading as null. -1 and
    // INT_MAX lie outside the array on either side and must be refused, not used as offsets.
    const Case cases[] = {{0, 1.5f, nullptr, true},  {1, -1, "x", true},      {2, -1, nullptr, true},
                          {3, -1, nullptr, false},   {-1, -1, nullptr, false}, {INT_MAX, -1, nullptr, false}};
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(json->getFloatValueFromArray(document, "arr", c.index, -1), c.number) << c.index;
        const char* text = json->getStringValueFromArray(document, "arr", c.index);
        EXPECT_EQ(text ? std::string(text) : "(null)", c.text ? c.text : "(null)") << c.index;
        EXPECT_EQ(json->checkObjectExistAt(arrayValue(), c.index), c.exists) << c.index;
        // getArrayElement and getSubDictionaryAt give a null value both for an index out of range
        // and for the null element 2.
        EXPECT_EQ(json->getArrayElement(arrayValue(), c.index).IsNull(), !c.exists || c.index == 2) << c.index;
        EXPECT_EQ(json->getSubDictionaryAt(document, "arr", c.index).IsNull(), !c.exists || c.index == 2) << c.index;
    }
    // Reading at an index asks for an array. The root and "obj" are objects and "s" is a string,
    // so each of these three gives its default.
    EXPECT_FALSE(json->checkObjectExistAt(document, 0)) << "an object is no array";
    EXPECT_TRUE(json->getSubDictionaryAt(document, "obj", 0).IsNull());
    EXPECT_FLOAT_EQ(json->getFloatValueFromArray(document, "s", 0, -1), -1);
}

// Reads every field of every value in the document.
size_t readEverything(const rapidjson::Value& value)
{
    JsonFieldReader* json = JsonFieldReader::getInstance();
    // total starts at 1 for the value itself, and each member adds what its getters return. The
    // sum serves only as the rough check on the good document; in the flipped loop all that
    // matters is that the walk finishes.
    size_t total = 1;
    if (value.IsObject()) {
        for (auto m = value.MemberBegin(); m != value.MemberEnd(); ++m) {
            const char* key = m->name.GetString();
            total += static_cast<size_t>(json->getIntValue(value, key) != 0) + json->getBooleanValue(value, key) +
                     (json->getStringValue(value, key) != nullptr) + json->getArrayCount(value, key) +
                     static_cast<size_t>(json->getFloatValueFromArray(value, key, 0) != 0);
            // Recursion reaches nested objects and arrays, so every value in the tree is read, not
            // just the top level.
            total += readEverything(m->value);
        }
    } else if (value.IsArray()) {
        for (const rapidjson::Value& element : value.GetArray()) {
            total += readEverything(element);
        }
    }
    return total;
}

TEST(JsonDocument, TruncatedFlippedAndDeepTextsFailCleanly)
{
    const std::string text = R"({"classname": "E2DComAudio", "fileData": {"path": "a.ogg", "resourceType": 0},
                                 "items": [1, 2.5, "x", true, null, {"k": [false]}]})";
    rapidjson::Document document;
    e2d::test::LogCapture log;
    // The good text must parse and be walked first, or the failures below would prove nothing.
    ASSERT_TRUE(parseJsonDocument(text.data(), text.size(), document, "good.json"));
    EXPECT_GT(readEverything(document), 10u);

    // Every prefix, from the empty one up to one byte short, must fail and leave document null, so
    // a failed parse never leaves a half-built tree for a reader.
    for (size_t length = 0; length < text.size(); ++length) {
        EXPECT_FALSE(parseJsonDocument(text.data(), length, document, "cut.json")) << length;
        EXPECT_TRUE(document.IsNull());
    }
    EXPECT_TRUE(log.contains("JSON file cut.json"));

    for (size_t at = 0; at < text.size(); ++at) {
        // Each mask changes a byte in its own way; 0x20, for instance, turns '{' into '[' and
        // flips a letter's case. Mutants that still parse are walked, so the getters must cope
        // with whatever kinds turn up.
        for (char mask : {'\x01', '\x20', '\x7F'}) {
            std::string flipped = text;
            flipped[at] = static_cast<char>(flipped[at] ^ mask);
            if (parseJsonDocument(flipped.data(), flipped.size(), document, "flipped.json")) {
                readEverything(document);
            }
        }
    }

    // Nesting far deeper than any export parses without recursion, and is
    // refused so that no reader recurses through it.
    const std::string deepest = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
    // Exactly kMaxJsonDepth levels are accepted, so the limit refuses only what lies beyond it.
    EXPECT_TRUE(parseJsonDocument(deepest.data(), deepest.size(), document, "deepest.json"));
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    EXPECT_FALSE(parseJsonDocument(deep.data(), deep.size(), document, "deep.json"));
    EXPECT_TRUE(log.contains("JSON file deep.json: nested deeper"));
    // Unclosed braces fail too, and the failure is logged under the file's name.
    const std::string open = std::string(200000, '{');
    EXPECT_FALSE(parseJsonDocument(open.data(), open.size(), document, "open.json"));
    EXPECT_TRUE(log.contains("JSON file open.json"));
}

} // namespace
} // namespace editor::test
