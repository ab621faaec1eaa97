// TextField: typing through the IME path with a length limit and a password
// mask, the four pending events drained once a frame in order, taking and
// giving up the keyboard by touch, and cloning.

#include "engine/core/IMEDispatcher.h"
#include "engine/platform/linux/E2DEAGLView.h"
#include "engine/text/Label.h"
#include "engine/widgets/TextField.h"
#include "tests/engine/widgets/WidgetStage.h"

#include <string>
#include <vector>

namespace e2d::test {
namespace {

using ui::TextField;

class TextFieldTest : public WidgetStage {
protected:
    // A field in the middle of the stage, in the running scene, recording
    // its events as "<frame>:<code>".
    TextField* addField()
    {
        TextField* field = TextField::create();
        EXPECT_NE(field, nullptr);
        field->setPosition(Vec2(64, 64));
        field->addEventListener([this](Ref*, TextField::EventType event) {
            events.push_back(std::to_string(frames) + ":" + std::to_string(static_cast<int>(event)));
        });
        scene->addChild(field);
        return field;
    }
    void step()
    {
        ++frames;
        tick();
    }
    // A tap on the field (or anywhere else).
    void tap(const Vec2& point)
    {
        touchBegin(point);
        touchEnd(point);
    }
    void type(const std::string& text) { view->getPlatformView()->typeText(text); }
    // What the label shows (the mask in password mode).
    static std::string shown(TextField* field) { return field->getTextFieldRenderer()->Label::getString(); }

    int frames = 0;
    std::vector<std::string> events;
};

TEST_F(TextFieldTest, ANewFieldShowsItsPlaceHolderInThonburiAtTwenty)
{
    TextField* field = TextField::create();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->getDescription(), "TextField");
    ui::UIE2DTextField* renderer = field->getTextFieldRenderer();
    EXPECT_EQ(renderer->getPlaceHolder(), "input words here");
    EXPECT_EQ(shown(field), "input words here");
    EXPECT_EQ(renderer->getSystemFontName(), "Thonburi");
    EXPECT_FLOAT_EQ(renderer->getSystemFontSize(), 20);
    // The stored font is not the renderer's until it is set.
    EXPECT_EQ(field->getFontName(), "Thonburi");
    EXPECT_EQ(field->getFontSize(), 10);
    EXPECT_TRUE(field->isTouchEnabled());
    // Ignoring its size, the widget takes the renderer's.
    EXPECT_TRUE(field->getContentSize().equals(renderer->getContentSize()));

    TextField* made = TextField::createWithPlaceHolder("name", "Helvetica", 14);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getPlaceHolder(), "name");
    EXPECT_EQ(made->getTextFieldRenderer()->getSystemFontName(), "Helvetica");
    EXPECT_FLOAT_EQ(made->getTextFieldRenderer()->getSystemFontSize(), 14);
}

