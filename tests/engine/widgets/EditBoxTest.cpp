// EditBox on the headless view: the platform field laid over the box, the GL
// view sliding out of the keyboard's way, the delegate's events in order,
// the length limit in UTF-16 units, and the labels shown while the box is
// not edited.

#include "engine/platform/linux/E2DEAGLView.h"
#include "engine/text/Label.h"
#include "engine/widgets/EditBox.h"
#include "engine/widgets/Scale9Sprite.h"
#include "engine/widgets/linux/EditBoxImplLinux.h"
#include "host/editbox/TextControl.h"
#include "tests/engine/platform/LogCapture.h"
#include "tests/engine/widgets/WidgetStage.h"

#include <string>
#include <vector>

namespace e2d::test {
namespace {

using ui::EditBox;
using ui::EditBoxImplLinux;

// Records the delegate's events.
class Recorder : public ui::EditBoxDelegate {
public:
    void editBoxEditingDidBegin(EditBox*) override { events.push_back("begin"); }
    void editBoxEditingDidEnd(EditBox*) override { events.push_back("end"); }
    void editBoxTextChanged(EditBox*, const std::string& text) override { events.push_back("changed " + text); }
    void editBoxReturn(EditBox* box) override
    {
        events.push_back("return");
        returnKey.push_back(static_cast<ui::EditBoxImplLinux*>(box->getImpl())->isEndingOnReturn());
    }

    std::vector<std::string> events;
    std::vector<bool> returnKey; // at each return event: whether the return key ended editing
};

class EditBoxTest : public WidgetStage {
protected:
    void SetUp() override
    {
        WidgetStage::SetUp();
        platform = view->getPlatformView();
        // A 50-point keyboard along the bottom of the 128-point view.
        platform->setKeyboardFrame(Rect(0, 78, 128, 50));
    }

    // A 100 x 20 box centred at (64, y), in the running scene.
    EditBox* addBox(float y, const Size& size = Size(100, 20))
    {
        EditBox* box = EditBox::create(size, solidPng("back.png", 8, 8, kBlue));
        EXPECT_NE(box, nullptr);
        box->setPosition(Vec2(64, y));
        box->setDelegate(&recorder);
        scene->addChild(box);
        return box;
    }
    static EditBoxImplLinux* impl(EditBox* box) { return static_cast<EditBoxImplLinux*>(box->getImpl()); }
    static host::editbox::TextControl* field(EditBox* box) { return impl(box)->getTextField(); }
    // A tap through the platform view, as the window delivers it (points,
    // origin top left).
    void tapPlatform(const Vec2& glPoint)
    {
        const PlatformTouch touch{7, glPoint.x, 128 - glPoint.y};
        platform->touchesBegan({touch});
        platform->touchesEnded({touch});
    }

