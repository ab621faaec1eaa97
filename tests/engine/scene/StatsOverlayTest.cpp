// The statistics overlay: its character map compiled into the program, the
// three labels stacked in the lower left, their texts following the frame
// rate and the renderer's counters, and the labels drawn in the same pass as
// the scene.

#include "tests/engine/scene/DrawFixture.h"

#include "engine/platform/linux/E2DEAGLView.h"
#include "engine/platform/linux/GLViewImpl.h"
#include "engine/render/TextureAtlas.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/StatsOverlay.h"
#include "engine/text/LabelAtlas.h"

namespace e2d::test {
namespace {

class StatsOverlayTest : public DrawFixture {
protected:
    StatsOverlayTest() : DrawFixture(256, 96) {}

    void TearDown() override
    {
        overlay.releaseLabels();
        DrawFixture::TearDown();
    }

    // Lit pixels (alpha above half) in a box.
    static int litPixels(const Pixels& pixels, int x0, int y0, int x1, int y1)
    {
        int lit = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                lit += pixels.at(x, y).a > 128;
            }
        }
        return lit;
    }

    StatsOverlay overlay;
};

TEST_F(StatsOverlayTest, LabelsStartFromTheCompiledCharacterMap)
{
    const PixelFormat defaultFormat = Texture2D::getDefaultAlphaPixelFormat();
    overlay.createLabels(director->getTextureCache(), 1.0f, Vec2::ZERO);
    ASSERT_TRUE(overlay.hasLabels());
    Texture2D* map = director->getTextureCache()->getTextureForKey(StatsOverlay::TEXTURE_KEY);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->getPixelsWide(), 999);
    EXPECT_EQ(map->getPixelsHigh(), 54);
    EXPECT_EQ(map->getPixelFormat(), PixelFormat::RGBA4444);
    EXPECT_EQ(Texture2D::getDefaultAlphaPixelFormat(), defaultFormat) << "the default format is restored";

    EXPECT_EQ(overlay.getFPSLabel()->getString(), "00.0");
    EXPECT_EQ(overlay.getDrawCallsLabel()->getString(), "000");
    EXPECT_EQ(overlay.getDrawnVerticesLabel()->getString(), "00000");
    EXPECT_TRUE(overlay.getFPSLabel()->getPosition().equals(Vec2(0, 0)));
    EXPECT_TRUE(overlay.getDrawCallsLabel()->getPosition().equals(Vec2(0, 22)));
    EXPECT_TRUE(overlay.getDrawnVerticesLabel()->getPosition().equals(Vec2(0, 44)));
    EXPECT_EQ(overlay.getFPSLabel()->getItemsPerRow(), 83);

    // "0" is the third cell of the map: quad 0 spans pixels 24 ... 36.
    const VertexQuad& zero = overlay.getFPSLabel()->getTextureAtlas()->getQuads()[0];
    EXPECT_NEAR(zero.tl.texCoord.u * 999, 24, 1e-3);
    EXPECT_NEAR(zero.tr.texCoord.u * 999, 36, 1e-3);
    EXPECT_NEAR(zero.bl.texCoord.v * 54, 32, 1e-3);

    // Made again (a new design resolution) at a scale factor of 2 and a
    // visible origin: the texts stay, the spacing halves and the labels
    // shrink to stay the same size in pixels.
    overlay.getDrawCallsLabel()->setString("GL calls:     7");
    setContentScaleFactor(2.0f);
    overlay.createLabels(director->getTextureCache(), 2.0f, Vec2(5, 6));
    EXPECT_EQ(overlay.getDrawCallsLabel()->getString(), "GL calls:     7");
    EXPECT_TRUE(overlay.getDrawCallsLabel()->getPosition().equals(Vec2(5, 17)));
    EXPECT_FLOAT_EQ(overlay.getFPSLabel()->getScale(), 0.5f);
}

TEST_F(StatsOverlayTest, TextsFollowTheFrameRateAndTheCounters)
{
    overlay.createLabels(director->getTextureCache(), 1.0f, Vec2::ZERO);
    // Off: only the time accumulates.
    overlay.show(0.05f, false, 0.01f, renderer.get());
    EXPECT_EQ(overlay.getFPSLabel()->getString(), "00.0");

    renderer->setDrawnBatches(3);
    renderer->setDrawnVertices(1234);
    overlay.show(1.0f / 60, true, 0.004f, renderer.get());
    EXPECT_EQ(overlay.getFPSLabel()->getString(), "00.0") << "0.067 s accumulated: not yet";
    EXPECT_EQ(overlay.getDrawCallsLabel()->getString(), "GL calls:     3");
    EXPECT_EQ(overlay.getDrawnVerticesLabel()->getString(), "GL verts:  1234");
    renderer->render(); // the labels were queued

    for (int frame = 0; frame < 3; ++frame) {
        overlay.show(1.0f / 60, true, 0.004f, renderer.get());
        renderer->render();
    }
    EXPECT_NE(overlay.getFPSLabel()->getString(), "00.0") << "more than 0.1 s accumulated";
    EXPECT_NE(overlay.getFPSLabel()->getString().find(" / 0.004"), std::string::npos);

    // A steady 1/60 s converges on 60 frames a second.
    for (int frame = 0; frame < 200; ++frame) {
        overlay.show(1.0f / 60, true, 0.004f, renderer.get());
        renderer->render();
    }
    EXPECT_NEAR(overlay.getFrameRate(), 60.0f, 0.5f);

    // Seconds per frame are smoothed from zero.
    EXPECT_FLOAT_EQ(overlay.calculateMPF(0.01f), 0.001f);
    EXPECT_FLOAT_EQ(overlay.calculateMPF(0.01f), 0.0019f);
}

