// LoadingBar: the bar cut to its percent from the left and from the right,
// plain and nine-sliced, read back; percent clamping; percent set before
// the image; cap insets; an image that cannot be loaded; cloning.

#include "engine/scene/Sprite.h"
#include "engine/widgets/LoadingBar.h"
#include "engine/widgets/Scale9Sprite.h"
#include "tests/engine/platform/LogCapture.h"
#include "tests/engine/widgets/WidgetStage.h"

#include <cmath>

namespace e2d::test {
namespace {

using ui::LoadingBar;
using ui::Scale9Sprite;
using Direction = LoadingBar::Direction;

// Fixture on WidgetStage whose SetUp also draws the bands image that every case stretches across
// its bars.
class LoadingBarTest : public WidgetStage {
protected:
    void SetUp() override
    {
        WidgetStage::SetUp();
        // A fatal failure in the base stage leaves no scene to draw into, so the image is not
        // made.
        if (HasFatalFailure()) {
            return;
        }
        // 40 x 10 in four 10-pixel bands: red, green, blue, white.
        bands = png("bands.png", 40, 10, [](int x, int) {
            // x runs 0 to 39, so x / 10 picks one of the four bands; for example, x = 25 gives
            // index 2, blue.
            const Rgba colours[] = {kRed, kGreen, kBlue, kWhite};
            return colours[x / 10];
        });
    }

    // A 100 x 20 bar over world (10, 50) … (110, 70).
    LoadingBar* bar(const std::string& image)
    {
        // Built in this order: image, then fixed size, then position, then added to the scene, so
        // the bar draws on the next frame.
        LoadingBar* loading = LoadingBar::create();
        loading->loadTexture(image);
        // Without this, the bar keeps the image's own 40 x 10 size, as the first test checks, and
        // the 100 x 20 below is not used.
        loading->ignoreContentAdaptWithSize(false);
        loading->setContentSize(Size(100, 20));
        loading->setPosition(Vec2(60, 60));
        scene->addChild(loading);
        return loading;
    }

