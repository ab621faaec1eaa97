// The audio component's record in both export forms: the fields read, the
// name left out, and records too short to hold their fields.

#include "engine/editor/ComAudioRecord.h"
#include "engine/editor/CsbTreeLoader.h"
#include "tests/engine/editor/CsbTreeWriter.h"
#include "tests/engine/platform/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace editor::test {
namespace {

// Flags a record that fails to parse at the case that holds it, then hands the document back by
// value.
rapidjson::Document parse(const char* json)
{
    rapidjson::Document document;
    document.Parse(json);
    EXPECT_FALSE(document.HasParseError()) << json;
    return document;
}

TEST(ComAudioRecord, TheJsonFormNeedsAClassAndAFilePath)
{
    // resourceType is -1 and loop false when the record gives neither.
    struct Case {
        const char* json;
        bool read;
        const char* name;
        bool hasName;
        int resourceType;
        bool loop;
    };
    // A record is read only when it has a classname and a fileData object with a path. A missing
    // name gives an empty name with hasName false, and a missing resourceType gives -1.
    const Case cases[] = {
        {R"({"classname": "E2DBackgroundAudio", "name": "music", "fileData": {"path": "a.ogg", "resourceType": 0},
             "loop": 1})",
         true, "music", true, 0, true},
        {R"({"classname": "E2DComAudio", "fileData": {"path": "b.wav"}})", true, "", false, -1, false},
        {R"({"classname": "E2DComAudio", "fileData": {"path": "b.wav", "resourceType": 1}, "loop": 0})", true, "",
         false, 1, false},
        {R"({"fileData": {"path": "b.wav"}})", false, "", false, -1, false},
        {R"({"classname": "E2DComAudio", "fileData": null})", false, "", false, -1, false},
        {R"({"classname": "E2DComAudio", "fileData": {"resourceType": 0}})", false, "", false, -1, false},
        {R"({"classname": "E2DComAudio"})", false, "", false, -1, false},
    };
    for (const Case& c : cases) {
        ComAudioRecord record;
        ASSERT_EQ(ComAudioRecord::readJson(parse(c.json), &record), c.read) << c.json;
        // Fields are compared only for records that read. Refused ones make no promise about what
        // was written.
        if (c.read) {
            EXPECT_EQ(record.name, c.name) << c.json;
            EXPECT_EQ(record.hasName, c.hasName) << c.json;
            EXPECT_EQ(record.resourceType, c.resourceType) << c.json;
            EXPECT_EQ(record.loop, c.loop) << c.json;
        }
    }
}

TEST(ComAudioRecord, TheBinaryFormReadsFieldsByPositionAndChecksTheirCount)
{
    struct Case {
        const char* json;
        bool read;
    };
    // The full record reads. The others each drop something: the loop field, fileData's plist and
    // resourceType, or fileData as an object. The field count then no longer matches, and the read
    // fails.
    const Case cases[] = {
        {R"({"__type": "x", "classname": "E2DBackgroundAudio", "name": "music", "enabled": true,
             "fileData": {"path": "a.ogg", "plist": "", "resourceType": 0}, "loop": 1})",
         true},
        {R"({"__type": "x", "classname": "E2DBackgroundAudio", "name": "music", "enabled": true,
             "fileData": {"path": "a.ogg", "plist": "", "resourceType": 0}})",
         false},
        {R"({"__type": "x", "classname": "E2DBackgroundAudio", "name": "music", "enabled": true,
             "fileData": {"path": "a.ogg"}, "loop": 1})",
         false},
        {R"({"__type": "x", "classname": "E2DBackgroundAudio", "name": "music", "enabled": true,
             "fileData": "a.ogg", "loop": 1})",
         false},
    };
    for (const Case& c : cases) {
        CsbTreeWriter writer;
        // The writer turns the JSON record into the binary tree form that CsbTreeLoader reads.
        const std::vector<uint8_t> bytes = writer.write(parse(c.json));
        CsbTreeLoader loader;
        // Every case loads as a tree, so a refusal below comes from readBinary's own field checks.
        ASSERT_TRUE(loader.readBinaryBuffer(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        e2d::test::LogCapture log;
        ComAudioRecord record;
        ASSERT_EQ(ComAudioRecord::readBinary(&loader, loader.getRootNode(), &record), c.read) << c.json;
        if (c.read) {
            EXPECT_EQ(record.classname, "E2DBackgroundAudio");
            EXPECT_EQ(record.name, "music");
            EXPECT_TRUE(record.hasName);
            EXPECT_EQ(record.path, "a.ogg");
            EXPECT_EQ(record.resourceType, 0);
            EXPECT_TRUE(record.loop);
        } else {
            // Each refusal is logged under the "ComAudio: the binary" prefix.
            EXPECT_TRUE(log.contains("ComAudio: the binary")) << c.json;
        }
    }
    ComAudioRecord record;
    // With no loader and no node, there is nothing to read, and readBinary answers false.
    EXPECT_FALSE(ComAudioRecord::readBinary(nullptr, nullptr, &record));
}

} // namespace
} // namespace editor::test
