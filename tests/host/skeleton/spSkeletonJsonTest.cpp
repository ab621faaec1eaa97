// Reading the kit's atlas and skeleton files: everything a good file holds,
// lengths scaled, and files that are bad in one way each giving no data and
// a reason that says where, never part of a skeleton.
#include "tests/host/skeleton/SkeletonKitFixture.h"

#include "engine/platform/FileUtils.h"
#include "host/skeleton/spDisposeListener.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace e2d::test {
namespace {

// kKitSkeleton with the first `from` replaced by `to`.
std::string edited(const std::string& from, const std::string& to)
{
    // Only the first match is replaced, so each `from` must be chosen to be unique in the kit file
    // or to hit the intended place.
    std::string json = kKitSkeleton;
    const size_t at = json.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // If `from` is missing, the test records a failure and returns the file unedited. The read
    // then succeeds, and the case fails on its null check as well.
    return at == std::string::npos ? json : json.replace(at, from.size(), to);
}

TEST(SkeletonJson, ReadsBonesSlotsSkinsEventsAndAnimationsWithLengthsScaled)
{
    std::string error;
    // Reads with scale 2. Sizes, positions and lengths double, but angles and colours do not.
    DataRef data = readSkeleton(kKitSkeleton, &error, 2.0f);
    ASSERT_NE(data, nullptr) << error;
    EXPECT_EQ(error, "");
    // The file's width 30 and height 40 become 60 and 80.
    EXPECT_FLOAT_EQ(data->width, 60);
    EXPECT_FLOAT_EQ(data->height, 80);

    ASSERT_EQ(data->bones.size(), 3u);
    const spBoneData* lower = data->findBone("lower");
    ASSERT_NE(lower, nullptr);
    EXPECT_EQ(lower->index, 2);
    EXPECT_EQ(lower->parent, data->findBone("upper"));
    EXPECT_EQ(data->bones[0]->parent, nullptr);
    EXPECT_FLOAT_EQ(lower->x, 20);         // scaled
    EXPECT_FLOAT_EQ(lower->length, 10);    // scaled
    EXPECT_FLOAT_EQ(lower->rotation, -90); // angles are not
    EXPECT_TRUE(lower->inheritScale && lower->inheritRotation);

    ASSERT_EQ(data->slots.size(), 2u);
    const spSlotData* tip = data->findSlot("tip");
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(data->findSlotIndex("tip"), 1);
    EXPECT_EQ(tip->boneData, lower);
    EXPECT_FLOAT_EQ(tip->r, 1);
    EXPECT_FLOAT_EQ(tip->g, 0);
    // The colour "ff000080" gives red 1, green 0 and alpha 0x80, that is 128 / 255.
    EXPECT_NEAR(tip->a, 128 / 255.0f, 1e-6);
    EXPECT_EQ(tip->attachmentName, "dot");

    ASSERT_NE(data->getDefaultSkin(), nullptr);
    EXPECT_EQ(data->getDefaultSkin()->name, "default");
    // The default skin's three are box on top, and dot and dot2 on tip.
    EXPECT_EQ(data->getDefaultSkin()->getAttachmentCount(), 3u);
    const spAttachment* box = data->findSkin("alt")->getAttachment(0, "box");
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->type, SP_ATTACHMENT_REGION);
    const auto* region = static_cast<const spRegionAttachment*>(box);
    // The page image is prefixed with the "img/" that kitAtlas passes, and regionY 2 comes from
    // box2 at [0, 2, 10, 2].
    EXPECT_EQ(region->image, "img/p.png");
    EXPECT_EQ(region->regionY, 2);
    // The attachment's x of 5 doubles to 10. With no width in the file, the width comes from
    // box2's 10, doubled to 20.
    EXPECT_FLOAT_EQ(region->x, 10);
    EXPECT_FLOAT_EQ(region->width, 20); // the region's size, scaled