    // The path that png returned for the bands image, used both to load bars and to compare with a
    // clone's texture file.
    std::string bands;
};

// Checks the defaults of a bar with no image: full, cut from the left, and of zero size.
TEST_F(LoadingBarTest, StartsFullFromTheLeftWithoutAnImage)
{
    LoadingBar* loading = LoadingBar::create();
    EXPECT_EQ(loading->getDescription(), "LoadingBar");
    EXPECT_EQ(loading->getPercent(), 100);
    EXPECT_EQ(loading->getDirection(), Direction::LEFT);
    EXPECT_TRUE(loading->getContentSize().equals(Size::ZERO));
    loading->loadTexture(bands);
    EXPECT_TRUE(loading->getContentSize().equals(Size(40, 10))) << "ignoring its size: the image's";
}

// Each case draws a bar and probes single pixels. For example, at 50 percent from the left, 20
// image pixels span 50 points: red is 10..35 and green is 35..60, so x 62 is clear.
TEST_F(LoadingBarTest, TheBarIsCutToItsPercent)
{
    struct Case {
        const char* name;
        Direction direction;
        bool scale9;
        float percent;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        // The image stretched 2.5 times: 25 percent is its red band, 25 points.
        {"25% from the left",
         Direction::LEFT,
         false,
         25,
         {{"first point", 11, 60, kRed}, {"inside its end", 31, 60, kRed}, {"after it", 37, 60, kClear},
          {"right end", 108, 60, kClear}}},
        {"50% from the left",
         Direction::LEFT,
         false,
         50,
         {{"red band", 20, 60, kRed}, {"green band", 50, 60, kGreen}, {"after it", 62, 60, kClear}}},
        // Mirrored and attached to the right end: the red band rightmost.
        {"25% from the right",
         Direction::RIGHT,
         false,
         25,
         {{"last point", 108, 60, kRed}, {"first point", 87, 60, kRed}, {"before it", 83, 60, kClear},
          {"left end", 12, 60, kClear}}},
        {"50% from the right",
         Direction::RIGHT,
         false,
         50,
         {{"red band", 100, 60, kRed}, {"green band", 70, 60, kGreen}, {"before it", 58, 60, kClear}}},
        // A 25-point nine-slice of the whole image: its left column (red) at
        // the left, its right column (white) at the right.
        {"25% nine-sliced from the left",
         Direction::LEFT,
         true,
         25,
         {{"left column", 12, 60, kRed}, {"right column", 33, 60, kWhite}, {"after it", 38, 60, kClear}}},
        {"0%", Direction::LEFT, false, 0, {{"left end", 11, 60, kClear}, {"middle", 60, 60, kClear}}},
    };
    // TearDown then SetUp gives each case a fresh stage, so an earlier case's bar is not left in
    // the pixels read back.
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        LoadingBar* loading = bar(bands);
        loading->setScale9Enabled(c.scale9);
        if (c.scale9) {
            // Insets 10 wide and 20 across leave a 10-pixel cap on each side. At 25 points, the
            // caps take 20 and the centre takes the other 5.
            loading->setCapInsets(Rect(10, 0, 20, 10));
        }
        loading->setDirection(c.direction);
        loading->setPercent(c.percent);
        // Pixels are drawn only by this frame, after every setting above has been made.
        frame();
        expectPixels(c.probes, c.name);
    }
}

// Checks the bar's Scale9Sprite renderer directly instead of reading back pixels.
TEST_F(LoadingBarTest, MirroringAndAnchorFollowTheDirection)
{
    LoadingBar* loading = bar(bands);
    frame();
    auto* renderer = static_cast<Scale9Sprite*>(loading->getVirtualRenderer());
    EXPECT_TRUE(renderer->getAnchorPoint().equals(Vec2(0, 0.5f)));
    // x 0 is the bar's left edge and y 10 is half its 20-point height. With anchor x 0, the cut
    // bar grows from the left.
    EXPECT_TRUE(renderer->getPosition().equals(Vec2(0, 10)));
    EXPECT_FALSE(renderer->getSprite()->isFlippedX());

    loading->setDirection(Direction::RIGHT);
    EXPECT_TRUE(renderer->getAnchorPoint().equals(Vec2(1, 0.5f)));
    // With anchor x 1 at x 100, the right end of the 100-point bar, the shortened bar stays
    // attached to the right. The flip gives the mirrored order.
    EXPECT_TRUE(renderer->getPosition().equals(Vec2(100, 10)));
    EXPECT_TRUE(renderer->getSprite()->isFlippedX());
    loading->setDirection(Direction::LEFT);
    EXPECT_FALSE(renderer->getSprite()->isFlippedX());
}

TEST_F(LoadingBarTest, PercentIsClamped)
{
    LoadingBar* loading = LoadingBar::create();
    struct Case {
        float set;
        float expected;
    };
    // Each case sets a value and reads it back exactly. Out-of-range values clamp to 0 or 100, NaN
    // reads back as 0, and 42.5 is kept as it is.
    for (const Case& c : {Case{-5, 0}, Case{0, 0}, Case{100.5f, 100}, Case{42.5f, 42.5f}, Case{std::nanf(""), 0},
                          Case{1e30f, 100}}) {
        loading->setPercent(c.set);
        EXPECT_EQ(loading->getPercent(), c.expected) << c.set;
    }
}

TEST_F(LoadingBarTest, APercentSetBeforeTheImageShowsOnceItLoads)
{
    LoadingBar* loading = LoadingBar::create();
    loading->setPercent(50);
    EXPECT_EQ(loading->getPercent(), 50);
    loading->loadTexture(bands);
    auto* renderer = static_cast<Scale9Sprite*>(loading->getVirtualRenderer());
    // 50 percent of the 40-pixel image is 20 pixels. The renderer size below still reports the
    // whole 40-pixel image.
    EXPECT_EQ(renderer->getSprite()->getContentSize().width, 20) << "cut to half of the image";
    EXPECT_EQ(loading->getVirtualRendererSize().width, 40);
}

// The percent is set while the bar is still the image's size, before its content size is set. The
// cut has to be worked out again once the bar is 100 points long.
TEST_F(LoadingBarTest, APercentSetWhileTheBarHasNoLengthShowsOnceItIsSized)
{
    LoadingBar* loading = LoadingBar::create();
    loading->ignoreContentAdaptWithSize(false);
    loading->loadTexture(bands);
    loading->setPercent(25);
    loading->setContentSize(Size(100, 20));
    loading->setPosition(Vec2(60, 60));
    scene->addChild(loading);
    frame();
    // 25 percent of 100 points is 25 points, world x 10..35, all red. So x 20 is red and x 50 is
    // clear.
    expectPixels({{"the first quarter", 20, 60, kRed}, {"beyond it", 50, 60, kClear}});
}

TEST_F(LoadingBarTest, CapInsetsWiderThanTheImageCollapse)
{
    LoadingBar* loading = bar(bands);
    loading->setCapInsets(Rect(5, 2, 50, 5));
    // The x span 5..55 does not fit in the 40-pixel width, so x and width become 0. The y span
    // 2..7 fits in the 10-pixel height and is kept.
    EXPECT_TRUE(loading->getCapInsets().equals(Rect(0, 2, 0, 5)));
}

TEST_F(LoadingBarTest, AnImageThatCannotBeLoadedKeepsTheCurrentOne)
{
    LoadingBar* loading = bar(bands);
    loading->setPercent(50);
    frame();
    // ASSERT stops the case here: without the red baseline, the later checks would prove nothing.
    ASSERT_TRUE(pixelIs(20, 60, kRed));
    // Collects log output while it exists, so the failed load can be seen to report something
    // naming the bar.
    LogCapture log;
    loading->loadTexture(folder.file("missing.png"));
    EXPECT_TRUE(log.contains("LoadingBar"));
    loading->setPercent(70);
    frame();
    EXPECT_TRUE(pixelIs(20, 60, kRed)) << "the old image, cut to the new percent";
    loading->loadTexture(bands);
    frame();
    EXPECT_TRUE(pixelIs(20, 60, kRed)) << "a good image afterwards, at 70 percent";
    // At 70 percent, 28 pixels are stretched over 70 points, 2.5 points each. The blue band,
    // pixels 20..30, lands at world x 60..85, so x 70 is blue.
    EXPECT_TRUE(pixelIs(70, 60, kBlue));
}

TEST_F(LoadingBarTest, AClonedBarIsCutAlike)
{
    LoadingBar* loading = bar(bands);
    loading->setDirection(Direction::RIGHT);
    loading->setPercent(25);
    // dynamic_cast returns null if clone produced some other type, which the ASSERT below catches.
    auto* copy = dynamic_cast<LoadingBar*>(loading->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getTextureFile(), bands);
    EXPECT_EQ(copy->getPercent(), 25);
    EXPECT_EQ(copy->getDirection(), Direction::RIGHT);
    // Moved 40 points up so that it does not overlap the original bar at y 50..70. Its probes are
    // therefore at y 100.
    copy->setPosition(Vec2(60, 100));
    scene->addChild(copy);
    frame();
    // 25 percent from the right covers world x 85..110 with the red band, so x 108 is red and x 83
    // is clear.
    expectPixels({{"last point", 108, 100, kRed}, {"before it", 83, 100, kClear}});
}

} // namespace
} // namespace e2d::test
