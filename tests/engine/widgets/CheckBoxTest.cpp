// CheckBox: toggling on release with its events after the touch's own,
// the looks while pressed and disabled, loads, an image that cannot be
// loaded, read-back, and cloning.

#include "engine/scene/Sprite.h"
#include "engine/widgets/CheckBox.h"
#include "tests/engine/platform/LogCapture.h"
#include "tests/engine/widgets/WidgetStage.h"

#include <string>
#include <vector>

namespace e2d::test {
namespace {

using ui::CheckBox;
using ui::Widget;

// The renderers by their drawing order.
enum { BACKGROUND, BACKGROUND_SELECTED, CROSS, BACKGROUND_DISABLED, CROSS_DISABLED };

// Each test gets five solid images, with backgrounds 20 x 20 and crosses 10 x 10, and `heard`
// collecting every listener's events as strings in the order they arrive.
class CheckBoxTest : public WidgetStage {
protected:
    void SetUp() override
    {
        WidgetStage::SetUp();
        // If the base stage failed fatally, the images are not written onto a broken stage.
        if (HasFatalFailure()) {
            return;
        }
        // Centred at (64, 64), a 20-point background spans 54 to 74 and a 10-point cross spans 59
        // to 69, so the pixel (56, 64) is background only and (64, 64) is where the cross lies.
        background = solidPng("background.png", 20, 20, kWhite);
        backgroundSelected = solidPng("selected.png", 20, 20, kBlue);
        cross = solidPng("cross.png", 10, 10, kRed);
        backgroundDisabled = solidPng("disabled.png", 20, 20, kGreen);
        crossDisabled = solidPng("cross-disabled.png", 10, 10, kBlue);
    }

    // A check box centred at (64, 64), heard by `heard`.
    CheckBox* box(const std::string& selected = "", const std::string& disabled = "",
                  const std::string& disabledCross = "")
    {
        // An empty name for the selected, disabled or disabled-cross image is passed through as it
        // is; the pressed and disabled tests show what the box does without those images.
        CheckBox* check = CheckBox::createWithTextures(background, selected, cross, disabled, disabledCross);
        check->setPosition(Vec2(64, 64));
        check->addTouchEventListener([this](Ref*, Widget::TouchEventType type) {
            heard.push_back("touch " + std::to_string(static_cast<int>(type)));
        });
        check->addClickEventListener([this](Ref*) { heard.push_back("click"); });
        // The event type is recorded as its integer; the taps below show 0 after a release that
        // selects and 1 after a release that unselects.
        check->addEventListener([this](Ref*, CheckBox::EventType type) {
            heard.push_back("check " + std::to_string(static_cast<int>(type)));
        });
        check->addEditorEventListener([this](Ref*, int code) { heard.push_back("editor " + std::to_string(code)); });
        scene->addChild(check);
        // One frame is run before returning, so each test starts from a drawn box.
        frame();
        return check;
    }

    // `which` is an index into the protected children in the enum's order; the cast takes each of
    // them to be a Sprite.
    static Sprite* renderer(CheckBox* check, int which)
    {
        return static_cast<Sprite*>(check->getProtectedChildren().at(which));
    }

    // Beginning and ending at the same point keeps the release inside the box, so each tap counts
    // as a press and a release.
    void tap(const Vec2& at = Vec2(64, 64))
    {
        touchBegin(at);
        touchEnd(at);
    }