    const spEventData* hit = data->findEvent("hit");
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->intValue, 7);
    EXPECT_EQ(hit->stringValue, "bang");

    struct Duration {
        const char* name;
        float seconds;
    };
    // hold has a single key at time 0, so its duration is 0. The other four end at 1.
    for (const Duration& expected :
         {Duration{"turn", 1}, Duration{"lift", 1}, Duration{"flash", 1}, Duration{"beat", 1}, Duration{"hold", 0}}) {
        const spAnimation* animation = data->findAnimation(expected.name);
        ASSERT_NE(animation, nullptr) << expected.name;
        EXPECT_FLOAT_EQ(animation->duration, expected.seconds) << expected.name;
        // Each animation reports the skeleton data that read it as its owner.
        EXPECT_EQ(animation->getOwner(), data.get());
    }
    const spAnimation* beat = data->findAnimation("beat");
    ASSERT_EQ(beat->events.size(), 3u);
    EXPECT_EQ(beat->events[1].data, hit);
    EXPECT_EQ(beat->events[1].intValue, 1);        // the key's own
    EXPECT_EQ(beat->events[1].stringValue, "bang"); // the event's default
    EXPECT_EQ(beat->events[2].stringValue, "end");
}

// Each case breaks one rule, either in a short file of its own or in an edit of the kit file. The
// reason text is checked by substring, so each case only needs to contain the part that names
// where the fault is.
TEST(SkeletonJson, AFileBadInOneWayGivesNoDataAndSaysWhere)
{
    struct Case {
        const char* name;
        std::string json;
        const char* reason;
    };
    // The edit in "a second root" removes upper's parent, so bone 1 becomes a second root. The
    // last case feeds 200000 open brackets, which must end as malformed JSON rather than deep
    // recursion.
    const Case cases[] = {
        {"not JSON", "{\"bones\": [", "malformed JSON"},
        {"not an object", "[1, 2]", "file: not an object"},
        {"unknown parent", edited("\"parent\": \"upper\"", "\"parent\": \"elbow\""), "bone 2: parent \"elbow\""},
        {"parent listed later", edited("\"parent\": \"root\"", "\"parent\": \"lower\""), "bone 1: parent \"lower\""},
        {"a second root", edited("\"parent\": \"root\", ", ""), "bone 1: only the first bone"},
        {"a root with a parent", edited("\"name\": \"root\",", "\"name\": \"root\", \"parent\": \"root\","),
         "bone 0: the first bone"},
        {"a bone twice", edited("\"name\": \"lower\"", "\"name\": \"upper\""), "bone \"upper\" appears twice"},
        {"a slot on no bone", edited("\"bone\": \"lower\"", "\"bone\": \"wrist\""), "slot 1: bone \"wrist\""},
        {"a slot twice", edited("\"name\": \"tip\"", "\"name\": \"top\""), "slot \"top\" appears twice"},
        {"setup attachment in no skin", edited("\"attachment\": \"dot\"", "\"attachment\": \"star\""),
         "slot \"tip\": attachment \"star\""},
        {"a skin for no slot", edited("\"alt\": { \"top\"", "\"alt\": { \"hat\""), "skin \"alt\", slot \"hat\""},
        {"a region not in the atlas", edited("\"region\": \"box2\"", "\"region\": \"boxes\""),
         "region \"boxes\" is not in the atlas"},
        {"an attachment of another kind", edited("\"dot\": {}", "\"dot\": { \"type\": \"mesh\" }"),
         "type \"mesh\" is unknown"},
        {"a timeline of no bone", edited("\"bones\": { \"upper\": { \"rotate\"", "\"bones\": { \"neck\": { \"rotate\""),
         "animation \"turn\", bone \"neck\": no such bone"},
        {"a timeline of no slot", edited("\"slots\": { \"tip\"", "\"slots\": { \"toe\""),
         "animation \"flash\", slot \"toe\""},
        {"a timeline of no kind", edited("\"rotate\": [ { \"time\": 0, \"angle\": 0 }", "\"spin\": [ { \"time\": 0 }"),
         "no such bone timeline"},
        {"a negative time", edited("{ \"time\": 1, \"angle\": 90 }", "{ \"time\": -0.5, \"angle\": 90 }"),
         "\"time\" is negative"},
        {"keys going back", edited("{ \"time\": 1, \"y\": 20 }", "{ \"time\": 0.25, \"y\": 20 }"),
         "lift\", bone \"lower\", translate, key 2: keys are out of time order"},
        {"a key without time", edited("{ \"time\": 0.5, \"name\": \"dot2\" }", "{ \"name\": \"dot2\" }"),
         "attachment, key 0: no \"time\""},
        {"an attachment key of no attachment", edited("\"name\": \"dot2\"", "\"name\": \"dot3\""),
         "attachment \"dot3\" is in no skin"},
        {"an event key of no event", edited("\"name\": \"hit\", \"int\": 1", "\"name\": \"miss\""),
         "event \"miss\" is unknown"},
        {"a bad colour", edited("\"ff000080\"", "\"red\""), "\"color\" is not an rrggbbaa colour"},
        {"a number as text", edited("\"x\": 10, \"y\": 20", "\"x\": \"10\", \"y\": 20"), "bone 0: \"x\" is no number"},
        {"a flag as number", edited("\"length\": 5", "\"length\": 5, \"inheritScale\": 1"),
         "\"inheritScale\" is no boolean"},
        {"an unknown curve", edited("\"curve\": \"stepped\"", "\"curve\": \"bezier\""), "curve \"bezier\""},
        {"a huge number", edited("\"width\": 30", "\"width\": 1e300"), "\"width\" is out of range"},
        {"nested beyond reason", std::string(200000, '['), "malformed JSON"},
    };
    for (const Case& c : cases) {
        std::string error;
        DataRef data = readSkeleton(c.json, &error);
        EXPECT_EQ(data, nullptr) << c.name;
        // A failed search prints the whole message, so a wording change is easy to see.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }
    // The unedited file reads.
    EXPECT_NE(readSkeleton(kKitSkeleton), nullptr);
}

// Atlas files that cannot be placed give a null atlas and a reason. The region cases are too few
// numbers, a zero width, a negative x, and a name used on two pages.
TEST(SkeletonJson, AtlasRefusesPagesAndRegionsItCannotPlace)
{
    struct Case {
        const char* name;
        const char* json;
        const char* reason;
    };
    const Case cases[] = {
        {"no pages", "{}", "no \"pages\""},
        {"a page without image", R"({"pages": [ {"regions": {}} ]})", "page 0: no \"image\""},
        {"a region of three numbers", R"({"pages": [ {"image": "a.png", "regions": {"a": [0, 0, 4]}} ]})",
         "region \"a\" is not"},
        {"a region of no size", R"({"pages": [ {"image": "a.png", "regions": {"a": [0, 0, 0, 4]}} ]})",
         "region \"a\" is not"},
        {"a region left of the page", R"({"pages": [ {"image": "a.png", "regions": {"a": [-1, 0, 4, 4]}} ]})",
         "region \"a\" is not"},
        {"a region twice", R"({"pages": [ {"image": "a.png", "regions": {"a": [0, 0, 4, 4]}},
                                          {"image": "b.png", "regions": {"a": [0, 0, 4, 4]}} ]})",
         "region \"a\" appears twice"},
    };
    for (const Case& c : cases) {
        std::string error;
        AtlasRef atlas(spAtlas::createFromJson(c.json, std::strlen(c.json), "", &error));
        EXPECT_EQ(atlas, nullptr) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }
    AtlasRef atlas = kitAtlas();
    ASSERT_NE(atlas, nullptr);
    // The kit atlas holds box, box2 and dot, and region lookup is case-sensitive.
    EXPECT_EQ(atlas->getRegionCount(), 3u);
    const spAtlasRegion* dot = atlas->findRegion("dot");
    ASSERT_NE(dot, nullptr);
    EXPECT_EQ(dot->x, 10);
    EXPECT_EQ(dot->width, 4);
    EXPECT_EQ(atlas->findRegion("Dot"), nullptr);
}