    E2DEAGLView* platform = nullptr;
    Recorder recorder;
};

TEST_F(EditBoxTest, ANewBoxShowsItsPlaceHolderOverItsBackground)
{
    EditBox* box = addBox(64);
    EXPECT_EQ(box->getDescription(), "EditBox");
    EXPECT_TRUE(box->getContentSize().equals(Size(100, 20)));
    ASSERT_NE(box->getBackgroundSprite(), nullptr);
    box->setPlaceHolder("name");
    EXPECT_EQ(impl(box)->getPlaceHolderLabel()->getString(), "name");
    EXPECT_TRUE(impl(box)->getPlaceHolderLabel()->isVisible());
    EXPECT_FALSE(impl(box)->getLabel()->isVisible());
    EXPECT_EQ(field(box)->placeholder(), "name");
    EXPECT_TRUE(field(box)->isHidden());
    EXPECT_EQ(field(box)->getSuperview(), nullptr);
    EXPECT_EQ(field(box)->keyboardType(), host::editbox::KeyboardType::Default);
    // The box's default font: the system font at two thirds of its height.
    EXPECT_EQ(impl(box)->getLabel()->getSystemFontName(), host::editbox::TextControl::kSystemFontName);
    EXPECT_FLOAT_EQ(impl(box)->getLabel()->getSystemFontSize(), 13);

    // Below the text: the background spans the box.
    frame();
    EXPECT_TRUE(pixelIs(16, 55, kBlue));
    EXPECT_TRUE(pixelIs(112, 55, kBlue));
    EXPECT_TRUE(pixelIs(116, 55, kClear));
    box->setContentSize(Size(40, 20));
    frame();
    EXPECT_TRUE(pixelIs(16, 55, kClear)); // the background follows the size
    EXPECT_TRUE(pixelIs(46, 55, kBlue));

    // Text shows in the label, the place-holder goes.
    box->setText("hi");
    box->setText(nullptr);
    EXPECT_EQ(box->getText(), "hi");
    EXPECT_TRUE(impl(box)->getLabel()->isVisible());
    EXPECT_FALSE(impl(box)->getPlaceHolderLabel()->isVisible());
    EXPECT_EQ(impl(box)->getLabel()->getString(), "hi");
}

TEST_F(EditBoxTest, ABoxWithoutAnImageNameHasNoBackgroundAndLoadsNothing)
{
    LogCapture log;
    EditBox* box = EditBox::create(Size(100, 20), "");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getBackgroundSprite(), nullptr);
    EXPECT_EQ(log.count(), 0u);
}

TEST_F(EditBoxTest, TheFieldLiesOverTheBoxOnTheScreen)
{
    EditBox* box = addBox(30);
    // The box's top-left corner, (14, 40) in GL points, is (14, 88) from the
    // view's top.
    EXPECT_EQ(field(box)->getFrame(), Rect(14, 88, 100, 20));
    EXPECT_FLOAT_EQ(field(box)->textInset(), 5);

    // A parent's move reaches the field within a tenth of a second.
    Node* parent = Node::create();
    box->retain();
    box->removeFromParent();
    parent->addChild(box);
    box->release();
    scene->addChild(parent);
    parent->setPosition(Vec2(0, 10));
    for (int i = 0; i < 8; ++i) {
        tick();
    }
    EXPECT_EQ(field(box)->getFrame(), Rect(14, 78, 100, 20));
}

TEST_F(EditBoxTest, TheViewSlidesOnlyWhenTheKeyboardCoversTheBox)
{
    // The keyboard's top edge is 50 points up; the box's bottom must end 4
    // points above it.
    struct Case {
        const char* name;
        float y;
        float slide;
    } cases[] = {
        {"covered", 30, 34},          // bottom edge 20: 50 - (20 - 4)
        {"just covered", 63, 1},      // bottom edge 53
        {"clear of it", 100, 0},      // bottom edge 90
        {"touching the margin", 64, 0}, // bottom edge 54, less 4 meets the top: rectangles that only touch do not meet
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditBox* box = addBox(c.y);
        tapPlatform(Vec2(64, c.y));
        EXPECT_TRUE(impl(box)->isEditing());
        EXPECT_TRUE(platform->isKeyboardShown());
        EXPECT_FLOAT_EQ(platform->getViewOffset().y, -c.slide);
        box->getImpl()->closeKeyboard();
        EXPECT_FALSE(platform->isKeyboardShown());
        EXPECT_EQ(platform->getViewOffset(), Vec2::ZERO);
        box->removeFromParent();
    }
}

TEST_F(EditBoxTest, EditingEndsWithDidEndThenReturn)
{
    EditBox* box = addBox(100);
    tapPlatform(Vec2(64, 100));
    EXPECT_FALSE(impl(box)->getLabel()->isVisible());
    EXPECT_FALSE(impl(box)->getPlaceHolderLabel()->isVisible());
    EXPECT_FALSE(field(box)->isHidden());
    EXPECT_EQ(field(box)->getSuperview(), platform);
    platform->typeText("ab");
    // While editing, the field's text is drawn where the field lies.
    EXPECT_TRUE(impl(box)->getEditingLabel()->isVisible());
    EXPECT_EQ(impl(box)->getEditingLabel()->getString(), "ab");
    platform->typeText("\n"); // the return key
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"begin", "changed ab", "end", "return"}));
    EXPECT_EQ(recorder.returnKey, std::vector<bool>{true});
    EXPECT_FALSE(impl(box)->isEndingOnReturn());
    EXPECT_FALSE(impl(box)->isEditing());
    EXPECT_TRUE(field(box)->isHidden());
    EXPECT_FALSE(impl(box)->getEditingLabel()->isVisible());
    EXPECT_TRUE(impl(box)->getLabel()->isVisible());
    EXPECT_EQ(impl(box)->getLabel()->getString(), "ab");
    EXPECT_EQ(box->getText(), "ab");

    // A touch elsewhere ends it the same way.
    recorder.events.clear();
    tapPlatform(Vec2(64, 100));
    platform->typeDeleteBackward();
    tapPlatform(Vec2(5, 5));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"begin", "changed a", "end", "return"}));
    EXPECT_EQ(box->getText(), "a");

    // And so does leaving the scene; neither is the return key.
    recorder.events.clear();
    tapPlatform(Vec2(64, 100));
    box->removeFromParent();
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"begin", "end", "return"}));
    EXPECT_EQ(recorder.returnKey, (std::vector<bool>{true, false, false}));
    EXPECT_FALSE(platform->isKeyboardShown());
}