TEST_F(StatsOverlayTest, LabelsDrawAfterTheSceneInTheLowerLeft)
{
    overlay.createLabels(director->getTextureCache(), 1.0f, Vec2::ZERO);
    Node* scene = Node::create();
    Sprite* backdrop = Sprite::create();
    backdrop->setTextureRect(Rect(0, 0, 256, 96));
    backdrop->setColor(Color3B(0, 0, 120));
    backdrop->setAnchorPoint(Vec2::ZERO);
    scene->addChild(backdrop);

    clear();
    renderer->setDrawnBatches(0);
    renderer->setDrawnVertices(0);
    // As the director's frame: the scene renders (through its cameras),
    // then the overlay reads the counters and is drawn by the last render.
    scene->visit(renderer.get(), Mat4::IDENTITY, 0);
    renderer->render();
    overlay.show(1.0f / 60, true, 0.004f, renderer.get());
    renderer->render();
    const Pixels pixels = readBack();

    // The three lines show text over the scene: white strokes in each line's
    // cells, the backdrop to the right of them.
    auto white = [&pixels](int x0, int y0, int x1, int y1) {
        int count = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const Rgba c = pixels.at(x, y);
                count += c.r > 200 && c.g > 200 && c.b > 200;
            }
        }
        return count;
    };
    EXPECT_GT(white(0, 0, 48, 22), 20) << "frame rate";
    EXPECT_GT(white(0, 22, 180, 44), 40) << "GL calls";
    EXPECT_GT(white(0, 44, 180, 66), 40) << "GL verts";
    EXPECT_EQ(white(200, 0, 256, 96), 0);
    EXPECT_TRUE(pixelNear(pixels, 240, 80, Rgba{0, 0, 120, 255}));
    EXPECT_EQ(litPixels(pixels, 0, 0, 256, 96), 256 * 96) << "the backdrop is opaque everywhere";
    EXPECT_EQ(overlay.getDrawCallsLabel()->getString(), "GL calls:     1");
}

// The overlay in the director's own frame, on a headless GL view.
class DirectorStatsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Director::setClock([this](Director::TimeStamp* now) {
            now->seconds = static_cast<int64_t>(clockSeconds);
            now->microseconds = static_cast<int64_t>((clockSeconds - static_cast<double>(now->seconds)) * 1e6);
            return true;
        });
        director = Director::getInstance();
        view = GLViewImpl::createHeadless("stats", Rect(0, 0, 320, 200));
        ASSERT_NE(view, nullptr);
        director->setOpenGLView(view);
    }
    void TearDown() override
    {
        PoolManager::getInstance()->getCurrentPool()->clear();
        Director::destroyInstance();
        PoolManager::getInstance()->getCurrentPool()->clear();
        Director::setClock(nullptr);
    }
    void tick()
    {
        clockSeconds += 1.0 / 60;
        director->mainLoop();
    }
    // Near-white pixels in a box of the last frame (GL coordinates).
    int whitePixels(int x0, int y0, int x1, int y1) const
    {
        const std::vector<uint8_t> rgba = view->getPlatformView()->readPixels();
        const int width = 320, height = 200;
        int count = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const uint8_t* p = &rgba[static_cast<size_t>(((height - 1 - y) * width + x) * 4)];
                count += p[0] > 200 && p[1] > 200 && p[2] > 200;
            }
        }
        return count;
    }

    double clockSeconds = 500.0;
    Director* director = nullptr;
    GLViewImpl* view = nullptr;
};

TEST_F(DirectorStatsTest, TheFrameDrawsTheOverlayWhileStatisticsAreOn)
{
    const StatsOverlay& overlay = director->getStatsOverlay();
    ASSERT_TRUE(overlay.hasLabels()) << "made with the GL view";

    // A scene of one dark sprite: one draw call of 6 indices.
    Scene* scene = Scene::create();
    Sprite* sprite = Sprite::create();
    sprite->setTextureRect(Rect(0, 0, 320, 200));
    sprite->setAnchorPoint(Vec2::ZERO);
    sprite->setColor(Color3B(30, 30, 60));
    scene->addChild(sprite);
    director->runWithScene(scene);

    tick();
    tick();
    EXPECT_EQ(whitePixels(0, 0, 200, 66), 0) << "statistics off: no overlay";

    director->setDisplayStats(true);
    for (int i = 0; i < 10; ++i) {
        tick();
    }
    EXPECT_EQ(overlay.getDrawCallsLabel()->getString(), "GL calls:     1");
    EXPECT_EQ(overlay.getDrawnVerticesLabel()->getString(), "GL verts:     6");
    EXPECT_NE(overlay.getFPSLabel()->getString(), "00.0");
    EXPECT_GT(whitePixels(0, 0, 200, 66), 150);
    EXPECT_EQ(whitePixels(220, 0, 320, 200), 0);
    EXPECT_LT(director->getSecondsPerFrame(), 1.0f) << "measured from the frames";

    // A new design resolution makes the labels again with their texts.
    view->setDesignResolutionSize(320, 200, ResolutionPolicy::SHOW_ALL);
    EXPECT_EQ(overlay.getDrawCallsLabel()->getString(), "GL calls:     1");
}

} // namespace
} // namespace e2d::test
