// Binary property lists ("bplist00") through the file utilities: every object
// kind reads to the same Value as its XML form, the kinds only the binary
// form has, the layouts a writer may choose, and damaged lists refused as a
// whole with a log line naming the file.
#include "engine/platform/linux/BinaryPropertyList.h"
#include "engine/platform/linux/FileUtilsLinux.h"
#include "engine/platform/linux/PropertyList.h"
#include "tests/engine/platform/LogCapture.h"
#include "tests/support/BinaryPlistWriter.h"
#include "tests/support/TempDir.h"
#include "tests/support/ValueDiff.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace e2d::test {
namespace {

using Ref = BinaryPlistWriter::Ref;
using Bytes = BinaryPlistWriter::Bytes;
using Build = std::function<Ref(BinaryPlistWriter&)>;

std::string textOf(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

std::string xmlPlist(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>\n";
}

// A list whose root `wrap` makes around the object `build` writes.
Bytes binaryPlist(const Build& build, const std::function<Ref(BinaryPlistWriter&, Ref)>& wrap)
{
    // The builder runs before the wrapper because the root container must refer to the object by
    // the reference the builder returns; finish then emits the list with the wrapper's container
    // as its root.
    BinaryPlistWriter writer;
    const Ref object = build(writer);
    return writer.finish(wrap(writer, object));
}

Ref inDict(BinaryPlistWriter& w, Ref object)
{
    // The object sits between two fixed entries, so a kind the reader leaves out still leaves
    // "before" and "after". The dictionary then holds 2 entries instead of 3, which the size
    // checks count on.
    return w.dict({{w.ascii("before"), w.integer(1)}, {w.ascii("v"), object}, {w.ascii("after"), w.boolean(true)}});
}

Ref inArray(BinaryPlistWriter& w, Ref object)
{
    // Same bracketing for arrays: a left-out element shrinks [1, object, true] to [1, true], so
    // the neighbours keep their order and the length drops from three to two.
    return w.array({w.integer(1), object, w.boolean(true)});
}

class BinaryPropertyListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The instance is destroyed before the bundle root is set, so the getInstance call below
        // creates a fresh instance after this test's root is in place rather than reusing one from
        // an earlier test.
        FileUtils::destroyInstance();
        FileUtilsLinux::setDefaultBundleRoot(dir.file("bundle"));
        files = FileUtils::getInstance();
        ASSERT_NE(files, nullptr);
    }
    void TearDown() override
    {
        // Destroying the instance and clearing the root keeps later tests from receiving an
        // instance created while this test's temporary directory was the bundle root.
        FileUtils::destroyInstance();
        FileUtilsLinux::setDefaultBundleRoot("");
    }

    ValueMap mapFromFile(const std::string& name, const std::string& bytes)
    {
        // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function
        // that returns a value; a failed write is reported and the read still runs.
        EXPECT_TRUE(dir.write(name, bytes));
        return files->getValueMapFromFile(dir.file(name));
    }
    ValueVector vectorFromFile(const std::string& name, const std::string& bytes)
    {
        EXPECT_TRUE(dir.write(name, bytes));
        return files->getValueVectorFromFile(dir.file(name));
    }

    TempDir dir;
    FileUtils* files = nullptr;
};

// One object kind in both forms. `type` is what it reads as; NONE where it
// is left out (then the dictionary has no "v" and the array two elements).
struct KindCase {
    const char* name;
    std::string xml;
    Build binary;
    // NONE marks a kind the reader drops; the tests then expect two entries where others give
    // three.
    Value::Type type;
};

