// TextureCache: one texture for every spelling of a file's path, keys and
// lookups, synchronous loads and their failures, and the loader thread: one
// decode for several requests of a file, one delivery per frame, failing
// files answered with null, unbound callbacks, and a prompt shutdown.

#include "tests/engine/render/RenderTestSupport.h"
#include "tests/engine/render/TextureTestSupport.h"
#include "tests/support/PngWriter.h"
#include "tests/support/TempDir.h"

#include "engine/core/Scheduler.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/TextureCache.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace e2d::test {
namespace {

using namespace std::chrono_literals;

// Sees the loader's result queue.
class ProbeCache : public TextureCache {
public:
    size_t waitingResults()
    {
        std::lock_guard<std::mutex> lock(_imageInfoMutex);
        return _imageInfoQueue.size();
    }
};

class TextureCacheTest : public RenderTest {
protected:
    TextureCacheTest() : RenderTest(16) {}

    void SetUp() override
    {
        RenderTest::SetUp();
        const unsigned char rgba[2 * 2 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 255};
        ASSERT_TRUE(writePng(dir.file("a.png"), rgba, 2, 2));
        ASSERT_TRUE(writePng(dir.file("b.png"), rgba, 2, 2));
        ASSERT_TRUE(dir.write("broken.png", "\x89PNG\r\n\x1a\n not really"));
        FileUtils::getInstance()->setSearchPaths({dir.path()});

        cache = new ProbeCache();
        cache->setScheduler(&scheduler);
    }

    void TearDown() override
    {
        cache->waitForQuit();
        cache->release();
        FileUtils::dataHook = nullptr;
        FileUtils::destroyInstance();
        RenderTest::TearDown();
    }

    // Runs frames until `done` holds (or a generous time passed); answers the frames run.
    template <class Done>
    int runFramesUntil(Done done)
    {
        int frames = 0;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            scheduler.update(1.0f / 60);
            ++frames;
            PoolManager::getInstance()->getCurrentPool()->clear();
            std::this_thread::sleep_for(1ms);
        }
        return frames;
    }

    // Waits for the loader to have `count` results waiting.
    bool waitForResults(size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (cache->waitingResults() < count) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    TempDir dir;
    Scheduler scheduler;
    ProbeCache* cache = nullptr;
    LogCapture log;
};

TEST_F(TextureCacheTest, AFileIsOneTextureHoweverItsPathIsSpelled)
{
    ASSERT_TRUE(dir.write("sub/other.png", "not read"));
    ASSERT_EQ(symlink(dir.file("a.png").c_str(), dir.file("link.png").c_str()), 0);
    Texture2D* texture = cache->addImage("a.png");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getReferenceCount(), 1u); // the cache's own reference

    // Every spelling finds the entry the first one keys, for loads, lookups
    // and asynchronous requests alike.
    const std::string spellings[] = {
        "a.png", "./a.png", ".//a.png", "sub/../a.png", "sub//..//./a.png", dir.file("a.png"),
        dir.path() + "./a.png", dir.path() + "/sub/../a.png", "link.png",
    };
    for (const std::string& spelling : spellings) {
        EXPECT_EQ(cache->addImage(spelling), texture) << spelling;
        EXPECT_EQ(cache->getTextureForKey(spelling), texture) << spelling;
        Texture2D* answered = nullptr;
        cache->addImageAsync(spelling, [&answered](Texture2D* t) { answered = t; });
        EXPECT_EQ(answered, texture) << spelling;
    }
    EXPECT_EQ(cache->getTextureCount(), 1u);
    EXPECT_EQ(cache->getTextures().count("a.png"), 1u);
    EXPECT_EQ(texture->getReferenceCount(), 1u);

    // Another file with the same pixels is another texture.
    Texture2D* other = cache->addImage("b.png");
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, texture);
    EXPECT_EQ(cache->getTextureForKey("./b.png"), other);
    EXPECT_EQ(cache->getDescription(), "<TextureCache | Number of textures = 2>");

    // Removal by any spelling removes the file's entry; the next request
    // loads the file again, keyed by its own spelling.
    cache->removeTextureForKey("sub/../a.png");
    EXPECT_EQ(cache->getTextureForKey("a.png"), nullptr);
    EXPECT_EQ(cache->getTextureCount(), 1u);
    Texture2D* again = cache->addImage("./a.png");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(cache->getTextureForKey(dir.file("a.png")), again);
    EXPECT_EQ(cache->getTextures().count("./a.png"), 1u);

    const std::string info = cache->getCachedTextureInfo();
    EXPECT_NE(info.find("\"./a.png\" rc=1 id="), std::string::npos) << info;
    EXPECT_NE(info.find(" 2 x 2 @ 32 bpp => 0 KB\n"), std::string::npos) << info;
    EXPECT_NE(info.find("TextureCache dumpDebugInfo: 2 textures, for 0 KB (0.00 MB)\n"), std::string::npos) << info;

    cache->removeAllTextures();
    EXPECT_EQ(cache->getTextureCount(), 0u);
    EXPECT_EQ(cache->getTextureForKey("link.png"), nullptr);
}