    std::string background, backgroundSelected, cross, backgroundDisabled, crossDisabled;
    std::vector<std::string> heard;
};

TEST_F(CheckBoxTest, StartsUnselected)
{
    CheckBox* check = box();
    EXPECT_EQ(check->getDescription(), "CheckBox");
    EXPECT_FALSE(check->isSelected());
    EXPECT_FALSE(renderer(check, CROSS)->isVisible());
    EXPECT_TRUE(check->getContentSize().equals(Size(20, 20))) << "the background's size";
    EXPECT_FALSE(CheckBox::create()->isSelected());
}

TEST_F(CheckBoxTest, EachReleaseTogglesAndReportsAfterTheTouch)
{
    CheckBox* check = box();
    tap();
    tap();
    // Touch type 0 is the begin and 2 is the end; click, check and editor come only after the end,
    // and the second tap reports 1 because it unselects.
    EXPECT_EQ(heard, (std::vector<std::string>{"touch 0", "touch 2", "click", "check 0", "editor 0", "touch 0",
                                               "touch 2", "click", "check 1", "editor 1"}));
    EXPECT_FALSE(check->isSelected());

    // Released outside: cancelled, nothing toggles.
    heard.clear();
    touchBegin(Vec2(64, 64));
    // (120, 120) is outside the box's 54 to 74 span, so the move (1) is followed by a cancel (3)
    // and no click, check or editor event.
    touchMove(Vec2(120, 120));
    touchEnd(Vec2(120, 120));
    EXPECT_EQ(heard, (std::vector<std::string>{"touch 0", "touch 1", "touch 3"}));
    EXPECT_FALSE(check->isSelected());

    heard.clear();
    check->setSelected(true);
    EXPECT_TRUE(renderer(check, CROSS)->isVisible());
    EXPECT_TRUE(heard.empty()) << "setting the state tells nobody";
}

TEST_F(CheckBoxTest, SelectedShowsTheCross)
{
    CheckBox* check = box();
    frame();
    // The unselected box shows only white at (64, 64), where the cross would be.
    expectPixels({{"background", 56, 64, kWhite}, {"no cross", 64, 64, kWhite}}, "unselected");
    check->setSelected(true);
    frame();
    expectPixels({{"background", 56, 64, kWhite}, {"cross", 64, 64, kRed}}, "selected");
}

TEST_F(CheckBoxTest, PressedLooks)
{
    struct Case {
        const char* name;
        bool selectedImage;
        Size size; // none: ignoring its size
        float fitted;
    };
    // With the content size set to 40 x 40 and size adaptation off, the 20-point images are scaled
    // by 40 / 20 = 2. Without a pressed image, the press adds 0.1 to that scale, so 2 becomes 2.1.
    const Case cases[] = {
        {"zoomed, own size", false, Size::ZERO, 1},
        {"zoomed, twice the image", false, Size(40, 40), 2},
        {"pressed image", true, Size::ZERO, 1},
    };
    for (const Case& c : cases) {
        // Each case tears down and rebuilds the stage, so no case's box or images carry into the
        // next.
        TearDown();
        SetUp();
        CheckBox* check = box(c.selectedImage ? backgroundSelected : "");
        if (!c.size.equals(Size::ZERO)) {
            check->ignoreContentAdaptWithSize(false);
            check->setContentSize(c.size);
        }
        // The box is selected so that the cross is shown and its scale can be read along with the
        // background's.
        check->setSelected(true);
        frame();
        touchBegin(Vec2(64, 64));
        // A pressed image replaces the zoom: in that case the scale stays at the fitted value.
        const float pressed = c.selectedImage ? c.fitted : c.fitted + 0.1f;
        EXPECT_FLOAT_EQ(renderer(check, BACKGROUND)->getScaleX(), pressed) << c.name;
        EXPECT_FLOAT_EQ(renderer(check, CROSS)->getScaleY(), pressed) << c.name;
        EXPECT_EQ(renderer(check, BACKGROUND)->isVisible(), !c.selectedImage) << c.name;
        EXPECT_EQ(renderer(check, BACKGROUND_SELECTED)->isVisible(), c.selectedImage) << c.name;
        frame();
        if (c.selectedImage) {
            // With the pressed image, the background-only pixel turns blue, the selected image's
            // colour.
            EXPECT_TRUE(pixelIs(56, 64, kBlue)) << c.name;
        }
        touchEnd(Vec2(64, 64));
        // After the release the zoom is gone, and the plain background is visible again.
        EXPECT_FLOAT_EQ(renderer(check, BACKGROUND)->getScaleX(), c.fitted) << c.name;
        EXPECT_TRUE(renderer(check, BACKGROUND)->isVisible()) << c.name;
    }
}

TEST_F(CheckBoxTest, DisabledLooks)
{
    // Without both disabled images: grey, the cross hidden, the disabled
    // cross shown (empty here).
    CheckBox* check = box("", backgroundDisabled);
    check->setSelected(true);
    check->setBright(false);
    // Without a disabled cross, dimming grays the normal renderers instead of swapping them.
    EXPECT_EQ(renderer(check, BACKGROUND)->getGLProgramState(), Widget::getGrayGLProgramState());
    EXPECT_EQ(renderer(check, CROSS)->getGLProgramState(), Widget::getGrayGLProgramState());
    EXPECT_FALSE(renderer(check, CROSS)->isVisible());
    EXPECT_TRUE(renderer(check, CROSS_DISABLED)->isVisible());
    EXPECT_TRUE(renderer(check, BACKGROUND)->isVisible());
    check->setBright(true);
    EXPECT_EQ(renderer(check, BACKGROUND)->getGLProgramState(), Widget::getNormalGLProgramState());
    EXPECT_TRUE(renderer(check, CROSS)->isVisible());
    EXPECT_FALSE(renderer(check, CROSS_DISABLED)->isVisible());

    // With both: the disabled images.
    CheckBox* full = box("", backgroundDisabled, crossDisabled);
    full->setSelected(true);
    full->setBright(false);
    EXPECT_FALSE(renderer(full, BACKGROUND)->isVisible());
    EXPECT_TRUE(renderer(full, BACKGROUND_DISABLED)->isVisible());
    EXPECT_TRUE(renderer(full, CROSS_DISABLED)->isVisible());
    frame();
    expectPixels({{"disabled background", 56, 64, kGreen}, {"disabled cross", 64, 64, kBlue}});
}

TEST_F(CheckBoxTest, LoadsOnlyWhatChanged)
{
    CheckBox* check = box();
    Sprite* back = renderer(check, BACKGROUND);
    // A 3 x 3 rect marks the sprite: loading the file again would bring it back to 20 x 20.
    back->setTextureRect(Rect(0, 0, 3, 3));
    check->loadTextureBackGround(background);
    EXPECT_TRUE(back->getContentSize().equals(Size(3, 3))) << "the same name and kind: not loaded again";
    solidFrame(background, 6, 6, kGreen);
    // The same name with the PLIST kind differs from the first load, so the frame is loaded, and
    // both the sprite and the box take its 6 x 6 size.
    check->loadTextureBackGround(background, Widget::TextureResType::PLIST);
    EXPECT_TRUE(back->getContentSize().equals(Size(6, 6)));
    EXPECT_TRUE(check->getContentSize().equals(Size(6, 6)));
}

TEST_F(CheckBoxTest, ACrossThatCannotBeLoadedStaysBlank)
{
    CheckBox* check = box();
    check->setSelected(true);
    // Only what is logged while `log` exists is captured, and the failed load must name the
    // CheckBox.
    LogCapture log;
    check->loadTextureFrontCross(folder.file("missing.png"));
    EXPECT_TRUE(log.contains("CheckBox"));
    frame();
    // The selected box draws no cross, so its centre stays the background's white.
    EXPECT_TRUE(pixelIs(64, 64, kWhite)) << "the background only";
    tap();
    // The box was selected, so this tap unselects it.
    EXPECT_FALSE(check->isSelected()) << "and it still toggles";
}

TEST_F(CheckBoxTest, AClonedBoxHasTheModelsStateAndImages)
{
    CheckBox* check = box(backgroundSelected);
    check->setSelected(true);
    // The clone is returned through a base type; the dynamic cast checks that it really is a
    // CheckBox.
    auto* copy = dynamic_cast<CheckBox*>(check->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isSelected());
    EXPECT_TRUE(renderer(copy, CROSS)->isVisible());
    EXPECT_TRUE(copy->getContentSize().equals(Size(20, 20)));
    copy->setPosition(Vec2(30, 30));
    scene->addChild(copy);
    frame();
    // The copy's cross is drawn at its own centre, so it is red there.
    EXPECT_TRUE(pixelIs(30, 30, kRed));
    heard.clear();
    tap(Vec2(30, 30));
    // The copy was selected, so the tap unselects it and reports editor code 1 last. That this
    // event is heard at all shows the listeners were copied.
    EXPECT_EQ(heard.back(), "editor 1") << "the callbacks came along";
}

} // namespace
} // namespace e2d::test
