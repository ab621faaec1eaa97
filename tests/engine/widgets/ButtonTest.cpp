// Button: the three looks (zoom without a pressed image, the pressed image,
// grey without a disabled image) read back, loads, cap insets, the
// nine-slice switch against ignore-size, the title and its fonts, an image
// that cannot be loaded, and cloning.

#include "engine/scene/Sprite.h"
#include "engine/text/Label.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/Scale9Sprite.h"
#include "tests/engine/platform/LogCapture.h"
#include "tests/engine/widgets/WidgetStage.h"

#include <algorithm>
#include <string>

namespace e2d::test {
namespace {

using ui::Button;
using ui::Scale9Sprite;
using ui::Widget;

// The image renderers by their order among the protected children.
enum { NORMAL, PRESSED, DISABLED };

// The Button fixture: on top of WidgetStage's scene it writes three 20 x 20 solid images (red for
// the normal look, blue for pressed and green for disabled) and keeps their paths, so each test
// can build buttons from any mix of them.
class ButtonTest : public WidgetStage {
protected:
    void SetUp() override
    {
        WidgetStage::SetUp();
        // Stops when the stage's own set-up failed fatally, so the images are not written on a
        // stage that did not set up.
        if (HasFatalFailure()) {
            return;
        }
        normal = solidPng("normal.png", 20, 20, kRed);
        pressed = solidPng("pressed.png", 20, 20, kBlue);
        disabled = solidPng("disabled.png", 20, 20, kGreen);
    }

    // A button centred at (64, 64).
    Button* button(const std::string& pressedImage = "", const std::string& disabledImage = "")
    {
        // Empty paths go to Button::create for any look not asked for. The tests then expect a
        // zoom when there is no pressed image and grey when there is no disabled image.
        Button* b = Button::create(normal, pressedImage, disabledImage);
        b->setPosition(Vec2(64, 64));
        scene->addChild(b);
        // A frame is drawn before returning, so every button a test gets has already been through
        // one frame.
        frame();
        return b;
    }

    // Picks a look's renderer by its index among the protected children, in the order NORMAL,
    // PRESSED, DISABLED. The static_cast needs each of those children to be a Scale9Sprite.
    static Scale9Sprite* renderer(Button* b, int which)
    {
        return static_cast<Scale9Sprite*>(b->getProtectedChildren().at(which));
    }