// createFromFile prefixes page images with the atlas file's own folder. Region attachments then
// carry that full path.
TEST(SkeletonJson, FilesAreFoundThroughTheFileUtilitiesAndPagesBesideTheAtlas)
{
    TempDir dir;
    ASSERT_TRUE(dir.write("skel/kit.atlas", kKitAtlas));
    ASSERT_TRUE(dir.write("skel/kit.json", kKitSkeleton));
    ASSERT_TRUE(dir.write("skel/empty.json", ""));
    AtlasRef atlas(spAtlas::createFromFile(dir.file("skel/kit.atlas")));
    ASSERT_NE(atlas, nullptr);
    // The "p.png" page resolves to the folder holding kit.atlas.
    EXPECT_EQ(atlas->getPages().at(0).image, dir.file("skel/p.png"));
    EXPECT_EQ(spAtlas::createFromFile(dir.file("skel/none.atlas")), nullptr);

    spSkeletonJson reader(atlas.get());
    DataRef data(reader.readSkeletonDataFile(dir.file("skel/kit.json")));
    ASSERT_NE(data, nullptr) << reader.error;
    EXPECT_EQ(reader.error, "");
    EXPECT_EQ(static_cast<const spRegionAttachment*>(data->getDefaultSkin()->getAttachment(1, "dot"))->image,
              dir.file("skel/p.png"));

    // A missing file and an empty file both give null with a non-empty error.
    for (const char* bad : {"skel/none.json", "skel/empty.json"}) {
        EXPECT_EQ(reader.readSkeletonDataFile(dir.file(bad)), nullptr) << bad;
        EXPECT_NE(reader.error, "") << bad;
    }
    // Region attachments need an atlas.
    spSkeletonJson withoutAtlas(nullptr);
    // With no atlas, every region attachment fails to resolve, so the kit file cannot be read.
    EXPECT_EQ(withoutAtlas.readSkeletonDataFile(dir.file("skel/kit.json")), nullptr);
    EXPECT_NE(withoutAtlas.error.find("is not in the atlas"), std::string::npos);
}

