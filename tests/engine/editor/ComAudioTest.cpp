// The audio component through the simple audio engine (OpenAL Soft's null
// output): records of both forms preloading effects and playing music at
// once, the records it refuses, and everything stopped when the component
// leaves its node.

#include "engine/audio/CDBufferManager.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/audio/SimpleAudioEngineImpl.h"
#include "engine/core/AutoreleasePool.h"
#include "engine/core/ObjectFactory.h"
#include "engine/editor/ComAudio.h"
#include "engine/editor/ComAudioRecord.h"
#include "engine/editor/CsbTreeLoader.h"
#include "engine/platform/FileUtils.h"
#include "engine/scene/Node.h"
#include "tests/engine/audio/AudioFixture.h"
#include "tests/engine/editor/CsbTreeWriter.h"
#include "tests/engine/platform/LogCapture.h"

#include <string>
#include <vector>

namespace editor::test {
namespace {

class ComAudioTest : public e2d::test::AudioFixture {
protected:
    void SetUp() override
    {
        AudioFixture::SetUp();
        // music and effect are paths to sound files made by the audio fixture; getFile is expected
        // to report them.
        music = sound("music.wav", {e2d::test::wav16(), 1, 44100, 44100});
        effect = sound("effect.wav", {e2d::test::wav16(), 1, 44100, 4410});
        // The fixture's directory goes on the search path, so the bare file names in the records
        // resolve to those files.
        e2d::FileUtils::getInstance()->setSearchPaths({dir.path()});
    }

    static sound::SimpleAudioEngine* audio() { return sound::SimpleAudioEngine::getInstance(); }
    static bool preloaded(const std::string& path)
    {
        // A non-negative buffer index means the buffer manager holds a buffer for that file.
        return sound::SimpleAudioEngineImpl::sharedEngine()->bufferManager()->bufferForFile(path, false) >= 0;
    }

    // A component serialised from a JSON record.
    static ComAudio* fromJson(const char* json, bool* result)
    {
        rapidjson::Document document;
        document.Parse(json);
        EXPECT_FALSE(document.HasParseError()) << json;
        ComAudio* component = ComAudio::create();
        ComponentSerializeData data;
        data.jsonValue = &document;
        *result = component->serialize(&data);
        return component;
    }

    // A component serialised from the binary-tree form of a JSON record.
    static ComAudio* fromBinary(const char* json, bool* result)
    {
        rapidjson::Document document;
        document.Parse(json);
        EXPECT_FALSE(document.HasParseError()) << json;
        CsbTreeWriter writer;
        const std::vector<uint8_t> bytes = writer.write(document);
        CsbTreeLoader loader;
        EXPECT_TRUE(loader.readBinaryBuffer(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        ComAudio* component = ComAudio::create();
        ComponentSerializeData data;
        data.node = loader.getRootNode();
        data.loader = &loader;
        *result = component->serialize(&data);
        return component;
    }

    std::string music;
    std::string effect;
};

TEST_F(ComAudioTest, ACreatedComponentIsNamedAndRegistered)
{
    ComAudio* component = ComAudio::create();
    ASSERT_NE(component, nullptr);
    // Before any record is read, a component is named "E2DComAudio", the name kept by most refused
    // records below.
    EXPECT_EQ(component->getName(), "E2DComAudio");
    EXPECT_TRUE(component->isEnabled());
    component->setEnabled(false);
    EXPECT_FALSE(component->isEnabled());
    // The factory registers the type as "ComAudio", and its creation function makes a ComAudio.
    const e2d::ObjectFactory::TypeEntry* entry = e2d::ObjectFactory::getInstance()->findType("ComAudio");
    ASSERT_NE(entry, nullptr);
    EXPECT_NE(dynamic_cast<ComAudio*>(entry->_fun()), nullptr);
}

TEST_F(ComAudioTest, BackgroundMusicPlaysAsSoonAsItsRecordIsRead)
{
    bool result = false;
    ComAudio* component = fromJson(R"({"classname": "E2DBackgroundAudio", "name": "theme",
                                       "fileData": {"path": "music.wav", "resourceType": 0}, "loop": 1})",
                                   &result);
    EXPECT_TRUE(result);
    EXPECT_EQ(component->getName(), "theme");
    EXPECT_EQ(component->getFile(), music);
    EXPECT_TRUE(component->isLoop());
    // Background music starts while the record is read, before the component is attached to any
    // node.
    EXPECT_EQ(component->getOwner(), nullptr) << "on no node yet";
    EXPECT_TRUE(audio()->isBackgroundMusicPlaying());
}

TEST_F(ComAudioTest, AnEffectIsPreloadedAndNamedAfterItsClassWhenUnnamed)
{
    bool result = false;
    ComAudio* component =
        fromJson(R"({"classname": "E2DComAudio", "fileData": {"path": "effect.wav", "resourceType": 0}, "loop": 1})",
                 &result);
    EXPECT_TRUE(result);
    EXPECT_EQ(component->getName(), "E2DComAudio");
    EXPECT_EQ(component->getFile(), effect);
    // The record asks for a loop, but an effect is stored with loop off; it is preloaded, not
    // played.
    EXPECT_FALSE(component->isLoop()) << "effects never loop";
    EXPECT_TRUE(preloaded(effect));
    EXPECT_FALSE(audio()->isBackgroundMusicPlaying());
}

TEST_F(ComAudioTest, TheBinaryFormPlaysAlikeAndAcceptsAnEmptyPath)
{
    bool result = false;
    ComAudio* component = fromBinary(R"({"__type": "c", "classname": "E2DBackgroundAudio", "name": "theme",
                                         "enabled": true, "fileData": {"path": "music.wav", "plist": "",
                                         "resourceType": 0}, "loop": 0})",
                                     &result);
    EXPECT_TRUE(result);
    EXPECT_EQ(component->getName(), "theme");
    EXPECT_EQ(component->getFile(), music);
    EXPECT_FALSE(component->isLoop());
    EXPECT_TRUE(audio()->isBackgroundMusicPlaying());
    // Music is stopped between records, so each check sees only what the next record started.
    audio()->stopBackgroundMusic(true);