TEST_F(EditBoxTest, AnotherBoxTakingOverWorksOutItsOwnSlide)
{
    EditBox* upper = addBox(30);
    EditBox* lower = addBox(10);
    tapPlatform(Vec2(64, 30));
    EXPECT_FLOAT_EQ(platform->getViewOffset().y, -34);
    // The lower box starts editing while the keyboard stays up: the upper
    // one lets go, and the show notice comes again on the next frame.
    lower->getImpl()->openKeyboard();
    EXPECT_FALSE(impl(upper)->isEditing());
    EXPECT_TRUE(impl(lower)->isEditing());
    EXPECT_TRUE(platform->isKeyboardShown());
    tick();
    EXPECT_FLOAT_EQ(platform->getViewOffset().y, -54); // 50 - (0 - 4)
    EXPECT_FLOAT_EQ(lower->getAdjustHeight(), 54);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"begin", "begin", "end", "return"}));
}

TEST_F(EditBoxTest, TheLimitCountsUTF16UnitsAndRefusesWholeChanges)
{
    EditBox* box = addBox(100);
    box->setMaxLength(5);
    EXPECT_EQ(box->getImpl()->getMaxLength(), 5);
    tapPlatform(Vec2(64, 100));
    struct Step {
        const char* typed;
        const char* after;
    } steps[] = {
        {"abcdef", ""},                  // six units pasted at once: refused whole
        {"abc", "abc"},
        {"\xF0\x9F\x98\x80", "abc\xF0\x9F\x98\x80"}, // U+1F600: two units, five in all
        {"d", "abc\xF0\x9F\x98\x80"},    // a sixth unit
    };
    for (const Step& s : steps) {
        platform->typeText(s.typed);
        EXPECT_EQ(box->getText(), s.after) << "after typing " << s.typed;
    }
    // Deleting frees the units of the character deleted.
    platform->typeDeleteBackward();
    platform->typeText("\xC3\xA9\xC3\xA9"); // two units
    EXPECT_EQ(box->getText(), "abc\xC3\xA9\xC3\xA9");
}

TEST_F(EditBoxTest, ObjectReplacementCharactersNeverLeaveTheBox)
{
    EditBox* box = addBox(100);
    box->setText("a\xEF\xBF\xBC" "b\xEF\xBF\xBC");
    EXPECT_EQ(box->getText(), "ab");
    EXPECT_EQ(impl(box)->getLabel()->getString(), "ab");
    tapPlatform(Vec2(64, 100));
    platform->typeText("\xEF\xBF\xBC" "c");
    EXPECT_EQ(recorder.events.back(), "changed abc");
}

