// The binary-tree loader: documents written by the test writer (stored and
// compressed) read back value by value as the JSON they came from; the
// boolean, "null" and naming rules; the caller's buffer never written; and
// short, corrupt, overlapping and bit-flipped buffers refused with a log line.

#include "engine/editor/CsbTreeLoader.h"
#include "tests/engine/editor/CsbTreeWriter.h"
#include "tests/engine/platform/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace editor::test {
namespace {

using e2d::test::LogCapture;

// A document covering every value kind: true and false, numbers, the string "null" next to a real
// null, an empty string, and an array mixing scalars, an empty array and objects with and without
// classname. It also has a nested child object.
const char* const kDocument = R"({
    "classname": "Panel", "name": "hero", "visible": true, "hidden": false, "count": 3, "ratio": 0.5,
    "nothing": "null", "empty": null, "text": "",
    "items": [1, "two", false, {"classname": "Item", "k": "v"}, [], {"k": "w"}],
    "child": {"a": 1, "b": [true]}
})";

// Parses a JSON text and flags a parse error as a test failure. The document is still returned.
rapidjson::Document parse(const char* json)
{
    rapidjson::Document document;
    document.Parse(json);
    EXPECT_FALSE(document.HasParseError());
    return document;
}

// Maps a rapidjson type to the loader's type constant. Integer and floating point values both fall
// to the default and map to the number type.
int jsonType(const rapidjson::Value& value)
{
    switch (value.GetType()) {
    case rapidjson::kNullType: return kCsbTreeNull;
    case rapidjson::kFalseType: return kCsbTreeFalse;
    case rapidjson::kTrueType: return kCsbTreeTrue;
    case rapidjson::kObjectType: return kCsbTreeObject;
    case rapidjson::kArrayType: return kCsbTreeArray;
    case rapidjson::kStringType: return kCsbTreeString;
    default: return kCsbTreeNumber;
    }
}

// Compares a tree node with the JSON value it was written from; `name` is
// the member's key (or what an element or root reads as).
void expectSame(const CsbTreeLoader& loader, const CsbTreeNode* node, const rapidjson::Value& value,
                const std::string& name, const std::string& path)
{
    // The type and name must match. The name is the member's key, or for elements and the root,
    // whatever the caller passes.
    EXPECT_EQ(node->getType(&loader), jsonType(value)) << path;
    EXPECT_EQ(node->getName(&loader), name) << path;
    if (value.IsString()) {
        const std::string text = value.GetString();
        // A string whose text is "null" reads back with an empty value; every other string keeps
        // its text.
        EXPECT_EQ(node->getValue(&loader), text == "null" ? "" : text) << path;
    }
    if (value.IsObject()) {
        // Object members map onto the child array in member order, one node each. The count must
        // match before children are indexed.
        ASSERT_EQ(node->getChildNum(), static_cast<int>(value.MemberCount())) << path;
        const CsbTreeNode* children = node->getChildArray(&loader);
        int i = 0;
        for (auto m = value.MemberBegin(); m != value.MemberEnd(); ++m, ++i) {
            expectSame(loader, children + i, m->value, m->name.GetString(), path + "." + m->name.GetString());
        }
    } else if (value.IsArray()) {
        ASSERT_EQ(node->getChildNum(), static_cast<int>(value.Size())) << path;
        const CsbTreeNode* children = node->getChildArray(&loader);
        for (rapidjson::SizeType i = 0; i < value.Size(); ++i) {
            const rapidjson::Value& element = value[i];
            // Elements have no key: objects read as their shape's name.
            const auto classname = element.IsObject() ? element.FindMember("classname") : rapidjson::Value::ConstMemberIterator();
            // An element that is an object named by a classname member reads with that name. Any
            // other element reads with an empty name.
            const std::string elementName =
                element.IsObject() && classname != element.MemberEnd() ? classname->value.GetString() : "";
            expectSame(loader, children + i, element, elementName, path + "[" + std::to_string(i) + "]");
        }
    } else {
        // Scalars report no children and a null child array.
        EXPECT_EQ(node->getChildNum(), 0) << path;
        EXPECT_EQ(node->getChildArray(&loader), nullptr) << path;
    }
}