    // Paths of the red, blue and green images written in SetUp.
    std::string normal, pressed, disabled;
};

TEST_F(ButtonTest, IgnoringItsSizeItTakesTheNormalImages)
{
    Button* b = button();
    EXPECT_EQ(b->getDescription(), "Button");
    EXPECT_TRUE(b->isTouchEnabled());
    EXPECT_TRUE(b->getContentSize().equals(Size(20, 20)));
    EXPECT_TRUE(b->getNormalImageSize().equals(Size(20, 20)));
    // The 20 x 20 image centred at 64 spans 54 to 74, so (60, 60) lies on it, while x 50 is four
    // pixels left of its edge.
    expectPixels({{"the image", 60, 60, kRed}, {"outside", 50, 64, kClear}});
    EXPECT_EQ(b->getVirtualRenderer(), renderer(b, NORMAL));
}

TEST_F(ButtonTest, WithoutAPressedImagePressingZoomsTheNormalImage)
{
    struct Case {
        const char* name;
        Size size; // none: ignoring its size
        float fitted;
    };
    // Each case reruns TearDown and SetUp so it starts on a fresh stage. `fitted` is the
    // renderer's scale before pressing: 1 at the image's own size, and 2 when the 20-pixel image
    // fills a 40 x 40 button.
    for (const Case& c : {Case{"own size", Size::ZERO, 1}, Case{"twice the image", Size(40, 40), 2}}) {
        TearDown();
        SetUp();
        Button* b = button();
        if (!c.size.equals(Size::ZERO)) {
            b->ignoreContentAdaptWithSize(false);
            b->setContentSize(c.size);
            frame();
        }
        EXPECT_FLOAT_EQ(renderer(b, NORMAL)->getScaleX(), c.fitted) << c.name;
        touchBegin(Vec2(64, 64));
        // Pressing adds 0.1 to the fitted scale, so 1 becomes 1.1 and 2 becomes 2.1.
        EXPECT_FLOAT_EQ(renderer(b, NORMAL)->getScaleX(), c.fitted + 0.1f) << c.name;
        EXPECT_FLOAT_EQ(renderer(b, NORMAL)->getScaleY(), c.fitted + 0.1f) << c.name;
        frame();
        // The probe sits exactly on the unpressed edge, 10 times the fitted scale from the centre:
        // 74 in the first case and 84 in the second. Only the zoomed image covers it, so red there
        // shows the zoom was drawn.
        EXPECT_TRUE(pixelIs(64 + static_cast<int>(10 * c.fitted), 64, kRed)) << c.name << ": a point past the edge";
        touchEnd(Vec2(64, 64));
        EXPECT_FLOAT_EQ(renderer(b, NORMAL)->getScaleX(), c.fitted) << c.name;
    }
}

TEST_F(ButtonTest, APressedImageReplacesTheNormalOneUnscaled)
{
    Button* b = button(pressed);
    touchBegin(Vec2(64, 64));
    EXPECT_FALSE(renderer(b, NORMAL)->isVisible());
    EXPECT_TRUE(renderer(b, PRESSED)->isVisible());
    EXPECT_FLOAT_EQ(renderer(b, PRESSED)->getScaleX(), 1);
    EXPECT_EQ(b->getVirtualRenderer(), renderer(b, PRESSED));
    frame();
    // The pressed image stays 20 pixels wide, so x 75 lies past its right edge at 74 and stays
    // clear.
    expectPixels({{"pressed", 60, 60, kBlue}, {"unscaled", 75, 64, kClear}});
    touchEnd(Vec2(64, 64));
    frame();
    EXPECT_TRUE(pixelIs(60, 60, kRed));
}

TEST_F(ButtonTest, DisabledLooks)
{
    Button* grey = button();
    grey->setBright(false);
    // Without a disabled image, the disabled renderer still becomes the virtual renderer, while
    // the normal renderer's sprite takes the grey program state.
    EXPECT_EQ(grey->getVirtualRenderer(), renderer(grey, DISABLED));
    EXPECT_EQ(renderer(grey, NORMAL)->getSprite()->getGLProgramState(), Widget::getGrayGLProgramState());
    frame();
    const Rgba shade = lastFrame().at(60, 60);
    // Red drawn grey gives equal channels near 54, red's luminance, with 3 allowed for rounding.
    EXPECT_NEAR(shade.r, 54, 3) << "red's luminance";
    EXPECT_EQ(shade.r, shade.g);
    EXPECT_EQ(shade.g, shade.b);
    grey->setBright(true);
    EXPECT_EQ(renderer(grey, NORMAL)->getSprite()->getGLProgramState(), Widget::getNormalGLProgramState());

    // With a disabled image, the normal renderer is hidden and the green image shows instead.
    Button* withImage = button("", disabled);
    withImage->setBright(false);
    EXPECT_FALSE(renderer(withImage, NORMAL)->isVisible());
    frame();
    EXPECT_TRUE(pixelIs(60, 60, kGreen));
}

TEST_F(ButtonTest, LoadsOnlyWhatChanged)
{
    Button* b = button();
    // A preferred size of 3 x 3 marks the renderer. Loading the same name of the same type must
    // leave that size in place, which shows nothing was reloaded.
    renderer(b, NORMAL)->setPreferredSize(Size(3, 3));
    b->loadTextureNormal(normal);
    EXPECT_TRUE(renderer(b, NORMAL)->getContentSize().equals(Size(3, 3))) << "loaded once";
    // An 8 x 8 white sprite frame is stored under the same name. Loading it as PLIST is a change
    // of type, so it does load, and both the image and the button become 8 x 8.
    solidFrame(normal, 8, 8, kWhite);
    b->loadTextureNormal(normal, Widget::TextureResType::PLIST);
    EXPECT_TRUE(b->getNormalImageSize().equals(Size(8, 8))) << "the sprite frame of that name";
    EXPECT_TRUE(b->getContentSize().equals(Size(8, 8)));
}

TEST_F(ButtonTest, CapInsetsAreCutToEachImage)
{
    // The normal image is 64 x 64 white and the pressed one 20 x 20.
    Button* b = Button::create(png("64.png", 64, 64, [](int, int) { return kWhite; }), pressed);
    b->setCapInsets(Rect(10, 10, 100, 20));
    // Insets of (10, 10, 100, 20) come back cut per image: y and height stay 10 and 20 while x and
    // width become 0, for both the 64- and the 20-pixel image. With no disabled image, all four
    // are 0.
    EXPECT_TRUE(b->getCapInsetsNormal().equals(Rect(0, 10, 0, 20)));
    EXPECT_TRUE(b->getCapInsetsPressed().equals(Rect(0, 10, 0, 20))) << "the 20 x 20 pressed image";
    EXPECT_TRUE(b->getCapInsetsDisabled().equals(Rect(0, 0, 0, 0))) << "no disabled image";
    b->setCapInsetsNormal(Rect(4, 4, 8, 8));
    // The normal insets are stored, but they reach the renderer only once nine-slice is enabled.
    EXPECT_TRUE(renderer(b, NORMAL)->getCapInsets().equals(Rect::ZERO)) << "kept until nine-slice is on";
    b->setScale9Enabled(true);
    EXPECT_TRUE(renderer(b, NORMAL)->getCapInsets().equals(Rect(4, 4, 8, 8)));
}

TEST_F(ButtonTest, NineSliceHoldsTheSetSizeAndGivesBackIgnoreSize)
{
    Button* b = button(pressed);
    EXPECT_TRUE(b->isIgnoreContentAdaptWithSize());
    b->setScale9Enabled(true);
    EXPECT_FALSE(b->isIgnoreContentAdaptWithSize());
    b->ignoreContentAdaptWithSize(true);
    // Asking to ignore the size is refused while nine-sliced. Turning nine-slice off below gives
    // ignore-size back, and the button returns to its image's 20 x 20.
    EXPECT_FALSE(b->isIgnoreContentAdaptWithSize()) << "refused while nine-sliced";
    b->setContentSize(Size(60, 30));
    frame();
    EXPECT_TRUE(renderer(b, NORMAL)->getPreferredSize().equals(Size(60, 30)));
    EXPECT_TRUE(renderer(b, PRESSED)->getPreferredSize().equals(Size(60, 30)));
    // A 60 x 30 button centred at 64 spans x 34 to 94. So 36 and 92 fall inside its two ends, and
    // 96 is past the right one.
    expectPixels({{"left end", 36, 64, kRed}, {"right end", 92, 64, kRed}, {"past it", 96, 64, kClear}});

    b->setScale9Enabled(false);
    EXPECT_TRUE(b->isIgnoreContentAdaptWithSize());
    EXPECT_TRUE(b->getContentSize().equals(Size(20, 20)));
}

TEST_F(ButtonTest, TheTitleSizesAButtonWithoutAnImage)
{
    Button* titled = Button::create();
    // A button with no image has no size until a title gives it one.
    EXPECT_TRUE(titled->getContentSize().equals(Size::ZERO));
    titled->setTitleText("Play");
    const Size title = titled->getTitleRenderer()->getContentSize();
    EXPECT_GT(title.width, 10);
    EXPECT_TRUE(titled->getContentSize().equals(title)) << "no image: the title's size";
    // The title is centred in the button's own area, at half its width and half its height.
    EXPECT_TRUE(titled->getTitleRenderer()->getPosition().equals(Vec2(title.width / 2, title.height / 2)));

    Button* b = button();
    b->setTitleText("A long title");
    EXPECT_TRUE(b->getContentSize().equals(Size(20, 20))) << "with an image: the image's size";
    // With a 20 x 20 image, the title is centred at (10, 10) whatever its length.
    EXPECT_TRUE(b->getTitleRenderer()->getPosition().equals(Vec2(10, 10)));
    // Setting the same text again keeps it unchanged.
    b->setTitleText("A long title");
    EXPECT_EQ(b->getTitleText(), "A long title");

    // Unified: the larger of title and image on each axis.
    b->setUnifySizeEnabled(true);
    const Size unified = b->getUnifiedSize();
    // Each axis takes the larger of 20 and the title's extent. A title 70 wide and 12 high, for
    // example, gives 70 by 20.
    EXPECT_EQ(unified.width, std::max(20.0f, b->getTitleRenderer()->getContentSize().width));
    EXPECT_EQ(unified.height, std::max(20.0f, b->getTitleRenderer()->getContentSize().height));
}

TEST_F(ButtonTest, TitleFontsAndColour)
{
    Button* b = button();
    b->setTitleText("Go");
    // The title's font name and size before any is set.
    EXPECT_EQ(b->getTitleFontName(), "Thonburi");
    EXPECT_EQ(b->getTitleFontSize(), 10);

    // Not a file: a system font at the stored size.
    b->setTitleFontName("Helvetica");
    EXPECT_EQ(b->getTitleRenderer()->getSystemFontName(), "Helvetica");
    EXPECT_EQ(b->getTitleRenderer()->getSystemFontSize(), 10);
    b->setTitleFontSize(14.7f);
    // The stored size is kept as an integer, so 14.7 reads back as 14, while the renderer's system
    // font takes 14.7 unchanged.
    EXPECT_EQ(b->getTitleFontSize(), 14);
    EXPECT_FLOAT_EQ(b->getTitleRenderer()->getSystemFontSize(), 14.7f);

    // A file: TrueType at the stored size; sizes then go to its configuration.
    const std::string font = E2D_TEST_FONT_SANS;
    b->setTitleFontName(font);
    EXPECT_EQ(b->getTitleRenderer()->getLabelType(), Label::LabelType::TTF);
    EXPECT_EQ(b->getTitleRenderer()->getTTFConfig().fontFilePath, font);
    // A font file turns the title into TrueType at the stored 14, not at the 14.7 the system font
    // had.
    EXPECT_EQ(b->getTitleRenderer()->getTTFConfig().fontSize, 14);
    b->setTitleFontSize(20);
    EXPECT_EQ(b->getTitleRenderer()->getTTFConfig().fontSize, 20);
    b->setTitleColor(Color3B(10, 20, 30));
    EXPECT_EQ(b->getTitleColor(), Color3B(10, 20, 30));
    // The title colour reaches the label's text colour with full opacity, 255.
    EXPECT_EQ(b->getTitleRenderer()->getTextColor(), Color4B(10, 20, 30, 255));

    b->setTitleFontName("Helvetica");
    frame();
    // Naming a system font again, followed by a frame, turns the label back into a string texture.
    EXPECT_EQ(b->getTitleRenderer()->getLabelType(), Label::LabelType::STRING_TEXTURE) << "back to a system font";
    b->setTitleColor(Color3B(40, 50, 60));
    EXPECT_EQ(b->getTitleColor(), Color3B(40, 50, 60));
}

TEST_F(ButtonTest, TheTitleZoomsWithTheImage)
{
    Button* b = button();
    b->setTitleText("Go");
    touchBegin(Vec2(64, 64));
    // Without a pressed image, the title zooms with the image to 1.1 and returns to 1 on release.
    EXPECT_FLOAT_EQ(b->getTitleRenderer()->getScaleX(), 1.1f);
    EXPECT_FLOAT_EQ(b->getTitleRenderer()->getScaleY(), 1.1f);
    touchEnd(Vec2(64, 64));
    EXPECT_FLOAT_EQ(b->getTitleRenderer()->getScaleX(), 1);

    Button* withPressed = button(pressed);
    withPressed->setTitleText("Go");
    touchBegin(Vec2(64, 64));
    EXPECT_FLOAT_EQ(withPressed->getTitleRenderer()->getScaleX(), 1) << "a pressed image: no zoom";
    touchEnd(Vec2(64, 64));
}

TEST_F(ButtonTest, AnImageThatCannotBeLoadedLeavesThatLookBlank)
{
    Button* b = button();
    LogCapture log;
    b->loadTexturePressed(folder.file("missing.png"));
    // The failed load writes a log line that names Button.
    EXPECT_TRUE(log.contains("Button"));
    std::vector<std::string> clicks;
    b->addClickEventListener([&clicks](Ref*) { clicks.push_back("click"); });
    touchBegin(Vec2(64, 64));
    frame();
    // While the touch is held, the pressed look is blank rather than the red normal image. The
    // click still arrives once on release.
    EXPECT_TRUE(pixelIs(60, 60, kClear)) << "the pressed look is blank";
    touchEnd(Vec2(64, 64));
    frame();
    EXPECT_TRUE(pixelIs(60, 60, kRed));
    EXPECT_EQ(clicks.size(), 1u) << "the button still works";
}

TEST_F(ButtonTest, AClonedButtonHasTheModelsImages)
{
    Button* b = button(pressed, disabled);
    b->setScale9Enabled(true);
    b->setContentSize(Size(30, 30));
    b->setZoomScale(0.3f);
    b->setTitleText("Copy");
    b->setTitleFontName("Helvetica");
    b->setTitleFontSize(13);
    b->setTitleColor(Color3B(1, 2, 3));
    // The clone is cast back to Button, and a null result stops the test before the copy is used.
    auto* copy = dynamic_cast<Button*>(b->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isScale9Enabled());
    EXPECT_FLOAT_EQ(copy->getZoomScale(), 0.3f);
    EXPECT_EQ(copy->getTitleText(), "Copy");
    EXPECT_EQ(copy->getTitleFontName(), "Helvetica");
    EXPECT_EQ(copy->getTitleFontSize(), 13);
    EXPECT_EQ(copy->getTitleColor(), Color3B(1, 2, 3));
    EXPECT_TRUE(copy->getContentSize().equals(Size(30, 30)));
    copy->setPosition(Vec2(30, 30));
    scene->addChild(copy);
    frame();
    // The copy shows red at its centre, then green once disabled, so its normal and disabled
    // images came from the model.
    EXPECT_TRUE(pixelIs(30, 30, kRed));
    copy->setBright(false);
    frame();
    EXPECT_TRUE(pixelIs(30, 30, kGreen));
}

} // namespace
} // namespace e2d::test