TEST_F(TextFieldTest, TypingStopsAtTheMaximumLengthInCharacters)
{
    // Two-byte "é", three-byte "€", and a stray continuation byte (counted
    // with the character before it, never letting the text past the limit).
    struct Case {
        const char* name;
        int maxLength;
        const char* before;
        const char* typed;
        const char* after;
        bool reported; // an insert event follows
    } cases[] = {
        {"cut to what fits", 5, "abc", "defg", "abcde", true},
        {"at the limit nothing goes in", 5, "abcde", "x", "abcde", false},
        {"two-byte characters count once", 5, "\xC3\xA9\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9\xC3\xA9",
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", true},
        {"a cut never splits a character", 4, "ab", "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC",
         "ab\xE2\x82\xAC\xE2\x82\xAC", true},
        {"a stray byte is no free room", 2, "a\x80", "bc", "a\x80" "b", true},
        {"a limit of 0 takes nothing", 0, "", "abc", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextField* field = addField();
        field->setString(c.before);
        field->setMaxLengthEnabled(true);
        field->setMaxLength(c.maxLength);
        tap(Vec2(64, 64));
        step();
        events.clear();
        type(c.typed);
        step();
        EXPECT_EQ(field->getString(), c.after);
        EXPECT_EQ(events, c.reported ? std::vector<std::string>{std::to_string(frames) + ":2"}
                                     : std::vector<std::string>{});
        field->removeFromParent();
        events.clear();
    }
}

TEST_F(TextFieldTest, ALowerMaximumCutsTheTextAtOnce)
{
    TextField* field = addField();
    field->setString("h\xC3\xA9llo world");
    field->setMaxLengthEnabled(true);
    field->setMaxLength(4);
    EXPECT_EQ(field->getString(), "h\xC3\xA9ll");
}

TEST_F(TextFieldTest, PasswordModeShowsOneStyleCharacterPerCharacter)
{
    TextField* field = addField();
    field->setPasswordEnabled(true);
    tap(Vec2(64, 64));
    type("h\xC3\xA9llo");
    EXPECT_EQ(field->getString(), "h\xC3\xA9llo");
    EXPECT_EQ(shown(field), "*****");
    view->getPlatformView()->typeDeleteBackward();
    EXPECT_EQ(shown(field), "****");

    // With a maximum the mask is never longer than the limit.
    field->setMaxLengthEnabled(true);
    field->setMaxLength(3);
    EXPECT_EQ(field->getString(), "h\xC3\xA9l");
    EXPECT_EQ(shown(field), "***");

    // Only one printable ASCII character is taken as the style.
    struct Case {
        const char* style;
        const char* mask;
    } styles[] = {
        {"#", "###"},
        {"\xE2\x97\x8F", "###"}, // "●": three bytes
        {"", "###"},
        {" ", "###"},
        {"\x7F", "###"},
        {"ab", "###"},
        {"~", "~~~"},
    };
    for (const Case& c : styles) {
        field->setPasswordStyleText(c.style);
        EXPECT_EQ(shown(field), c.mask) << "style \"" << c.style << "\"";
        EXPECT_EQ(field->getPasswordStyleText(), c.style);
    }
}

TEST_F(TextFieldTest, SettingTextInPasswordModeReportsAnInsertion)
{
    TextField* field = addField();
    step(); // the renderer is its own delegate from here on
    field->setString("plain");
    step();
    EXPECT_TRUE(events.empty());

    field->setPasswordEnabled(true);
    field->setString("secret");
    EXPECT_EQ(shown(field), "******");
    step();
    EXPECT_EQ(events, (std::vector<std::string>{"3:2"}));
    EXPECT_EQ(field->getString(), "secret");
}

TEST_F(TextFieldTest, PendingEventsAreDrainedOnceAFrameInOrder)
{
    TextField* field = addField();
    step();
    tap(Vec2(64, 64)); // takes the keyboard
    EXPECT_TRUE(view->getPlatformView()->isFirstResponder());
    step();
    type("a");
    type("b"); // one insert event for both
    step();
    view->getPlatformView()->typeDeleteBackward();
    step();
    EXPECT_EQ(field->getString(), "a");

    // Touching the field again re-attaches it: detach then attach, one frame.
    tap(Vec2(64, 64));
    step();
    // A touch elsewhere lets the keyboard go.
    tap(Vec2(4, 124));
    step();
    EXPECT_FALSE(view->getPlatformView()->isFirstResponder());
    // A touch elsewhere when the field no longer holds it reports nothing.
    tap(Vec2(4, 124));
    step();
    EXPECT_EQ(events, (std::vector<std::string>{"2:0", "3:2", "4:3", "5:1", "5:0", "6:1"}));

    // Typed text and a newline ends input: the text stays, the keyboard goes.
    events.clear();
    tap(Vec2(64, 64));
    type("c\nd");
    step();
    EXPECT_EQ(field->getString(), "ac");
    EXPECT_EQ(events, (std::vector<std::string>{"8:1", "8:0", "8:2"}));
}

TEST_F(TextFieldTest, NothingIsDrainedOutsideARunningScene)
{
    TextField* field = addField();
    step();
    tap(Vec2(64, 64));
    field->retain();
    field->removeFromParent();
    step();
    EXPECT_TRUE(events.empty());
    scene->addChild(field);
    field->release();
    step();
    EXPECT_EQ(events, (std::vector<std::string>{"3:0"}));
}

TEST_F(TextFieldTest, TheTouchAreaReplacesTheContentRectangleForHitTesting)
{
    TextField* field = addField();
    field->setTouchSize(Size(20, 10));
    EXPECT_TRUE(field->getTouchSize().equals(Size(20, 10)));
    const Vec2 origin = field->convertToWorldSpace(Vec2::ZERO);
    // The area is centred on the node's origin by the anchor.
    EXPECT_FALSE(field->hitTest(origin + Vec2(-5, -2)));
    field->setTouchAreaEnabled(true);
    EXPECT_TRUE(field->hitTest(origin + Vec2(-5, -2)));
    EXPECT_TRUE(field->hitTest(origin + Vec2(10, 5))); // edges included
    EXPECT_FALSE(field->hitTest(origin + Vec2(11, 0)));
    EXPECT_FALSE(field->hitTest(field->convertToWorldSpace(Vec2(20, 10))));
}

TEST_F(TextFieldTest, AClonedFieldTakesTheModelsSettings)
{
    TextField* model = TextField::createWithPlaceHolder("who?", "Helvetica", 16);
    model->setMaxLengthEnabled(true);
    model->setMaxLength(3);
    model->setString("abcdef");
    model->setPasswordEnabled(true);
    model->setPasswordStyleText("#");
    model->getTextFieldRenderer()->setInsertText(true);
    int heard = 0;
    model->addEventListener([&heard](Ref*, TextField::EventType) { ++heard; });

    auto* copy = dynamic_cast<TextField*>(model->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getPlaceHolder(), "who?");
    EXPECT_EQ(copy->getFontName(), "Helvetica");
    EXPECT_EQ(copy->getFontSize(), 16);
    EXPECT_EQ(copy->getString(), "abc");
    EXPECT_EQ(copy->getMaxLength(), 3);
    EXPECT_TRUE(copy->isPasswordEnabled());
    EXPECT_EQ(shown(copy), "###");
    EXPECT_TRUE(copy->getTextFieldRenderer()->getInsertText());
    scene->addChild(copy);
    step();
    EXPECT_EQ(heard, 1);
}

} // namespace
} // namespace e2d::test