// Calls every operation on every node the loader hands out.
size_t readEverything(const CsbTreeLoader& loader, const CsbTreeNode* node)
{
    // Sums name and value lengths and the type. This forces every name and value pointer to be
    // read through strlen, and recurses through each child array.
    size_t total = std::strlen(node->getName(&loader)) + std::strlen(node->getValue(&loader)) +
                   static_cast<size_t>(node->getType(&loader));
    const CsbTreeNode* children = node->getChildArray(&loader);
    for (int i = 0; i < node->getChildNum(); ++i) {
        total += readEverything(loader, children + i);
    }
    return total;
}

TEST(CsbTreeLoader, StoredAndCompressedTreesReadAsTheirDocument)
{
    const rapidjson::Document document = parse(kDocument);
    // The same document is written once stored and once compressed, and both must read back
    // identically.
    for (bool compress : {false, true}) {
        CsbTreeWriter writer;
        const std::vector<uint8_t> bytes = writer.write(document, compress);
        // A copy taken before reading, used to show afterwards that reading left the input bytes
        // unchanged.
        const std::vector<uint8_t> before = bytes;
        {
            CsbTreeLoader loader;
            // A loader with no buffer bound has no root.
            EXPECT_EQ(loader.getRootNode(), nullptr);
            ASSERT_TRUE(loader.readBinaryBuffer(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
            ASSERT_NE(loader.getRootNode(), nullptr);
            // The root object is named after its shape ("Panel").
            expectSame(loader, loader.getRootNode(), document, "Panel", compress ? "packed" : "stored");
        }
        // The loader has been destroyed by this point, and the bytes passed to it still equal the
        // copy.
        EXPECT_EQ(bytes, before) << "the caller's buffer is never written";
    }
}

TEST(CsbTreeLoader, BooleansAreDecidedByTheFirstCharacterOfTheirText)
{
    // A one-member document whose key descriptor's type letter is patched.
    struct Case {
        const char* text;
        char letter;
        int type;
        const char* value;
    };
    // The value text and the type letter patched into the one key descriptor, with the expected
    // type and value. Under 'O', "0" is false while "1" and "false" are both true; under 'P', "0"
    // and "00" are false. Under 'S', "null" reads as an empty string, while under 'T' and 'N' the
    // "null" text is kept as the value.
    const Case cases[] = {
        {"0", 'O', kCsbTreeFalse, "0"},     {"1", 'O', kCsbTreeTrue, "1"},     {"false", 'O', kCsbTreeTrue, "false"},
        {"0", 'P', kCsbTreeFalse, "0"},     {"00", 'P', kCsbTreeFalse, "00"},  {"null", 'S', kCsbTreeString, ""},
        {"null", 'T', kCsbTreeNumber, "null"}, {"null", 'N', kCsbTreeNull, "null"},
    };
    for (const Case& c : cases) {
        rapidjson::Document document;
        document.SetObject();
        document.AddMember("flag", rapidjson::StringRef(c.text), document.GetAllocator());
        CsbTreeWriter writer;
        std::vector<uint8_t> bytes = writer.write(document);
        // Overwrites the type letter of the only key descriptor. kHeaderSize plus the attribute
        // area offset is that letter's position in the written bytes.
        bytes[CsbTreeWriter::kHeaderSize + writer.attributeAreaOffset] = static_cast<uint8_t>(c.letter);
        CsbTreeLoader loader;
        ASSERT_TRUE(loader.readBinaryBuffer(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        const CsbTreeNode* member = loader.getRootNode()->getChildArray(&loader);
        EXPECT_EQ(member->getType(&loader), c.type) << c.text << " as " << c.letter;
        EXPECT_STREQ(member->getValue(&loader), c.value) << c.text << " as " << c.letter;
        EXPECT_STREQ(member->getName(&loader), "flag");
    }
}

TEST(CsbTreeLoader, PlainValuesAndArraysHaveNoChildren)
{
    // A plain value outside any object keeps its type in the count byte.
    const rapidjson::Document document = parse(R"([ "text", 7, true, [1, 2] ])");
    CsbTreeWriter writer;
    // The document is an array of a string, a number, a boolean and an inner array. None of the
    // elements is an object, so every element name is empty.
    const std::vector<uint8_t> bytes = writer.write(document);
    CsbTreeLoader loader;
    ASSERT_TRUE(loader.readBinaryBuffer(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    expectSame(loader, loader.getRootNode(), document, "", "root");
    const CsbTreeNode* elements = loader.getRootNode()->getChildArray(&loader);
    // The string element's count byte equals the string type constant. getChildNum still reports 0
    // for it.
    EXPECT_EQ(elements[0].childCountByte(), kCsbTreeString) << "the byte holds the type, not a count";
    EXPECT_EQ(elements[0].getChildNum(), 0);
}

TEST(CsbTreeLoader, ASecondBindKeepsTheFirstBuffer)
{
    CsbTreeWriter writer;
    const std::vector<uint8_t> first = writer.write(parse(R"({"classname": "First"})"));
    const std::vector<uint8_t> second = writer.write(parse(R"({"classname": "Second"})"));
    CsbTreeLoader loader;
    ASSERT_TRUE(loader.readBinaryBuffer(reinterpret_cast<const char*>(first.data()), first.size()));
    // A second bind still reports success, but the root keeps reading "First" from the first
    // buffer.
    EXPECT_TRUE(loader.readBinaryBuffer(reinterpret_cast<const char*>(second.data()), second.size()));
    EXPECT_STREQ(loader.getRootNode()->getName(&loader), "First");
}

TEST(CsbTreeLoader, MalformedBuffersAreRefused)
{
    const rapidjson::Document document = parse(kDocument);
    struct Case {
        const char* name;
        bool compress;
        std::function<void(std::vector<uint8_t>&, const CsbTreeWriter&)> spoil;
        const char* logged;
    };
    using Bytes = std::vector<uint8_t>;
    const size_t body = CsbTreeWriter::kHeaderSize;
    // Where the root node sits in the written bytes: the header size plus the node area offset.
    // The cases below patch fields at fixed distances from it.
    auto rootAt = [body](const CsbTreeWriter& w) { return body + w.nodeAreaOffset; };
    // Each case spoils a freshly written buffer in one way. The read must then fail, leave no
    // root, and log a message containing the given text.
    const Case cases[] = {
        {"short header", false, [](Bytes& b, const CsbTreeWriter&) { b.resize(87); }, "too few"},
        {"corrupt stream", true, [](Bytes& b, const CsbTreeWriter&) { b[CsbTreeWriter::kHeaderSize + 4] ^= 0xFF; },
         "does not inflate"},
        {"stream past the end", true, [](Bytes& b, const CsbTreeWriter&) { b.resize(b.size() - 1); }, "runs past"},
        {"body larger than its stream", true,
         [](Bytes& b, const CsbTreeWriter&) { CsbTreeWriter::putLE32(b, 64, b.size() * 100); }, "does not inflate"},
        {"body beyond the limit", true, [](Bytes& b, const CsbTreeWriter&) { CsbTreeWriter::putLE32(b, 64, 0xFFFFFFFF); },
         "refused"},
        {"node area outside", false, [](Bytes& b, const CsbTreeWriter&) { CsbTreeWriter::putLE32(b, 80, 0xFFFFFFF0); },
         "node area"},
        {"children outside", false,
         [=](Bytes& b, const CsbTreeWriter& w) { CsbTreeWriter::putLE32(b, rootAt(w) + 12, 0x7FFFFFF0); },
         "children outside"},
        {"children misaligned", false,
         [=](Bytes& b, const CsbTreeWriter& w) { CsbTreeWriter::putLE32(b, rootAt(w) + 12, 20); },
         "children outside"},
        {"children looping to the root", false,
         [=](Bytes& b, const CsbTreeWriter& w) { CsbTreeWriter::putLE32(b, rootAt(w) + 12, 0); }, "not its own"},
        {"value outside", false,
         [=](Bytes& b, const CsbTreeWriter& w) { CsbTreeWriter::putLE32(b, rootAt(w) + 8, 0x7FFFFFFF); },
         "a value outside"},
        {"object descriptor outside", false,
         [=](Bytes& b, const CsbTreeWriter& w) { CsbTreeWriter::putLE16(b, rootAt(w), 0x7FFF); }, "descriptor"},
        {"key descriptor outside", false,
         [=](Bytes& b, const CsbTreeWriter& w) { CsbTreeWriter::putLE16(b, rootAt(w) + 16 + 2, 0x7FFF); },
         "key descriptor"},
        {"unknown type letter", false,
         [=](Bytes& b, const CsbTreeWriter& w) { b[body + w.attributeAreaOffset] = 'Z'; }, "type letter"},
        {"unterminated text", false,
         [](Bytes& b, const CsbTreeWriter&) {
             // Removes every trailing zero byte, so the last string in the buffer has no
             // terminator before the end.
             while (b.back() == 0) {
                 b.pop_back();
             }
         },
         "outside the string area"},
    };
    for (const Case& c : cases) {
        CsbTreeWriter writer;
        std::vector<uint8_t> bytes = writer.write(document, c.compress);
        c.spoil(bytes, writer);
        LogCapture log;
        CsbTreeLoader loader;
        // A failed read must not leave a partly read root behind.
        EXPECT_FALSE(loader.readBinaryBuffer(reinterpret_cast<const char*>(bytes.data()), bytes.size())) << c.name;
        EXPECT_EQ(loader.getRootNode(), nullptr) << c.name;
        EXPECT_TRUE(log.contains(c.logged)) << c.name;
    }
    CsbTreeLoader loader;
    // A null buffer is refused even when it claims 100 bytes.
    EXPECT_FALSE(loader.readBinaryBuffer(nullptr, 100));
}

TEST(CsbTreeLoader, NestingIsLimited)
{
    // Exactly kMaxTreeDepth nested arrays must load. One level more must fail and log "nested too
    // deep".
    for (int depth : {CsbTreeLoader::kMaxTreeDepth, CsbTreeLoader::kMaxTreeDepth + 1}) {
        rapidjson::Document document;
        const std::string json = std::string(depth, '[') + std::string(depth, ']');
        // The iterative parse flag lets rapidjson parse the deep nesting without recursing.
        document.Parse<rapidjson::kParseIterativeFlag>(json.c_str());
        CsbTreeWriter writer;
        const std::vector<uint8_t> bytes = writer.write(document);
        LogCapture log;
        CsbTreeLoader loader;
        EXPECT_EQ(loader.readBinaryBuffer(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                  depth == CsbTreeLoader::kMaxTreeDepth)
            << depth;
        EXPECT_EQ(log.contains("nested too deep"), depth > CsbTreeLoader::kMaxTreeDepth) << depth;
    }
}

TEST(CsbTreeLoader, BitFlippedBuffersEitherFailOrReadSafely)
{
    const rapidjson::Document document = parse(kDocument);
    for (bool compress : {false, true}) {
        CsbTreeWriter writer;
        const std::vector<uint8_t> bytes = writer.write(document, compress);
        LogCapture log;
        int refused = 0;
        // Flips start at byte 64, and every later byte is flipped with four masks in both the
        // stored and the compressed form.
        for (size_t at = 64; at < bytes.size(); ++at) {
            for (uint8_t mask : {0x01, 0x08, 0x80, 0xFF}) {
                std::vector<uint8_t> flipped = bytes;
                flipped[at] ^= mask;
                CsbTreeLoader loader;
                // An accepted flip must let readEverything visit every node. Refusals are counted,
                // and at least one must occur in each form.
                if (loader.readBinaryBuffer(reinterpret_cast<const char*>(flipped.data()), flipped.size())) {
                    readEverything(loader, loader.getRootNode());
                } else {
                    ++refused;
                }
            }
        }
        EXPECT_GT(refused, 0);
    }
}

} // namespace
} // namespace editor::test