    component = fromBinary(R"({"__type": "c", "classname": "E2DBackgroundAudio", "name": "silent", "enabled": true,
                               "fileData": {"path": "", "plist": "", "resourceType": 0}, "loop": 1})",
                           &result);
    // Here the component takes the name and the empty path, and plays nothing.
    EXPECT_TRUE(result) << "an empty path is no error in this form";
    EXPECT_EQ(component->getName(), "silent");
    EXPECT_EQ(component->getFile(), "");
    EXPECT_FALSE(audio()->isBackgroundMusicPlaying());

    component = fromBinary(R"({"__type": "c", "classname": "E2DComAudio", "name": "fx", "enabled": true,
                               "fileData": {"path": "effect.wav", "plist": "", "resourceType": 0}, "loop": 0})",
                           &result);
    EXPECT_TRUE(result);
    EXPECT_TRUE(preloaded(effect));
}

TEST_F(ComAudioTest, RecordsThatCannotPlayAreRefusedAndPlayNothing)
{
    struct Case {
        const char* record;
        bool binary;
        const char* name; // the component's name afterwards
    };
    // The JSON rows are refused for resource type 1, a missing resource type, a null fileData, no
    // classname, an empty path and an unknown classname. The binary rows are refused for resource
    // type 1, a short fileData and a bare classname. The expected name shows how far reading got
    // before the refusal.
    const Case cases[] = {
        {R"({"classname": "E2DBackgroundAudio", "fileData": {"path": "music.wav", "resourceType": 1}})", false,
         "E2DComAudio"},
        {R"({"classname": "E2DBackgroundAudio", "fileData": {"path": "music.wav"}})", false, "E2DComAudio"},
        {R"({"classname": "E2DBackgroundAudio", "fileData": null})", false, "E2DComAudio"},
        {R"({"fileData": {"path": "music.wav", "resourceType": 0}})", false, "E2DComAudio"},
        {R"({"classname": "E2DBackgroundAudio", "name": "n", "fileData": {"path": "", "resourceType": 0}})", false,
         "n"},
        {R"({"classname": "E2DRadio", "fileData": {"path": "music.wav", "resourceType": 0}})", false, "E2DRadio"},
        {R"({"__type": "c", "classname": "E2DBackgroundAudio", "name": "n", "enabled": true,
             "fileData": {"path": "music.wav", "plist": "", "resourceType": 1}, "loop": 1})",
         true, "E2DComAudio"},
        {R"({"__type": "c", "classname": "E2DBackgroundAudio", "name": "n", "enabled": true,
             "fileData": {"path": "music.wav"}, "loop": 1})",
         true, "E2DComAudio"},
        {R"({"__type": "c", "classname": "E2DBackgroundAudio"})", true, "E2DComAudio"},
    };
    for (const Case& c : cases) {
        e2d::test::LogCapture log;
        bool result = true;
        ComAudio* component = c.binary ? fromBinary(c.record, &result) : fromJson(c.record, &result);
        EXPECT_FALSE(result) << c.record;
        EXPECT_EQ(component->getName(), c.name) << c.record;
        EXPECT_EQ(component->getFile(), "") << c.record;
        EXPECT_FALSE(audio()->isBackgroundMusicPlaying()) << c.record;
        // The music file is never preloaded by any refused record.
        EXPECT_FALSE(preloaded(music)) << c.record;
    }

    ComAudio* component = ComAudio::create();
    // Neither a null pointer nor data with no source is accepted.
    EXPECT_FALSE(component->serialize(nullptr));
    ComponentSerializeData empty;
    EXPECT_FALSE(component->serialize(&empty));
}