std::vector<KindCase> kindCases()
{
    // Builds twenty XML integers 0, 1000, ..., 19000, matching the writer loop in the array case
    // element for element.
    std::string twenty;
    for (int i = 0; i < 20; ++i) {
        twenty += "<integer>" + std::to_string(i * 1000) + "</integer>";
    }
    return {
        {"ASCII string", "<string>sprite.png</string>", [](auto& w) { return w.ascii("sprite.png"); },
         Value::Type::STRING},
        {"empty string", "<string></string>", [](auto& w) { return w.ascii(""); }, Value::Type::STRING},
        {"long ASCII string (count in an integer)", "<string>" + std::string(300, 'x') + "</string>",
         [](auto& w) { return w.ascii(std::string(300, 'x')); }, Value::Type::STRING},
        {"UTF-16 string with a surrogate pair", "<string>h\xC3\xA9llo \xE2\x9C\x93 \xF0\x9F\x98\x80</string>",
         [](auto& w) { return w.utf16(u"h\u00e9llo \u2713 \U0001F600"); }, Value::Type::STRING},
        {"long UTF-16 string", "<string>" + std::string(20, 'a') + "\xC3\xBC</string>",
         [](auto& w) { return w.utf16(std::u16string(20, u'a') + u"\u00fc"); }, Value::Type::STRING},
        {"1-byte integer", "<integer>200</integer>", [](auto& w) { return w.integerOfWidth(200, 1); },
         Value::Type::INTEGER},
        {"2-byte integer", "<integer>60000</integer>", [](auto& w) { return w.integerOfWidth(60000, 2); },
         Value::Type::INTEGER},
        {"4-byte integer above 2^31", "<integer>4000000000</integer>",
         [](auto& w) { return w.integerOfWidth(4000000000u, 4); }, Value::Type::INTEGER},
        {"8-byte negative integer", "<integer>-5</integer>", [](auto& w) { return w.integer(-5); },
         Value::Type::INTEGER},
        {"8-byte integer cut to 32 bits", "<integer>4294967297</integer>",
         [](auto& w) { return w.integerOfWidth(4294967297u, 8); }, Value::Type::INTEGER},
        {"16-byte integer", "<integer>18446744073709551615</integer>",
         [](auto& w) { return w.integer128(0, ~uint64_t(0)); }, Value::Type::INTEGER},
        {"8-byte real", "<real>0.1</real>", [](auto& w) { return w.real(0.1); }, Value::Type::DOUBLE},
        {"negative real with an exponent", "<real>-2.5e-3</real>", [](auto& w) { return w.real(-2.5e-3); },
         Value::Type::DOUBLE},
        {"true", "<true/>", [](auto& w) { return w.boolean(true); }, Value::Type::BOOLEAN},
        {"false", "<false/>", [](auto& w) { return w.boolean(false); }, Value::Type::BOOLEAN},
        {"date (left out)", "<date>2020-01-01T00:00:00Z</date>", [](auto& w) { return w.date(599616000.0); },
         Value::Type::NONE},
        {"data (left out)", "<data>AAEC</data>", [](auto& w) { return w.data({0, 1, 2}); }, Value::Type::NONE},
        {"dictionary", "<dict><key>x</key><integer>1</integer><key>\xC3\xA9</key><string>\xC3\xBC</string></dict>",
         [](auto& w) {
             // Mixes an ASCII key with UTF-16 keys and values, so both encodings must decode to
             // the same UTF-8 text that the XML form holds.
             return w.dict({{w.ascii("x"), w.integer(1)}, {w.utf16(u"\u00e9"), w.utf16(u"\u00fc")}});
         },
         Value::Type::MAP},
        {"empty dictionary", "<dict/>", [](auto& w) { return w.dict({}); }, Value::Type::MAP},
        {"array with a date left out", "<array><integer>1</integer><date>2020-01-01T00:00:00Z</date>"
                                       "<string>two</string></array>",
         [](auto& w) { return w.array({w.integer(1), w.date(0), w.ascii("two")}); }, Value::Type::VECTOR},
        {"empty array", "<array/>", [](auto& w) { return w.array({}); }, Value::Type::VECTOR},
        {"array of twenty (count in an integer)", "<array>" + twenty + "</array>",
         [](auto& w) {
             // Mirrors the XML string built above: twenty integers i * 1000, enough for the case's
             // named count-in-an-integer layout.
             std::vector<Ref> elements;
             for (int i = 0; i < 20; ++i) {
                 elements.push_back(w.integer(i * 1000));
             }
             return w.array(elements);
         },
         Value::Type::VECTOR},
        {"nested containers",
         "<dict><key>frames</key><array><dict><key>rotated</key><true/><key>offset</key><string>{1,-1}</string>"
         "</dict><array><real>0.5</real></array></array></dict>",
         [](auto& w) {
             // The frame is written as its own object and referenced from the outer array next to
             // a one-element array of 0.5. The binary reader must therefore resolve references two
             // levels deep to match the nested XML.
             const Ref frame = w.dict({{w.ascii("rotated"), w.boolean(true)}, {w.ascii("offset"), w.ascii("{1,-1}")}});
             return w.dict({{w.ascii("frames"), w.array({frame, w.array({w.real(0.5)})})}});
         },
         Value::Type::MAP},
    };
}

