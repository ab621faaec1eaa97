// The IME text label, driven through the IME dispatcher as the platform view
// drives it: typing, back-space over one- and two-byte characters, a line
// feed ending input, the place-holder and its colour while empty, secure
// bullets, a delegate refusing each step, and the keyboard shown and hidden
// through the director's GL view (a headless view records it).

#include "engine/core/AutoreleasePool.h"
#include "engine/core/IMEDispatcher.h"
#include "engine/platform/linux/E2DEAGLView.h"
#include "engine/platform/linux/GLViewImpl.h"
#include "engine/scene/Director.h"
#include "engine/text/TextFieldTTF.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace e2d::test {
namespace {

const Color3B kPlaceHolderGrey(127, 127, 127);
const char* const kBullet = "\xE2\x80\xA2";

class TextFieldTTFTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The field reaches the keyboard through the director's GL view, so the headless view is
        // handed to the director before any test calls attachWithIME; a null view stops the test
        // here instead of crashing later.
        view = GLViewImpl::createHeadless("ime", Rect(0, 0, 64, 64));
        ASSERT_NE(view, nullptr);
        Director::getInstance()->setOpenGLView(view);
        ime = IMEDispatcher::sharedDispatcher();
        field = TextFieldTTF::create("your name", "Helvetica", 16);
    }

    void TearDown() override
    {
        // The pool is cleared on both sides of destroying the director: first the autoreleased
        // field and anything else the test made, then whatever the director's teardown
        // autoreleased, so nothing outlives the test.
        PoolManager::getInstance()->getCurrentPool()->clear();
        Director::destroyInstance();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // The headless view records the keyboard as its platform view's first-responder flag:
    // attaching sets it and detaching clears it.
    bool keyboardShown() const { return view->getPlatformView()->isFirstResponder(); }
    // What the label shows (the field's own getString answers the input).
    std::string shown() const { return field->Label::getString(); }
    // The length passed is the byte count, so a two-byte character arrives as two bytes in one
    // call.
    void type(const std::string& text) { ime->dispatchInsertText(text.c_str(), text.size()); }

    GLViewImpl* view = nullptr;
    IMEDispatcher* ime = nullptr;
    TextFieldTTF* field = nullptr;
};

// Records what the field asks and refuses what it is told to.
struct Delegate : TextFieldDelegate {
    // Each flag is returned as is from its callback, so true means refuse; drawItself true means
    // the delegate drew the field and the label must not draw.
    bool refuseAttach = false, refuseDetach = false, refuseInsert = false, refuseLineFeed = false,
         refuseDelete = false, drawItself = false;
    std::vector<std::string> calls;

    bool onTextFieldAttachWithIME(TextFieldTTF*) override
    {
        calls.push_back("attach");
        return refuseAttach;
    }
    bool onTextFieldDetachWithIME(TextFieldTTF*) override
    {
        calls.push_back("detach");
        return refuseDetach;
    }
    bool onTextFieldInsertText(TextFieldTTF*, const char* text, size_t length) override
    {
        const std::string inserted(text, length);
        calls.push_back("insert " + inserted);
        // A lone line feed is answered by refuseLineFeed and any other text by refuseInsert, so a
        // test can refuse only the line feed.
        return inserted == "\n" ? refuseLineFeed : refuseInsert;
    }
    bool onTextFieldDeleteBackward(TextFieldTTF*, const char* text, size_t length) override
    {
        calls.push_back("delete " + std::string(text, length));
        return refuseDelete;
    }
    bool onVisit(TextFieldTTF*, Renderer*, const Mat4&, uint32_t) override
    {
        calls.push_back("visit");
        return drawItself;
    }
};