// Data is reference-counted through retain and release. Only the last release disposes it together
// with its bones, animations, events and attachments, each of which is reported through the
// dispose listener.
TEST(SkeletonJson, DataLivesUntilItsLastHolderLetsGoAndSaysWhatGoes)
{
    // Static, so that the capture-free listener lambda can reach it.
    static std::set<const void*> s_disposed;
    s_disposed.clear();
    spSetDisposeListener([](const void* object) { s_disposed.insert(object); });
    DataRef data = readSkeleton(kKitSkeleton);
    ASSERT_NE(data, nullptr);
    s_disposed.clear(); // the atlas it was read with
    spSkeletonData* raw = data.get();
    const void* bone = raw->bones[1].get();
    const void* animation = raw->findAnimation("turn");
    const void* event = raw->findEvent("hit");
    const void* attachment = raw->getDefaultSkin()->getAttachment(1, "dot");
    // Raises the count to 2 so that resetting data drops it back to 1 without disposing anything.
    raw->retain(); // another holder
    data.reset();  // the creator lets go
    EXPECT_TRUE(s_disposed.empty());
    EXPECT_EQ(raw->getReferenceCount(), 1);
    // The count falls from 1 to 0 here, disposing raw and the objects it holds.
    raw->release();
    // Each pointer was taken before disposal and is only compared, never dereferenced.
    for (const void* object : {static_cast<const void*>(raw), bone, animation, event, attachment}) {
        EXPECT_EQ(s_disposed.count(object), 1u);
    }
    spSetDisposeListener(nullptr);
}

} // namespace
} // namespace e2d::test