TEST_F(BinaryPropertyListTest, EveryObjectKindReadsAsItsXmlForm)
{
    for (const KindCase& c : kindCases()) {
        SCOPED_TRACE(c.name);
        // The XML text wraps the case between the same "before" and "after" entries that inDict
        // writes, so both maps differ only if the "v" object reads differently.
        const ValueMap xmlMap = mapFromFile("kind.plist", xmlPlist("<dict><key>before</key><integer>1</integer>"
                                                                    "<key>v</key>" + c.xml +
                                                                    "<key>after</key><true/></dict>"));
        const ValueMap binaryMap = mapFromFile("kind.bplist", textOf(binaryPlist(c.binary, inDict)));
        // An empty diff string means the two Values compare equal; a non-empty string shows where
        // they part.
        EXPECT_EQ(valueDiff(Value(xmlMap), Value(binaryMap)), "");
        // Comparing to the XML alone would pass if both readers lost the entry, so the exact size
        // is checked too: 2 for left-out kinds, 3 for the rest.
        EXPECT_EQ(binaryMap.size(), c.type == Value::Type::NONE ? 2u : 3u);
        if (c.type != Value::Type::NONE) {
            // ASSERT stops this iteration before at() is called on a missing key, which would
            // throw.
            ASSERT_EQ(binaryMap.count("v"), 1u);
            EXPECT_EQ(binaryMap.at("v").getType(), c.type);
        }

        const ValueVector xmlVector =
            vectorFromFile("kind.plist", xmlPlist("<array><integer>1</integer>" + c.xml + "<true/></array>"));
        // The array form runs the same case through inArray, so the element order and the left-out
        // rule are checked for arrays as well as dictionaries.
        const ValueVector binaryVector = vectorFromFile("kind.bplist", textOf(binaryPlist(c.binary, inArray)));
        EXPECT_EQ(valueDiff(Value(xmlVector), Value(binaryVector)), "");
        EXPECT_EQ(binaryVector.size(), c.type == Value::Type::NONE ? 2u : 3u);
    }
}

