// The SDK's property-list files in the binary form: the bundle's Info.plist
// as the build tools leave it, an array file, and damaged lists refused with
// a log line naming the file.
#include "host/runtime/Bundle.h"
#include "host/runtime/Log.h"
#include "host/runtime/Paths.h"
#include "host/runtime/PlistFile.h"
#include "tests/support/BinaryPlistWriter.h"
#include "tests/support/TempDir.h"
#include "tests/support/ValueDiff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using e2d::Value;
using e2d::ValueMap;
using e2d::ValueVector;
using e2d::test::BinaryPlistWriter;

namespace {

std::string textOf(const BinaryPlistWriter::Bytes& bytes)
{
    // Copies the writer's bytes into a string so TempDir::write stores them unchanged.
    return std::string(bytes.begin(), bytes.end());
}

TEST(PlistFileBinaryTest, TheBundlesInfoFileReadsInTheBinaryForm)
{
    e2d::test::TempDir temp;
    BinaryPlistWriter w;
    // The Info dictionary is built in binary form from ASCII and UTF-16 strings, nested arrays and
    // dictionaries, and a date the reader must get past.
    const auto schemes = w.array({w.ascii("vqpay"), w.ascii("wx123")});
    const auto type = w.dict({{w.ascii("CFBundleURLSchemes"), schemes}});
    const auto info = w.dict({{w.ascii("CFBundleShortVersionString"), w.ascii("2.3")},
                              {w.ascii("CFBundleDisplayName"), w.utf16(u"\u661f\u5712")},
                              {w.ascii("CFBundleURLTypes"), w.array({type})},
                              {w.ascii("BuildMachineOSBuild"), w.date(6.0e8)}});
    ASSERT_TRUE(temp.write("Info.plist", textOf(w.finish(info))));
    // The resource path points at the temp folder, and the bundle is reset so info() reads this
    // file; the reset at the end keeps the next test from seeing it.
    host::paths::setResourcePath(temp.path());
    host::bundle::reset();
    const host::BundleInfo read = host::bundle::info();
    EXPECT_EQ(read.shortVersion, "2.3");
    // The display name written as UTF-16 must come back as UTF-8 bytes.
    EXPECT_EQ(read.displayName, "\xE6\x98\x9F\xE5\x9C\x92");
    // URL schemes are taken from the CFBundleURLSchemes array of each CFBundleURLTypes entry, in
    // order.
    EXPECT_EQ(read.urlSchemes, (std::vector<std::string>{"vqpay", "wx123"}));
    host::bundle::reset();
}

TEST(PlistFileBinaryTest, ArraysAndDictionariesReadAsTheirXmlForm)
{
    e2d::test::TempDir temp;
    const ValueVector events{Value(ValueMap{{"data", Value(ValueMap{{"d", Value("1699990000")}})}}),
                             Value(ValueMap{{"n", Value(3)}, {"ok", Value(true)}, {"r", Value(0.5)}})};
    // The XML file comes from writeArray; the binary file holds the same values built by hand.
    // Reads of both must match each other and the original values.
    ASSERT_TRUE(host::plist::writeArray(temp.file("events.plist"), events));
    ValueVector fromXml;
    ASSERT_TRUE(host::plist::readArray(temp.file("events.plist"), fromXml));

    BinaryPlistWriter w;
    const auto first = w.dict({{w.ascii("data"), w.dict({{w.ascii("d"), w.ascii("1699990000")}})}});
    const auto second = w.dict({{w.ascii("n"), w.integer(3)}, {w.ascii("ok"), w.boolean(true)},
                                {w.ascii("r"), w.real(0.5)}});
    ASSERT_TRUE(temp.write("events.bplist", textOf(w.finish(w.array({first, second})))));
    ValueVector fromBinary;
    ASSERT_TRUE(host::plist::readArray(temp.file("events.bplist"), fromBinary));
    // valueDiff returns "" when the two values are equal.
    EXPECT_EQ(e2d::test::valueDiff(Value(fromBinary), Value(fromXml)), "");
    EXPECT_EQ(e2d::test::valueDiff(Value(fromBinary), Value(events)), "");

    ValueMap dict{{"x", Value(1)}};
    // A file whose root is an array fails readDictionary, and the map that was passed in is
    // emptied rather than left holding "x".
    EXPECT_FALSE(host::plist::readDictionary(temp.file("events.bplist"), dict)) << "an array is no dictionary";
    EXPECT_TRUE(dict.empty());
}

TEST(PlistFileBinaryTest, DamagedBinaryFilesReadAsNothingWithALogLine)
{
    e2d::test::TempDir temp;
    std::vector<std::string> lines;
    // The sink collects every log line so that each refusal can be counted; it is removed at the
    // end of the test.
    const int sink = host::addLogSink([&lines](host::LogChannel, const std::string& text) { lines.push_back(text); });
    BinaryPlistWriter w;
    // In cyclic, the "self" entry takes w.next() as its value; cut is the same bytes with the last
    // byte dropped.
    BinaryPlistWriter::Bytes cyclic = w.finish(w.dict({{w.ascii("self"), w.next()}}));
    BinaryPlistWriter::Bytes cut = cyclic;
    cut.resize(cut.size() - 1);
    for (const auto& bytes : {cyclic, cut}) {
        lines.clear();
        ASSERT_TRUE(temp.write("user.dat", textOf(bytes)));
        ValueMap dict{{"x", Value(1)}};
        EXPECT_FALSE(host::plist::readDictionary(temp.file("user.dat"), dict));
        EXPECT_TRUE(dict.empty());
        // Each damaged file gives exactly one log line, naming the file and the binary-form
        // reason.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(temp.file("user.dat") + " is not a property list (binary property list: "),
                  std::string::npos)
            << lines[0];
    }
    host::removeLogSink(sink);
}

} // namespace
