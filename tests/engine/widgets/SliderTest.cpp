// Slider: the percent following a touch that holds the ball, clamping,
// the ball's looks, the progress bar cut to the percent (read back), the
// fitting rules, a touch before the bar has a length, and cloning.

#include "engine/scene/Sprite.h"
#include "engine/widgets/Scale9Sprite.h"
#include "engine/widgets/Slider.h"
#include "tests/engine/widgets/WidgetStage.h"

#include <vector>

namespace e2d::test {
namespace {

using ui::Scale9Sprite;
using ui::Slider;
using ui::Widget;

constexpr Rgba kGrey{128, 128, 128, 255};
constexpr Rgba kYellow{255, 255, 0, 255};

// The renderers by their order among the protected children.
enum { BAR, PROGRESS, BALL };

class SliderTest : public WidgetStage {
protected:
    void SetUp() override
    {
        WidgetStage::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        bar = solidPng("bar.png", 100, 10, kGrey);
        // 50 x 10: yellow on the left half, green on the right.
        progress = png("progress.png", 50, 10, [](int x, int) { return x < 25 ? kYellow : kGreen; });
        ball = solidPng("ball.png", 10, 10, kRed);
        ballPressed = solidPng("ball-pressed.png", 10, 10, kBlue);
    }

    // A slider over world (14, 59) … (114, 69), its own size, heard by `codes`.
    Slider* slider(bool withProgress = true)
    {
        Slider* s = Slider::create();
        s->loadBarTexture(bar);
        if (withProgress) {
            s->loadProgressBarTexture(progress);
        }
        s->loadSlidBallTextureNormal(ball);
        s->setPosition(Vec2(64, 64));
        s->addEditorEventListener([this](Ref* sender, int code) {
            codes.push_back(code);
            percents.push_back(static_cast<Slider*>(sender)->getPercent());
        });
        scene->addChild(s);
        frame();
        return s;
    }

    static Node* renderer(Slider* s, int which) { return s->getProtectedChildren().at(which); }
    static Sprite* normalBall(Slider* s) { return static_cast<Sprite*>(renderer(s, BALL)->getChildren().at(0)); }