TEST_F(TextFieldTTFTest, TypingAndBackSpaceWithThePlaceHolderWhenEmpty)
{
    EXPECT_EQ(shown(), "your name");
    EXPECT_EQ(field->getColor(), kPlaceHolderGrey) << "a system font shows its colours as the node colour";
    EXPECT_EQ(field->getSystemFontName(), "Helvetica");
    EXPECT_FLOAT_EQ(field->getSystemFontSize(), 16);
    EXPECT_FALSE(keyboardShown());

    ASSERT_TRUE(field->attachWithIME());
    EXPECT_TRUE(keyboardShown());
    EXPECT_EQ(ime->getAttachedDelegate(), field);

    type("ab");
    EXPECT_EQ(field->getString(), "ab");
    EXPECT_EQ(field->getContentText(), "ab");
    EXPECT_EQ(shown(), "ab");
    // The count is in characters, not bytes: after "x" and one two-byte character it is 2, not 3.
    EXPECT_EQ(field->getCharCount(), 2);
    EXPECT_EQ(field->getColor(), Color3B::WHITE);

    ime->dispatchDeleteBackward();
    EXPECT_EQ(field->getString(), "a");
    ime->dispatchDeleteBackward();
    EXPECT_EQ(field->getString(), "");
    EXPECT_EQ(shown(), "your name");
    EXPECT_EQ(field->getColor(), kPlaceHolderGrey);
    EXPECT_EQ(field->getCharCount(), 0);
    // Back-space on empty input reaches nothing and the place-holder stays.
    ime->dispatchDeleteBackward(); // nothing left: nothing happens
    EXPECT_EQ(shown(), "your name");

    // A two-byte character goes whole.
    type("x\xC3\xA9");
    EXPECT_EQ(field->getCharCount(), 2);
    ime->dispatchDeleteBackward();
    EXPECT_EQ(field->getString(), "x");

    // The platform view's own text goes the same way.
    view->getPlatformView()->insertText("yz");
    EXPECT_EQ(field->getString(), "xyz");
    // A width above 10 shows the label was laid out with "xyz" and not with an empty string.
    EXPECT_GT(field->getContentSize().width, 10) << "the label shows the input";

    // Colours apply to what they colour.
    field->setColorSpaceHolder(Color3B(10, 20, 30));
    // The place-holder colour is set as a Color3B and read back as a Color4B with alpha 255.
    EXPECT_EQ(field->getColorSpaceHolder(), Color4B(10, 20, 30, 255));
    EXPECT_EQ(field->getColor(), Color3B::WHITE) << "input is shown in the text colour";
    field->setTextColor(Color4B(200, 100, 0, 255));
    EXPECT_EQ(field->getColor(), Color3B(200, 100, 0));
    // Emptying the input brings back the place-holder in its own colour, not the text colour.
    field->setString("");
    EXPECT_EQ(field->getColor(), Color3B(10, 20, 30));
    field->setPlaceHolder("who?");
    EXPECT_EQ(shown(), "who?");
    EXPECT_EQ(field->getPlaceHolder(), "who?");
}

TEST_F(TextFieldTTFTest, ALineFeedEndsInput)
{
    ASSERT_TRUE(field->attachWithIME());
    // The line feed detaches the field, so "y" after it arrives with nobody attached and is
    // dropped.
    type("x\ny");
    EXPECT_EQ(field->getString(), "x") << "nothing after the line feed is typed";
    EXPECT_FALSE(keyboardShown());
    EXPECT_EQ(ime->getAttachedDelegate(), nullptr);

    ASSERT_TRUE(field->attachWithIME());
    type("\n");
    EXPECT_EQ(field->getString(), "x") << "a lone line feed only detaches";
    EXPECT_FALSE(keyboardShown());

    type("more"); // nobody is attached now
    EXPECT_EQ(field->getString(), "x");
}

TEST_F(TextFieldTTFTest, SecureEntryShowsOneBulletPerByte)
{
    ASSERT_TRUE(field->attachWithIME());
    field->setSecureTextEntry(true);
    EXPECT_TRUE(field->isSecureTextEntry());
    EXPECT_EQ(shown(), "your name") << "the place-holder is never masked";

    // Secure entry shows one bullet per byte: this two-byte character shows two bullets, while
    // getCharCount still counts one character.
    type("\xC3\xA9");
    EXPECT_EQ(shown(), std::string(kBullet) + kBullet) << "two bytes, two bullets";
    EXPECT_EQ(field->getString(), "\xC3\xA9");
    EXPECT_EQ(field->getCharCount(), 1);
    type("a");
    EXPECT_EQ(shown(), std::string(kBullet) + kBullet + kBullet);

    field->setSecureTextEntry(false);
    EXPECT_EQ(shown(), "\xC3\xA9" "a");
}

