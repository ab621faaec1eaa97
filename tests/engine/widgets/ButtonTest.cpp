// Button: the three looks (zoom without a pressed image, the pressed image,
// grey without a disabled image) read back, loads, cap insets, the
// nine-slice switch against ignore-size, an image that cannot be loaded,
// and cloning.

#include "engine/scene/Sprite.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/Scale9Sprite.h"
#include "tests/engine/platform/LogCapture.h"
#include "tests/engine/widgets/WidgetStage.h"

#include <string>

namespace e2d::test {
namespace {

using ui::Button;
using ui::Scale9Sprite;
using ui::Widget;

// The image renderers by their order among the protected children.
enum { NORMAL, PRESSED, DISABLED };

class ButtonTest : public WidgetStage {
protected:
    void SetUp() override
    {
        WidgetStage::SetUp();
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
        Button* b = Button::create(normal, pressedImage, disabledImage);
        b->setPosition(Vec2(64, 64));
        scene->addChild(b);
        frame();
        return b;
    }

    static Scale9Sprite* renderer(Button* b, int which)
    {
        return static_cast<Scale9Sprite*>(b->getProtectedChildren().at(which));
    }

    std::string normal, pressed, disabled;
};

TEST_F(ButtonTest, IgnoringItsSizeItTakesTheNormalImages)
{
    Button* b = button();
    EXPECT_EQ(b->getDescription(), "Button");
    EXPECT_TRUE(b->isTouchEnabled());
    EXPECT_TRUE(b->getContentSize().equals(Size(20, 20)));
    EXPECT_TRUE(b->getNormalImageSize().equals(Size(20, 20)));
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
        EXPECT_FLOAT_EQ(renderer(b, NORMAL)->getScaleX(), c.fitted + 0.1f) << c.name;
        EXPECT_FLOAT_EQ(renderer(b, NORMAL)->getScaleY(), c.fitted + 0.1f) << c.name;
        frame();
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
    expectPixels({{"pressed", 60, 60, kBlue}, {"unscaled", 75, 64, kClear}});
    touchEnd(Vec2(64, 64));
    frame();
    EXPECT_TRUE(pixelIs(60, 60, kRed));
}

TEST_F(ButtonTest, DisabledLooks)
{
    Button* grey = button();
    grey->setBright(false);
    EXPECT_EQ(grey->getVirtualRenderer(), renderer(grey, DISABLED));
    EXPECT_EQ(renderer(grey, NORMAL)->getSprite()->getGLProgramState(), Widget::getGrayGLProgramState());
    frame();
    const Rgba shade = lastFrame().at(60, 60);
    EXPECT_NEAR(shade.r, 54, 3) << "red's luminance";
    EXPECT_EQ(shade.r, shade.g);
    EXPECT_EQ(shade.g, shade.b);
    grey->setBright(true);
    EXPECT_EQ(renderer(grey, NORMAL)->getSprite()->getGLProgramState(), Widget::getNormalGLProgramState());

    Button* withImage = button("", disabled);
    withImage->setBright(false);
    EXPECT_FALSE(renderer(withImage, NORMAL)->isVisible());
    frame();
    EXPECT_TRUE(pixelIs(60, 60, kGreen));
}

TEST_F(ButtonTest, LoadsOnlyWhatChanged)
{
    Button* b = button();
    renderer(b, NORMAL)->setPreferredSize(Size(3, 3));
    b->loadTextureNormal(normal);
    EXPECT_TRUE(renderer(b, NORMAL)->getContentSize().equals(Size(3, 3))) << "loaded once";
    solidFrame(normal, 8, 8, kWhite);
    b->loadTextureNormal(normal, Widget::TextureResType::PLIST);
    EXPECT_TRUE(b->getNormalImageSize().equals(Size(8, 8))) << "the sprite frame of that name";
    EXPECT_TRUE(b->getContentSize().equals(Size(8, 8)));
}

TEST_F(ButtonTest, CapInsetsAreCutToEachImage)
{
    Button* b = Button::create(png("64.png", 64, 64, [](int, int) { return kWhite; }), pressed);
    b->setCapInsets(Rect(10, 10, 100, 20));
    EXPECT_TRUE(b->getCapInsetsNormal().equals(Rect(0, 10, 0, 20)));
    EXPECT_TRUE(b->getCapInsetsPressed().equals(Rect(0, 10, 0, 20))) << "the 20 x 20 pressed image";
    EXPECT_TRUE(b->getCapInsetsDisabled().equals(Rect(0, 0, 0, 0))) << "no disabled image";
    b->setCapInsetsNormal(Rect(4, 4, 8, 8));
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
    EXPECT_FALSE(b->isIgnoreContentAdaptWithSize()) << "refused while nine-sliced";
    b->setContentSize(Size(60, 30));
    frame();
    EXPECT_TRUE(renderer(b, NORMAL)->getPreferredSize().equals(Size(60, 30)));
    EXPECT_TRUE(renderer(b, PRESSED)->getPreferredSize().equals(Size(60, 30)));
    expectPixels({{"left end", 36, 64, kRed}, {"right end", 92, 64, kRed}, {"past it", 96, 64, kClear}});

    b->setScale9Enabled(false);
    EXPECT_TRUE(b->isIgnoreContentAdaptWithSize());
    EXPECT_TRUE(b->getContentSize().equals(Size(20, 20)));
}

TEST_F(ButtonTest, AnImageThatCannotBeLoadedLeavesThatLookBlank)
{
    Button* b = button();
    LogCapture log;
    b->loadTexturePressed(folder.file("missing.png"));
    EXPECT_TRUE(log.contains("Button"));
    std::vector<std::string> clicks;
    b->addClickEventListener([&clicks](Ref*) { clicks.push_back("click"); });
    touchBegin(Vec2(64, 64));
    frame();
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
    auto* copy = dynamic_cast<Button*>(b->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isScale9Enabled());
    EXPECT_FLOAT_EQ(copy->getZoomScale(), 0.3f);
    EXPECT_TRUE(copy->getContentSize().equals(Size(30, 30)));
    copy->setPosition(Vec2(30, 30));
    scene->addChild(copy);
    frame();
    EXPECT_TRUE(pixelIs(30, 30, kRed));
    copy->setBright(false);
    frame();
    EXPECT_TRUE(pixelIs(30, 30, kGreen));
}

} // namespace
} // namespace e2d::test