TEST_F(BinaryPropertyListTest, ValuesOfTheKindsOnlyTheBinaryFormHas)
{
    struct Case {
        const char* name;
        Build binary;
        Value expected; // NONE: left out
    };
    // Each case gives the Value the object must read as; a default Value has type NONE and means
    // the "v" entry must be absent. For the 16-byte integer, the high half 7 and the low half
    // 0x100000002 leave 2 as the low 32 bits.
    const Case cases[] = {
        {"4-byte real", [](auto& w) { return w.real32(1.5f); }, Value(1.5f)},
        {"16-byte integer keeps its low 32 bits", [](auto& w) { return w.integer128(7, 0x100000002ull); }, Value(2)},
        {"one-byte text above 0x7F as Latin-1", [](auto& w) { return w.ascii("caf\xE9"); }, Value("caf\xC3\xA9")},
        {"text ends at a NUL", [](auto& w) { return w.ascii(std::string("ab\0cd", 5)); }, Value("ab")},
        {"UTF-16 text ends at a NUL", [](auto& w) { return w.utf16(std::u16string(u"ab\0cd", 5)); }, Value("ab")},
        {"unpaired surrogate", [](auto& w) { return w.utf16(std::u16string(u"a") + char16_t(0xD800) + u"b"); },
         Value("a\xEF\xBF\xBD" "b")},
        {"null", [](auto& w) { return w.null(); }, Value()},
        {"fill", [](auto& w) { return w.fill(); }, Value()},
        {"UID", [](auto& w) { return w.uid(300); }, Value()},
        {"set", [](auto& w) { return w.set({w.integer(1), w.integer(2)}); }, Value()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ValueMap map = mapFromFile("only.bplist", textOf(binaryPlist(c.binary, inDict)));
        // For a dropped kind, both the missing key and the exact size of 2 are checked, so the
        // neighbouring entries are shown to survive.
        if (c.expected.getType() == Value::Type::NONE) {
            EXPECT_EQ(map.count("v"), 0u);
            EXPECT_EQ(map.size(), 2u);
        } else {
            ASSERT_EQ(map.count("v"), 1u);
            EXPECT_EQ(valueDiff(map.at("v"), c.expected), "");
        }
    }

    // Keys that are no strings leave their entry out; a repeated key keeps
    // its last value, as in the XML form.
    BinaryPlistWriter w;
    // The integer key 5 and the empty-array key drop their entries. "k" is written twice, first
    // with 1 and then with 2, so only {"k": 2} remains.
    const Ref root = w.dict({{w.integer(5), w.ascii("number key")},
                             {w.ascii("k"), w.integer(1)},
                             {w.array({}), w.ascii("array key")},
                             {w.ascii("k"), w.integer(2)}});
    const ValueMap map = mapFromFile("keys.bplist", textOf(w.finish(root)));
    EXPECT_EQ(valueDiff(Value(map), Value(ValueMap{{"k", Value(2)}})), "");
    const ValueMap xml = mapFromFile("keys.plist", xmlPlist("<dict><key>k</key><integer>1</integer><key>k</key>"
                                                            "<integer>2</integer></dict>"));
    // The XML form with the same repeated key must give the same single entry.
    EXPECT_EQ(valueDiff(Value(map), Value(xml)), "");
}

TEST_F(BinaryPropertyListTest, WriterLayoutsAndSharedObjectsReadTheSame)
{
    // One object referenced from several places becomes a copy at each; the
    // root need not be the first object; references and offsets may be wider
    // than they need to be.
    const auto build = [](BinaryPlistWriter& w) {
        // The shared dictionary is referenced three times, once under "a" and twice in the list,
        // so the expected XML spells it out three times.
        const Ref shared = w.dict({{w.ascii("x"), w.integer(3)}});
        const Ref list = w.array({shared, shared, w.ascii("x")});
        return w.dict({{w.ascii("a"), shared}, {w.ascii("b"), list}});
    };
    const std::string xml = xmlPlist("<dict><key>a</key><dict><key>x</key><integer>3</integer></dict><key>b</key>"
                                     "<array><dict><key>x</key><integer>3</integer></dict><dict><key>x</key>"
                                     "<integer>3</integer></dict><string>x</string></array></dict>");
    const ValueMap expected = mapFromFile("shared.plist", xml);
    // Checks that the XML reference read two keys, so a failed XML read cannot make an empty
    // binary read pass the diff.
    ASSERT_EQ(expected.size(), 2u);
    for (BinaryPlistWriter::Layout layout :
         {BinaryPlistWriter::Layout{}, BinaryPlistWriter::Layout{8, 8}, BinaryPlistWriter::Layout{3, 2}}) {
        SCOPED_TRACE("offsets " + std::to_string(layout.offsetSize) + ", references " +
                     std::to_string(layout.refSize));
        BinaryPlistWriter w;
        const Bytes list = w.finish(build(w), layout);
        EXPECT_EQ(valueDiff(Value(mapFromFile("shared.bplist", textOf(list))), Value(expected)), "");
        // The same bytes are read from memory through getValueMapFromData, so the file path and
        // the data path must agree for every layout.
        EXPECT_EQ(valueDiff(Value(files->getValueMapFromData(reinterpret_cast<const char*>(list.data()),
                                                             static_cast<int>(list.size()))),
                            Value(expected)),
                  "");
    }

    // Nesting up to the limit reads.
    BinaryPlistWriter deep;
    // One innermost array holding "bottom", then kMaxDepth - 1 wrapping arrays, gives exactly
    // kMaxDepth nested arrays.
    Ref inner = deep.array({deep.ascii("bottom")});
    for (int level = 1; level < BinaryPropertyList::kMaxDepth; ++level) {
        inner = deep.array({inner});
    }
    ValueVector vector = vectorFromFile("deep.bplist", textOf(deep.finish(inner)));
    int levels = 0;
    // Descends through the first element of each level and counts the arrays. The break at the
    // string stops before asValueVector is applied to "bottom".
    for (const ValueVector* v = &vector; !v->empty(); v = &v->front().asValueVector()) {
        ++levels;
        if (v->front().getType() == Value::Type::STRING) {
            break;
        }
    }
    EXPECT_EQ(levels, BinaryPropertyList::kMaxDepth);
}

TEST_F(BinaryPropertyListTest, RootsThatAreNoDictionaryOrArrayDifferByReader)
{
    BinaryPlistWriter w;
    // An array root: the map reader returns an empty map, the vector reader returns both elements,
    // and the data reader that builds a map returns empty.
    const Bytes list = w.finish(w.array({w.integer(1), w.ascii("x")}));
    EXPECT_TRUE(mapFromFile("list.bplist", textOf(list)).empty());
    EXPECT_EQ(files->getValueVectorFromFile(dir.file("list.bplist")).size(), 2u);
    EXPECT_TRUE(files->getValueMapFromData(reinterpret_cast<const char*>(list.data()),
                                           static_cast<int>(list.size()))
                    .empty());

    BinaryPlistWriter s;
    LogCapture log;
    // A string root is neither a dictionary nor an array, so the map comes back empty and the log
    // line names the file.
    EXPECT_TRUE(mapFromFile("string.bplist", textOf(s.finish(s.ascii("just text")))).empty());
    EXPECT_TRUE(log.contains("string.bplist"));
}

// --- damaged lists ---------------------------------------------------------------------------

// A sound list to damage: {"name": "sheet", "list": [1, 2.5, true]}, with
// 8-byte offsets so a test can rewrite one.
Bytes soundList()
{
    // 8-byte offsets let patch64 overwrite a whole offset-table entry; 1-byte references keep the
    // rest of the list small.
    const BinaryPlistWriter::Layout layout{8, 1};
    BinaryPlistWriter w;
    const Ref list = w.array({w.integer(1), w.real(2.5), w.boolean(true)});
    // soundList writes eight objects: three strings, three array elements, the array and the
    // dictionary. The top-object damage below relies on that count.
    return w.finish(w.dict({{w.ascii("name"), w.ascii("sheet")}, {w.ascii("list"), list}}), layout);
}

// A list whose first object is `raw` (its bytes as written), followed by an
// integer and the root array of both (5 bytes).
Bytes withRawObject(const Bytes& raw)
{
    BinaryPlistWriter w;
    // The raw bytes are written first and unchecked by the writer, so each raw case places one
    // malformed object where the reader meets it while resolving the root array's second
    // reference.
    const Ref object = w.raw(raw);
    return w.finish(w.array({w.integer(1), object}));
}

struct Damage {
    const char* name;
    std::function<Bytes()> make;
    // Matched with find, so an empty reason only requires the common "binary property list: "
    // prefix.
    const char* reason; // part of the reader's explanation
};

std::vector<Damage> damages()
{
    using W = BinaryPlistWriter;
    return {
        {"only the header", [] { return Bytes{'b', 'p', 'l', 'i', 's', 't', '0', '0'}; }, "too few"},
        {"cut short",
         [] {
             Bytes b = soundList();
             // Dropping the last ten bytes cuts into the trailer. No particular reason is
             // required, only the prefix, since the empty reason matches any error.
             b.resize(b.size() - 10);
             return b;
         },
         ""},
        {"unknown version",
         [] {
             Bytes b = soundList();
             // The comma operator overwrites both version bytes that follow "bplist".
             b[6] = '1', b[7] = '5';
             return b;
         },
         "unknown version"},
        {"offset size 0",
         [] {
             Bytes b = soundList();
             // The trailer fields sit at fixed distances from the end, so the positions are
             // counted back from b.size().
             b[b.size() - W::kOffsetSizeAt] = 0;
             return b;
         },
         "offset size"},
        {"reference size 9",
         [] {
             Bytes b = soundList();
             b[b.size() - W::kRefSizeAt] = 9;
             return b;
         },
         "reference size"},
        {"no objects",
         [] {
             Bytes b = soundList();
             // With zero objects, no index can name the top object.
             W::patch64(b, W::kObjectCountAt, 0);
             return b;
         },
         "top object"},
        {"absurd object count",
         [] {
             Bytes b = soundList();
             // A count of 2^62 with 8-byte offsets implies a table of 2^65 bytes, far beyond the
             // file.
             W::patch64(b, W::kObjectCountAt, uint64_t(1) << 62);
             return b;
         },
         "offset table"},
        {"top object out of range",
         [] {
             Bytes b = soundList();
             // The eight objects have indices 0 to 7, so 8 is one past the last.
             W::patch64(b, W::kTopObjectAt, 8);
             return b;
         },
         "top object"},
        {"offset table overlapping the trailer",
         [] {
             Bytes b = soundList();
             // Eight entries of 8 bytes need 64 bytes, so a table starting 8 bytes before the
             // trailer runs into it.
             W::patch64(b, W::kTableOffsetAt, b.size() - W::kTrailerBytes - 8);
             return b;
         },
         "offset table"},
        {"offset table inside the header",
         [] {
             Bytes b = soundList();
             // Offset 4 lies inside the 8-byte "bplist00" header.
             W::patch64(b, W::kTableOffsetAt, 4);
             return b;
         },
         "offset table"},
        {"offset table beyond the end",
         [] {
             Bytes b = soundList();
             // So close to 2^64 that adding the table's length passes the top of a 64-bit offset.
             W::patch64(b, W::kTableOffsetAt, ~uint64_t(0) - 4);
             return b;
         },
         "offset table"},
        {"object offset past the objects",
         [] {
             Bytes b = soundList();
             // The last entry of the table is the root's.
             W::patch64(b, W::kTrailerBytes + 8, b.size());
             return b;
         },
         "lies outside"},
        {"object offset inside the header",
         [] {
             Bytes b = soundList();
             // Offset 3 points into the header, before any object can start.
             W::patch64(b, W::kTrailerBytes + 8, 3);
             return b;
         },
         "lies outside"},
        {"array reference out of range",
         [] {
             W w;
             // A plain number is taken as a reference as written; 40 is far above the three
             // objects this list holds.
             return w.finish(w.array({w.integer(1), 40}));
         },
         "reference 40 out of range"},
        {"dictionary key out of range",
         [] {
             W w;
             return w.finish(w.dict({{w.ascii("k"), w.integer(1)}, {200, w.integer(2)}}));
         },
         "out of range"},
        {"dictionary value out of range",
         [] {
             W w;
             return w.finish(w.dict({{w.ascii("k"), 200}}));
         },
         "out of range"},
        {"array containing itself",
         [] {
             W w;
             // next() is the reference the next written object receives, here the array itself, so
             // the array's second element refers to the array.
             return w.finish(w.array({w.integer(1), w.next()}));
         },
         "contains itself"},
        {"cycle through a dictionary and an array",
         [] {
             W w;
             const Ref key = w.ascii("k");
             const Ref dict = w.next();
             // The dictionary gets the reserved reference and maps "k" to dict + 1, the array
             // written next. That array refers back to the dictionary, closing a two-object cycle.
             w.dict({{key, dict + 1}});
             w.array({dict});
             return w.finish(dict);
         },
         "contains itself"},
        {"shared arrays doubling at every level",
         [] {
             W w;
             Ref level = w.array({w.integer(1)});
             for (int i = 0; i < 40; ++i) {
                 // Each level references the previous array twice. The file holds 42 objects, but
                 // copying shared objects at each use would give 2^40 leaf integers, which the
                 // reader refuses as too many objects.
                 level = w.array({level, level});
             }
             return w.finish(level);
         },
         "objects"},
        {"one long string used many times",
         [] {
             W w;
             const Ref text = w.ascii(std::string(1 << 16, 's'));
             // One 65536-byte string referenced 1100 times would expand to 72,089,600 bytes of
             // text once copied at every use.
             return w.finish(w.array(std::vector<Ref>(1100, text)));
         },
         "bytes of text"},
        {"nesting past the limit",
         [] {
             W w;
             Ref inner = w.array({});
             // An empty array plus kMaxDepth wrappers is kMaxDepth + 1 levels, one more than the
             // deepest list the layout test reads.
             for (int level = 0; level < BinaryPropertyList::kMaxDepth; ++level) {
                 inner = w.array({inner});
             }
             return w.finish(inner);
         },
         "nested deeper"},
        {"string count past the objects", [] { return withRawObject({0x5F, 0x10, 0xFF, 'a'}); }, "string at"},
        {"UTF-16 count of 2^63",
         [] { return withRawObject({0x6F, 0x13, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 'a'}); },
         "string at"},
        {"array count of 2^64 - 1",
         [] { return withRawObject({0xAF, 0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0}); },
         "references"},
        {"dictionary count beyond the objects", [] { return withRawObject({0xDE, 0, 0, 0}); }, "references"},
        {"count that is no integer", [] { return withRawObject({0x5F, 0x22, 0, 0, 0, 1}); }, "count at"},
        {"count cut by the offset table", [] { return withRawObject({0x4F, 0x13, 0, 0}); }, "count at"},
        {"integer of 32 bytes", [] { return withRawObject({0x15, 0, 0, 0, 0}); }, "unknown marker"},
        {"integer cut by the offset table", [] { return withRawObject({0x13, 1, 2}); }, "integer at"},
        {"real of 2 bytes", [] { return withRawObject({0x21, 0, 0}); }, "unknown marker"},
        {"date of 4 bytes", [] { return withRawObject({0x32, 0, 0, 0, 0}); }, "unknown marker"},
        {"data past the objects", [] { return withRawObject({0x4F, 0x10, 0x40, 1}); }, "data at"},
        {"UID past the objects", [] { return withRawObject({0x87, 1}); }, "UID at"},
        {"unknown marker 0x70", [] { return withRawObject({0x70}); }, "unknown marker 0x70"},
        {"unknown marker 0xE0", [] { return withRawObject({0xE0}); }, "unknown marker 0xe0"},
        {"damage deep inside",
         [] {
             W w;
             // The bad reference 99 sits two containers down, so the refusal must reach the whole
             // list, including the sound "ok" entry.
             const Ref inner = w.array({w.integer(1), w.array({w.ascii("x"), 99})});
             return w.finish(w.dict({{w.ascii("ok"), w.integer(1)}, {w.ascii("inner"), inner}}));
         },
         "reference 99"},
    };
}

TEST_F(BinaryPropertyListTest, DamagedListsAreRefusedAsAWholeWithTheReason)
{
    for (const Damage& d : damages()) {
        SCOPED_TRACE(d.name);
        const Bytes bytes = d.make();
        const char* data = reinterpret_cast<const char*>(bytes.data());

        // Starting from an integer shows that a failed parse resets root to NONE instead of
        // leaving the earlier value.
        Value root(7);
        std::string error;
        EXPECT_FALSE(PropertyList::parse(data, bytes.size(), root, error));
        EXPECT_EQ(root.getType(), Value::Type::NONE);
        EXPECT_NE(error.find("binary property list: "), std::string::npos) << error;
        // The streamed error is printed on failure, so a mismatched reason shows the reader's full
        // text.
        EXPECT_NE(error.find(d.reason), std::string::npos) << error;

        // A fresh capture for each case, so the log check cannot pass on a line left by an earlier
        // damage.
        LogCapture log;
        EXPECT_TRUE(mapFromFile("damaged.plist", textOf(bytes)).empty());
        // The file written just above is read again through the vector reader, which must refuse
        // it as well.
        EXPECT_TRUE(files->getValueVectorFromFile(dir.file("damaged.plist")).empty());
        EXPECT_TRUE(files->getValueMapFromData(data, static_cast<int>(bytes.size())).empty());
        // The log line joins the full path to the same prefix the parse error carries.
        EXPECT_TRUE(log.contains(dir.file("damaged.plist") + " is not a property list (binary property list: "));
    }
    // The sound list the damages start from reads.
    EXPECT_EQ(mapFromFile("sound.plist", textOf(soundList())).size(), 2u);
}

} // namespace
} // namespace e2d::test