    std::string bar, progress, ball, ballPressed;
    std::vector<int> codes;
    std::vector<int> percents;
};

TEST_F(SliderTest, PercentIsClampedAndSilent)
{
    Slider* s = slider();
    EXPECT_EQ(s->getDescription(), "Slider");
    EXPECT_EQ(s->getPercent(), 0);
    struct Case {
        int set;
        int expected;
        float ballX;
    };
    for (const Case& c : {Case{150, 100, 100}, Case{-3, 0, 0}, Case{37, 37, 37}}) {
        s->setPercent(c.set);
        EXPECT_EQ(s->getPercent(), c.expected) << c.set;
        EXPECT_TRUE(renderer(s, BALL)->getPosition().equals(Vec2(c.ballX, 5))) << c.set;
    }
    EXPECT_TRUE(codes.empty());
}

TEST_F(SliderTest, TheBallFollowsATouchThatHoldsIt)
{
    Slider* s = slider();
    s->setPercent(50); // the ball over world 59 … 69
    touchBegin(Vec2(63.9f, 64)); // node x 49.9
    EXPECT_EQ(s->getPercent(), 49);
    EXPECT_EQ(codes, (std::vector<int>{0}));
    touchMove(Vec2(94, 64));
    touchMove(Vec2(94, 30)); // off the bar: only x counts
    touchMove(Vec2(200, 64));
    touchMove(Vec2(-50, 64));
    touchEnd(Vec2(-50, 64));
    EXPECT_EQ(codes, (std::vector<int>(5, 0))) << "every step reports, changed or not";
    EXPECT_EQ(percents, (std::vector<int>{49, 80, 80, 100, 0}));

    // The track is not the ball.
    codes.clear();
    touchBegin(Vec2(90, 64));
    touchEnd(Vec2(90, 64));
    EXPECT_TRUE(codes.empty());
    EXPECT_EQ(s->getPercent(), 0);
}

TEST_F(SliderTest, ATouchBeforeTheBarHasALengthLeavesThePercent)
{
    // No bar image: the slider has no size and the bar no length.
    Slider* s = Slider::create();
    s->loadSlidBallTextureNormal(ball);
    s->setPosition(Vec2(64, 64));
    s->addEditorEventListener([this](Ref*, int code) { codes.push_back(code); });
    s->setPercent(40);
    scene->addChild(s);
    frame();
    touchBegin(Vec2(64, 64));
    touchMove(Vec2(80, 64));
    touchEnd(Vec2(80, 64));
    EXPECT_EQ(s->getPercent(), 40);
    EXPECT_EQ(codes, (std::vector<int>{0, 0}));
}

TEST_F(SliderTest, BallLooks)
{
    Slider* s = slider();
    touchBegin(Vec2(14, 64));
    EXPECT_FLOAT_EQ(normalBall(s)->getScaleX(), 1.1f) << "no pressed image: zoomed";
    touchEnd(Vec2(14, 64));
    EXPECT_FLOAT_EQ(normalBall(s)->getScaleX(), 1);

    s->loadSlidBallTexturePressed(ballPressed);
    touchBegin(Vec2(14, 64));
    EXPECT_FALSE(normalBall(s)->isVisible());
    frame();
    EXPECT_TRUE(pixelIs(14, 64, kBlue)) << "the pressed ball";
    touchEnd(Vec2(14, 64));
    EXPECT_TRUE(normalBall(s)->isVisible());

    s->setBright(false);
    EXPECT_EQ(normalBall(s)->getGLProgramState(), Widget::getGrayGLProgramState());
    s->loadSlidBallTextureDisabled(ballPressed);
    s->setBright(false);
    EXPECT_FALSE(normalBall(s)->isVisible());
}

TEST_F(SliderTest, TheProgressBarShowsTheLeftOfItsImage)
{
    Slider* s = slider();
    // Ignoring its size the slider is the bar's 100 x 10; the 50-pixel
    // progress image is stretched twice.
    EXPECT_FLOAT_EQ(renderer(s, PROGRESS)->getScaleX(), 2);
    s->setPercent(60); // 30 pixels of it: yellow to 50 points, green to 60
    frame();
    expectPixels({{"yellow part", 34, 64, kYellow}, {"green part", 66, 64, kGreen}, {"ball", 74, 64, kRed},
                  {"bar", 94, 64, kGrey}});
    s->setPercent(10);
    frame();
    expectPixels({{"progress", 16, 64, kYellow}, {"bar", 40, 64, kGrey}});

    // Nine-sliced: the progress bar is a nine-slice of the whole image.
    s->setScale9Enabled(true);
    s->setContentSize(Size(100, 10));
    s->setPercent(60);
    frame();
    auto* progressBar = static_cast<Scale9Sprite*>(renderer(s, PROGRESS));
    EXPECT_NEAR(progressBar->getPreferredSize().width, 60, 1e-3f);
    EXPECT_EQ(progressBar->getPreferredSize().height, 10);
    expectPixels({{"left end", 16, 64, kYellow}, {"right end", 66, 64, kGreen}, {"bar", 94, 64, kGrey}});
}

TEST_F(SliderTest, FittingRules)
{
    // Ignoring its size without a progress image: the progress renderer
    // keeps scale 1.
    Slider* plain = slider(false);
    EXPECT_FLOAT_EQ(renderer(plain, PROGRESS)->getScaleX(), 1);
    EXPECT_FLOAT_EQ(renderer(plain, BAR)->getScaleX(), 1);

    // A set size scales the bar and spreads the percent over it.
    Slider* sized = slider();
    sized->ignoreContentAdaptWithSize(false);
    sized->setContentSize(Size(50, 20));
    sized->setPercent(50);
    frame();
    EXPECT_FLOAT_EQ(renderer(sized, BAR)->getScaleX(), 0.5f);
    EXPECT_FLOAT_EQ(renderer(sized, BAR)->getScaleY(), 2);
    EXPECT_TRUE(renderer(sized, BALL)->getPosition().equals(Vec2(25, 10)));

    // Nine-slice on holds the set size; off gives back ignore-size.
    sized->ignoreContentAdaptWithSize(true);
    sized->setScale9Enabled(true);
    EXPECT_FALSE(sized->isIgnoreContentAdaptWithSize());
    sized->setScale9Enabled(false);
    EXPECT_TRUE(sized->isIgnoreContentAdaptWithSize());
    EXPECT_TRUE(sized->getContentSize().equals(Size(100, 10)));
}

TEST_F(SliderTest, CapInsetsAreCutToEachRenderer)
{
    Slider* s = slider();
    s->setCapInsets(Rect(10, 2, 60, 8));
    EXPECT_TRUE(s->getCapInsetsBarRenderer().equals(Rect(10, 2, 60, 8)));
    EXPECT_TRUE(s->getCapInsetsProgressBarRenderer().equals(Rect(0, 2, 0, 8))) << "wider than the 50-pixel image";
}

TEST_F(SliderTest, AClonedSliderHasTheModelsImagesAndPercent)
{
    Slider* s = slider();
    s->setPercent(30);
    auto* copy = dynamic_cast<Slider*>(s->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getPercent(), 30);
    copy->setPosition(Vec2(64, 100));
    scene->addChild(copy);
    frame();
    expectPixels({{"progress", 30, 100, kYellow}, {"ball", 44, 100, kRed}, {"bar", 90, 100, kGrey}});
    codes.clear();
    touchBegin(Vec2(44, 100));
    touchEnd(Vec2(44, 100));
    EXPECT_EQ(codes, (std::vector<int>{0})) << "the editor callback came along";
}

} // namespace
} // namespace e2d::test