TEST_F(TextureCacheTest, RemovingUnusedTexturesKeepsThoseHeldElsewhere)
{
    Texture2D* held = cache->addImage("a.png");
    ASSERT_NE(cache->addImage("b.png"), nullptr);
    ASSERT_NE(held, nullptr);
    held->retain(); // a sprite, say
    cache->removeUnusedTextures();
    EXPECT_EQ(cache->getTextureCount(), 1u);
    ASSERT_EQ(cache->getTextures().count("a.png"), 1u);
    EXPECT_EQ(cache->getTextures().at("a.png"), held);
    EXPECT_EQ(held->getReferenceCount(), 2u);
    held->release();
    cache->removeUnusedTextures();
    EXPECT_TRUE(cache->getTextures().empty());
}

TEST_F(TextureCacheTest, SynchronousFailuresAnswerNullAndStoreNothing)
{
    EXPECT_EQ(cache->addImage("missing.png"), nullptr);
    EXPECT_EQ(cache->addImage("broken.png"), nullptr);

    // An image whose upload fails: the texture is released, not stored.
    unsigned char texel[4] = {1, 2, 3, 4};
    TestImage failing(1, 1, PixelFormat::RGBA8888, std::vector<MipmapInfo>(Image::kMaxMipmaps, {texel, 4}));
    EXPECT_EQ(cache->addImage(&failing, "failing"), nullptr);
    EXPECT_EQ(cache->addImage(nullptr, "none"), nullptr);
    EXPECT_EQ(cache->getTextureCount(), 0u);

    // An image that uploads is stored, retained and autoreleased.
    TestImage good(1, 1, PixelFormat::RGBA8888, {{texel, 4}});
    Texture2D* texture = cache->addImage(&good, "good");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getReferenceCount(), 2u);
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(texture->getReferenceCount(), 1u);
    EXPECT_EQ(cache->addImage(&failing, "good"), texture); // an existing key answers at once
}

TEST_F(TextureCacheTest, ThreeRequestsForOneFileDecodeOnceAndAnswerOnSuccessiveFrames)
{
    std::atomic<int> decodes{0};
    const std::string fullpath = dir.file("a.png");
    FileUtils::dataHook = [&decodes](unsigned char* data, ssize_t, ssize_t*, const std::string&, size_t) {
        ++decodes;
        return data;
    };

    int frame = 0;
    std::vector<std::pair<int, Texture2D*>> answers;
    for (int i = 0; i < 3; ++i) {
        cache->addImageAsync("a.png", [&](Texture2D* texture) { answers.emplace_back(frame, texture); });
    }
    EXPECT_TRUE(scheduler.isScheduled(E2D_SCHEDULE_SELECTOR(TextureCache::addImageAsyncCallBack), cache));
    ASSERT_TRUE(waitForResults(3));
    while (answers.size() < 3 && frame < 10) {
        ++frame;
        scheduler.update(1.0f / 60);
    }
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(decodes.load(), 1);
    ASSERT_NE(answers[0].second, nullptr);
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(answers[i].second, answers[0].second);
        EXPECT_EQ(answers[i].first, answers[i - 1].first + 1) << "one delivery per frame";
    }
    // Stored under the full path; delivery stops when everything is answered.
    EXPECT_EQ(cache->getTextureForKey(fullpath), answers[0].second);
    EXPECT_EQ(cache->getTextureForKey("a.png"), answers[0].second);
    EXPECT_FALSE(scheduler.isScheduled(E2D_SCHEDULE_SELECTOR(TextureCache::addImageAsyncCallBack), cache));

    // A cached file is answered at once, inside the call.
    Texture2D* immediate = nullptr;
    cache->addImageAsync("a.png", [&](Texture2D* texture) { immediate = texture; });
    EXPECT_EQ(immediate, answers[0].second);
    EXPECT_EQ(decodes.load(), 1);
}

TEST_F(TextureCacheTest, ALaterRequestWhoseTextureWasRemovedMeanwhileStillGetsOne)
{
    std::vector<Texture2D*> answers;
    for (int i = 0; i < 2; ++i) {
        cache->addImageAsync("a.png", [&](Texture2D* texture) {
            answers.push_back(texture);
            // The game drops the texture as soon as it has it.
            cache->removeTextureForKey("a.png");
        });
    }
    runFramesUntil([&] { return answers.size() == 2; });
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_NE(answers[0], nullptr);
    EXPECT_NE(answers[1], nullptr);
}