TEST_F(ComAudioTest, LeavingItsNodeStopsTheMusicAndEveryEffect)
{
    // Once when the component is removed, once when its node goes away.
    for (const bool destroyNode : {false, true}) {
        e2d::Node* node = e2d::Node::create();
        // Retained so the component-removal pass can still release the node itself afterwards.
        node->retain();
        bool result = false;
        ComAudio* component = fromJson(R"({"classname": "E2DBackgroundAudio", "name": "theme",
                                           "fileData": {"path": "music.wav", "resourceType": 0}, "loop": 1})",
                                       &result);
        ASSERT_TRUE(result);
        ASSERT_TRUE(node->addComponent(component));
        // An effect another part of the game started.
        const unsigned int other = audio()->playEffect(effect.c_str(), true);
        ASSERT_EQ(sourceState(other), AL_PLAYING);
        ASSERT_TRUE(audio()->isBackgroundMusicPlaying());

        if (destroyNode) {
            // Releasing and clearing the pool destroys the node, and the component goes with it.
            node->release();
            e2d::PoolManager::getInstance()->getCurrentPool()->clear();
        } else {
            // The component is found by the name its record gave, "theme".
            EXPECT_TRUE(node->removeComponent("theme"));
            node->release();
        }
        EXPECT_FALSE(audio()->isBackgroundMusicPlaying()) << destroyNode;
        EXPECT_EQ(sourceState(other), AL_STOPPED) << destroyNode;
    }
}

TEST_F(ComAudioTest, DamagedBinaryRecordsAreRefusedOrReadSafely)
{
    rapidjson::Document document;
    document.Parse(R"({"__type": "c", "classname": "E2DComAudio", "name": "fx", "enabled": true,
                       "fileData": {"path": "effect.wav", "plist": "", "resourceType": 0}, "loop": 0})");
    CsbTreeWriter writer;
    e2d::test::LogCapture log;
    for (const bool compress : {false, true}) {
        // The same record is written plain and compressed, and both are damaged below.
        const std::vector<uint8_t> bytes = writer.write(document, compress);
        // Every proper prefix of the bytes must be refused by the loader itself.
        for (size_t length = 0; length < bytes.size(); ++length) {
            CsbTreeLoader loader;
            EXPECT_FALSE(loader.readBinaryBuffer(reinterpret_cast<const char*>(bytes.data()), length)) << length;
        }
        // Each byte is flipped with three masks. Where the loader still accepts the tree,
        // serialize only has to return; its result is ignored.
        for (size_t at = 0; at < bytes.size(); ++at) {
            for (const uint8_t mask : {0x01, 0x80, 0xFF}) {
                std::vector<uint8_t> flipped = bytes;
                flipped[at] ^= mask;
                CsbTreeLoader loader;
                if (!loader.readBinaryBuffer(reinterpret_cast<const char*>(flipped.data()), flipped.size())) {
                    continue;
                }
                ComponentSerializeData data;
                data.node = loader.getRootNode();
                data.loader = &loader;
                (void)ComAudio::create()->serialize(&data);
            }
            // The pool is emptied after each byte position, so components made in the inner loop
            // do not pile up over the whole byte loop.
            e2d::PoolManager::getInstance()->getCurrentPool()->clear();
        }
    }
}

} // namespace
} // namespace editor::test