TEST_F(TextFieldTTFTest, ADelegateMayRefuseEachStep)
{
    Delegate delegate;
    field->setDelegate(&delegate);
    EXPECT_EQ(field->getDelegate(), &delegate);

    delegate.refuseAttach = true;
    EXPECT_FALSE(field->attachWithIME());
    EXPECT_FALSE(keyboardShown());
    delegate.refuseAttach = false;
    ASSERT_TRUE(field->attachWithIME());

    delegate.refuseDetach = true;
    // A refused detach returns false and leaves both the keyboard and the attachment as they were.
    EXPECT_FALSE(field->detachWithIME());
    EXPECT_TRUE(keyboardShown()) << "the keyboard stays";
    delegate.refuseDetach = false;

    // A refused insertion keeps the input and the keyboard, line feed and all.
    delegate.refuseInsert = true;
    // The delegate is asked about "no" first; refused, the text is dropped and the line feed after
    // it never reaches the delegate, so the field stays attached.
    type("no\n");
    EXPECT_EQ(field->getString(), "");
    EXPECT_TRUE(keyboardShown());
    delegate.refuseInsert = false;

    // The line feed is asked about on its own.
    delegate.refuseLineFeed = true;
    type("ok\n");
    EXPECT_EQ(field->getString(), "ok");
    EXPECT_TRUE(keyboardShown());
    delegate.refuseLineFeed = false;

    type("\xC3\xA9");
    delegate.refuseDelete = true;
    ime->dispatchDeleteBackward();
    EXPECT_EQ(field->getString(), "ok\xC3\xA9");
    delegate.refuseDelete = false;

    // Trace: a refused attach, an accepted one, a refused detach, "no" refused with no line-feed
    // call, "ok" accepted then its line feed refused, the two-byte character inserted, and its
    // refused back-space, which hands over both of its bytes.
    const std::vector<std::string> expected = {
        "attach", "attach", "detach", "insert no", "insert ok", "insert \n", "insert \xC3\xA9", "delete \xC3\xA9",
    };
    EXPECT_EQ(delegate.calls, expected);

    // A delegate that draws the field itself keeps the label from drawing.
    Renderer* renderer = Director::getInstance()->getRenderer();
    delegate.drawItself = true;
    // With drawItself true the label builds no text sprite, so it has no children afterwards.
    field->visit(renderer, Mat4::IDENTITY, 0);
    EXPECT_EQ(field->getChildrenCount(), 0) << "the label did not build its text";
    delegate.drawItself = false;
    field->visit(renderer, Mat4::IDENTITY, 0);
    EXPECT_EQ(field->getChildrenCount(), 1) << "the label's text sprite";
    EXPECT_EQ(delegate.calls.back(), "visit");
    // The delegate lives on the stack and ends with the test, while the field lives until TearDown
    // clears the pool, so the field must drop it first.
    field->setDelegate(nullptr);
}

TEST_F(TextFieldTTFTest, AFieldThatGoesAwayLetsGoOfTheKeyboard)
{
    ASSERT_TRUE(field->attachWithIME());
    // The retain keeps the field alive through the pool clear, so the release that follows is the
    // one that destroys it, and destruction must detach it from the IME.
    field->retain();
    PoolManager::getInstance()->getCurrentPool()->clear();
    field->release();
    // Nulled because the object is gone and nothing may touch it afterwards.
    field = nullptr;
    EXPECT_EQ(ime->getAttachedDelegate(), nullptr);
    EXPECT_FALSE(keyboardShown());
    // With no delegate attached, the typed text has nowhere to go and is dropped.
    type("x"); // dropped: nobody is attached
}

} // namespace
} // namespace e2d::test