TEST_F(TextureCacheTest, AFileThatFailsIsAnsweredWithNullAndDeliveryStops)
{
    std::vector<std::string> answered;
    for (const char* name : {"broken.png", "missing.png", "b.png", "broken.png"}) {
        cache->addImageAsync(name, [&answered, name](Texture2D* texture) {
            answered.push_back(std::string(name) + (texture ? " texture" : " null"));
        });
    }
    runFramesUntil([&] { return answered.size() == 4; });
    EXPECT_EQ(answered,
              (std::vector<std::string>{"broken.png null", "missing.png null", "b.png texture", "broken.png null"}));
    EXPECT_FALSE(scheduler.isScheduled(E2D_SCHEDULE_SELECTOR(TextureCache::addImageAsyncCallBack), cache));
    EXPECT_EQ(cache->getTextureCount(), 1u);

    // The cache stays usable: a later request is delivered again.
    Texture2D* later = nullptr;
    cache->addImageAsync("a.png", [&](Texture2D* texture) { later = texture; });
    runFramesUntil([&] { return later != nullptr; });
    EXPECT_NE(later, nullptr);
}

TEST_F(TextureCacheTest, UnboundCallbacksAreSkippedButTheirTexturesCached)
{
    int calls = 0;
    cache->addImageAsync("a.png", [&](Texture2D*) { ++calls; });
    cache->addImageAsync("b.png", [&](Texture2D*) { ++calls; });
    ASSERT_TRUE(waitForResults(2));
    cache->unbindImageAsync("a.png");
    runFramesUntil([&] { return calls == 1 && cache->getTextureCount() == 2; });
    EXPECT_EQ(calls, 1);
    EXPECT_NE(cache->getTextureForKey(dir.file("a.png")), nullptr);

    cache->removeAllTextures();
    cache->addImageAsync("a.png", [&](Texture2D*) { ++calls; });
    cache->addImageAsync("b.png", [&](Texture2D*) { ++calls; });
    ASSERT_TRUE(waitForResults(2));
    cache->unbindAllImageAsync();
    runFramesUntil([&] { return cache->getTextureCount() == 2; });
    EXPECT_EQ(calls, 1);
}

TEST_F(TextureCacheTest, ShutdownIsPromptAndDropsRequestsNotStarted)
{
    // The first read is held until shutdown has begun; ten more requests wait behind it.
    std::atomic<bool> reading{false};
    std::atomic<bool> release{false};
    std::atomic<int> readCount{0};
    FileUtils::dataHook = [&](unsigned char* data, ssize_t, ssize_t*, const std::string&, size_t) {
        if (readCount++ == 0) {
            reading = true;
            while (!release) {
                std::this_thread::sleep_for(1ms);
            }
        }
        return data;
    };
    int calls = 0;
    for (int i = 0; i < 11; ++i) {
        cache->addImageAsync(i == 0 ? "a.png" : "b.png", [&](Texture2D*) { ++calls; });
    }
    while (!reading) {
        std::this_thread::sleep_for(1ms);
    }
    std::thread releaser([&] {
        std::this_thread::sleep_for(100ms);
        release = true;
    });
    cache->waitForQuit();
    releaser.join();
    EXPECT_EQ(readCount.load(), 1) << "the loader ended without decoding the waiting requests";

    // The image being decoded is still delivered; the dropped requests are not counted any more.
    runFramesUntil([&] { return calls == 1; });
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(scheduler.isScheduled(E2D_SCHEDULE_SELECTOR(TextureCache::addImageAsyncCallBack), cache));

    // A later request starts a new loader; stopping an idle loader returns at once.
    cache->addImageAsync("b.png", [&](Texture2D*) { ++calls; });
    runFramesUntil([&] { return calls == 2; });
    EXPECT_EQ(calls, 2);
    cache->waitForQuit();
    cache->waitForQuit();
}

TEST_F(TextureCacheTest, WithoutASchedulerRequestsAreAnsweredWithNull)
{
    cache->setScheduler(nullptr);
    bool called = false;
    Texture2D* answer = reinterpret_cast<Texture2D*>(1);
    cache->addImageAsync("a.png", [&](Texture2D* texture) {
        called = true;
        answer = texture;
    });
    EXPECT_TRUE(called);
    EXPECT_EQ(answer, nullptr);
    EXPECT_TRUE(log.contains("no scheduler"));
}

} // namespace
} // namespace e2d::test