TEST_F(EditBoxTest, SecureEntryShowsOneBulletPerCharacter)
{
    EditBox* box = addBox(100);
    box->setInputFlag(EditBox::InputFlag::PASSWORD);
    EXPECT_TRUE(field(box)->isSecureTextEntry());
    box->setText("a\xC3\xA9\xE2\x82\xAC"); // a, é (two bytes), € (three bytes)
    EXPECT_EQ(impl(box)->getLabel()->getString(), "\xE2\x97\x8F\xE2\x97\x8F\xE2\x97\x8F");
    EXPECT_EQ(box->getText(), "a\xC3\xA9\xE2\x82\xAC");
}

TEST_F(EditBoxTest, TheInactiveLabelKeepsTenPointsFromTheRightEdge)
{
    EditBox* box = addBox(100, Size(60, 20));
    box->setText("a line far too long for a box sixty points wide");
    Label* label = impl(box)->getLabel();
    EXPECT_FLOAT_EQ(label->getDimensions().width, 50);
    EditBox* roomy = addBox(30);
    roomy->setText("ok");
    EXPECT_FLOAT_EQ(impl(roomy)->getLabel()->getDimensions().width, 0); // unbounded
}

TEST_F(EditBoxTest, SettingsReachThePlatformField)
{
    EditBox* box = addBox(100);
    using host::editbox::KeyboardType;
    using host::editbox::ReturnKeyType;
    const std::pair<EditBox::InputMode, KeyboardType> modes[] = {
        {EditBox::InputMode::EMAIL_ADDRESS, KeyboardType::EmailAddress},
        {EditBox::InputMode::NUMERIC, KeyboardType::DecimalPad},
        {EditBox::InputMode::PHONE_NUMBER, KeyboardType::PhonePad},
        {EditBox::InputMode::URL, KeyboardType::URL},
        {EditBox::InputMode::DECIMAL, KeyboardType::DecimalPad},
        {EditBox::InputMode::SINGLE_LINE, KeyboardType::Default},
    };
    for (const auto& [mode, keyboard] : modes) {
        box->setInputMode(mode);
        EXPECT_EQ(field(box)->keyboardType(), keyboard) << static_cast<int>(mode);
    }
    const std::pair<EditBox::KeyboardReturnType, ReturnKeyType> returns[] = {
        {EditBox::KeyboardReturnType::DONE, ReturnKeyType::Done},
        {EditBox::KeyboardReturnType::SEND, ReturnKeyType::Send},
        {EditBox::KeyboardReturnType::SEARCH, ReturnKeyType::Search},
        {EditBox::KeyboardReturnType::GO, ReturnKeyType::Go},
        {static_cast<EditBox::KeyboardReturnType>(9), ReturnKeyType::Default},
    };
    for (const auto& [type, key] : returns) {
        box->setReturnType(type);
        EXPECT_EQ(field(box)->returnKeyType(), key) << static_cast<int>(type);
    }
    box->setInputFlag(EditBox::InputFlag::SENSITIVE);
    EXPECT_EQ(field(box)->autocorrectionType(), host::editbox::AutocorrectionType::No);
    box->setInputFlag(EditBox::InputFlag::INITIAL_CAPS_WORD);
    EXPECT_EQ(field(box)->autocapitalizationType(), host::editbox::AutocapitalizationType::Words);

    box->setFont("DejaVu Sans", 12);
    EXPECT_EQ(field(box)->fontName(), "DejaVu Sans");
    EXPECT_FLOAT_EQ(field(box)->fontSize(), 12);
    EXPECT_EQ(impl(box)->getLabel()->getSystemFontName(), "DejaVu Sans");
    box->setFontColor(Color3B(255, 0, 0));
    EXPECT_FLOAT_EQ(field(box)->textColor().r, 1);
    EXPECT_EQ(impl(box)->getLabel()->getColor(), Color3B(255, 0, 0));
    box->setPlaceholderFontColor(Color3B(0, 255, 0));
    EXPECT_EQ(impl(box)->getPlaceHolderLabel()->getColor(), Color3B(0, 255, 0));
}

} // namespace
} // namespace e2d::test
