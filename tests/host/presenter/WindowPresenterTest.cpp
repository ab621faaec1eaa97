// The window presenter's text fields: each tree field is drawn and edited as
// an edit box over a headless GL view of the window's size, touched and typed
// into through the platform view as the window delivers them, while the
// tree's field keeps the text and its delegate decides.

#include "engine/core/AutoreleasePool.h"
#include "engine/platform/linux/E2DEAGLView.h"
#include "engine/platform/linux/GLViewImpl.h"
#include "engine/render/GLProgramCache.h"
#include "engine/render/GLProgramState.h"
#include "engine/render/GLStateCache.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/text/Label.h"
#include "engine/widgets/EditBox.h"
#include "engine/widgets/linux/EditBoxImplLinux.h"
#include "host/editbox/TextControl.h"
#include "host/presenter/WindowPresenter.h"
#include "host/ui/Snapshot.h"
#include "host/ui/TextField.h"
#include "tests/host/ui/UiFixture.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using host::ui::Rect;
using host::ui::TextField;

// Writes down what the field's delegate is asked; refuses what would make
// the text longer than `limit` bytes; resigns on the return key when told to.
class Manners : public host::ui::TextFieldDelegate {
public:
    bool shouldChangeCharacters(TextField& field, size_t, size_t length, const std::string& replacement) override
    {
        heard.push_back(replacement.empty() ? "<delete>" : replacement);
        return field.text().size() - length + replacement.size() <= limit;
    }
    bool textFieldShouldReturn(TextField& field) override
    {
        heard.push_back("<return>");
        if (resignOnReturn) {
            field.resignFirstResponder();
        }
        return true;
    }
    size_t limit = 64;
    bool resignOnReturn = true;
    std::vector<std::string> heard;
};

class WindowPresenterTest : public UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        // A panel of the tree over the game, holding the fields.
        panel = std::make_shared<host::ui::View>(Rect(100, 40, 360, 240));
        panel->setBackgroundColor(host::ui::Color::darkGrayColor());
        root->view()->addSubview(panel);

        e2d::GLContextAttrs attrs{8, 8, 8, 8, 24, 8};
        e2d::GLView::setGLContextAttrs(attrs);
        director = e2d::Director::getInstance();
        view = e2d::GLViewImpl::createHeadless("presenter", e2d::Rect(0, 0, 568, 320));
        ASSERT_NE(view, nullptr);
        director->setOpenGLView(view);
        director->setProjection(e2d::Director::PROJECTION_2D);
        director->runWithScene(e2d::Scene::create());
        director->setNextScene();
        platform = view->getPlatformView();
        presenter = std::make_unique<host::ui::WindowPresenter>(window, director);
    }
    void TearDown() override
    {
        presenter.reset();
        e2d::PoolManager::getInstance()->getCurrentPool()->clear();
        e2d::Director::destroyInstance();
        e2d::PoolManager::getInstance()->getCurrentPool()->clear();
        e2d::SpriteFrameCache::destroyInstance();
        e2d::GLProgramStateCache::destroyInstance();
        e2d::GLProgramCache::destroyInstance();
        e2d::GL::invalidateStateCache();
        UiFixture::TearDown();
    }

    std::shared_ptr<TextField> addField(const Rect& frame, Manners* manners)
    {
        auto field = std::make_shared<TextField>(frame);
        field->setDelegate(manners);
        panel->addSubview(field);
        return field;
    }
    void frame() { director->mainLoop(); }
    // A tap at the centre of `target` through the platform view, as the window
    // delivers it (window points from the top left).
    void tap(const host::ui::View& target)
    {
        host::ui::Point at = target.convertPointTo(
            host::ui::Point(target.bounds().midX(), target.bounds().midY()), nullptr);
        const std::vector<e2d::PlatformTouch> touch{{7, static_cast<float>(at.x), static_cast<float>(at.y)}};
        platform->touchesBegan(touch);
        platform->touchesEnded(touch);
    }
    e2d::ui::EditBoxImplLinux* impl(const host::ui::View& field)
    {
        e2d::ui::EditBox* box = presenter->editBoxFor(&field);
        return box ? static_cast<e2d::ui::EditBoxImplLinux*>(box->getImpl()) : nullptr;
    }

    std::shared_ptr<host::ui::View> panel;
    e2d::Director* director = nullptr;
    e2d::GLViewImpl* view = nullptr;
    e2d::E2DEAGLView* platform = nullptr;
    std::unique_ptr<host::ui::WindowPresenter> presenter;
};

TEST_F(WindowPresenterTest, EachFieldIsAnEditBoxWithTheFieldsSettings)
{
    Manners manners;
    auto field = addField(Rect(20, 80, 300, 40), &manners);
    field->setPlaceholder("请输入密码");
    field->setFont(host::ui::Font::system(15));
    field->setTextColor(host::ui::Color::rgb255(200, 100, 50, 1));
    field->setReturnKeyType(host::ui::ReturnKeyType::Done);
    field->setKeyboardType(host::ui::KeyboardType::EmailAddress);
    field->setSecureTextEntry(true);
    field->setText("abc");
    frame();

    e2d::ui::EditBox* box = presenter->editBoxFor(field.get());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(presenter->textNodeFor(field.get()), box);
    EXPECT_EQ(box->getPlaceHolder(), "请输入密码");
    EXPECT_EQ(box->getFontName(), host::ui::systemFontName());
    EXPECT_EQ(box->getFontSize(), 15);
    EXPECT_EQ(box->getFontColor(), e2d::Color3B(200, 100, 50));
    EXPECT_EQ(box->getReturnType(), e2d::ui::EditBox::KeyboardReturnType::DONE);
    EXPECT_EQ(box->getInputMode(), e2d::ui::EditBox::InputMode::EMAIL_ADDRESS);
    EXPECT_EQ(box->getText(), "abc");
    // The field's rectangle in the engine's window (y up), the text masked.
    EXPECT_EQ(box->getPosition(), e2d::Vec2(120, 320 - 160));
    EXPECT_EQ(box->getContentSize(), e2d::Size(300, 40));
    e2d::ui::EditBoxImplLinux* side = impl(*field);
    EXPECT_TRUE(side->getTextField()->isSecureTextEntry());
    EXPECT_EQ(side->getLabel()->getString(), "\xE2\x97\x8F\xE2\x97\x8F\xE2\x97\x8F");
    EXPECT_FALSE(side->isEditing());

    // Text set by the tree shows; secure entry taken back gives a plain box.
    field->setText("visible");
    field->setSecureTextEntry(false);
    frame();
    box = presenter->editBoxFor(field.get());
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(impl(*field)->getTextField()->isSecureTextEntry());
    EXPECT_EQ(impl(*field)->getLabel()->getString(), "visible");
    EXPECT_EQ(box->getPlaceHolder(), "请输入密码");

    // A field no longer drawn takes its box with it.
    field->removeFromSuperview();
    frame();
    EXPECT_EQ(presenter->editBoxFor(field.get()), nullptr);
}

TEST_F(WindowPresenterTest, TypingIntoTheBoxIsTypedIntoTheFieldThroughItsDelegate)
{
    Manners manners;
    manners.limit = 5;
    auto field = addField(Rect(20, 80, 300, 40), &manners);
    field->setSecureTextEntry(true);
    frame();

    tap(*field);
    EXPECT_TRUE(field->isFirstResponder());
    ASSERT_NE(impl(*field), nullptr);
    EXPECT_TRUE(impl(*field)->isEditing());
    EXPECT_TRUE(platform->holdsKeyboard());

    platform->typeText("abc");
    EXPECT_EQ(field->text(), "abc");
    platform->typeText("def"); // past the delegate's limit: refused whole
    EXPECT_EQ(field->text(), "abc");
    EXPECT_EQ(presenter->editBoxFor(field.get())->getText(), "abc");
    platform->typeDeleteBackward();
    EXPECT_EQ(field->text(), "ab");
    EXPECT_EQ(presenter->editBoxFor(field.get())->getText(), "ab");
    EXPECT_EQ(manners.heard, (std::vector<std::string>{"abc", "def", "<delete>"}));
    // While editing the box shows the mask of what the field holds.
    EXPECT_EQ(impl(*field)->getEditingLabel()->getString(), "\xE2\x97\x8F\xE2\x97\x8F");
    EXPECT_TRUE(impl(*field)->getEditingLabel()->isVisible());
}

TEST_F(WindowPresenterTest, ReturnIsTheFieldsReturnKeyAndATouchElsewhereIsNot)
{
    Manners first;
    Manners second;
    auto account = addField(Rect(20, 80, 300, 40), &first);
    auto password = addField(Rect(20, 140, 300, 40), &second);
    auto plain = std::make_shared<host::ui::View>(Rect(20, 200, 300, 30));
    panel->addSubview(plain);
    frame();

    // A touch on a plain view of the tree ends the box's editing, not the
    // field's: the box takes the keyboard back.
    tap(*account);
    platform->typeText("player1");
    tap(*plain);
    EXPECT_TRUE(account->isFirstResponder());
    frame();
    EXPECT_TRUE(impl(*account)->isEditing());
    EXPECT_EQ(first.heard, std::vector<std::string>{"player1"});

    // Field to field: the keyboard passes to the other box and stays up.
    tap(*password);
    EXPECT_TRUE(password->isFirstResponder());
    EXPECT_FALSE(impl(*account)->isEditing());
    EXPECT_TRUE(impl(*password)->isEditing());
    EXPECT_EQ(platform->getKeyboardSubview(), impl(*password)->getTextField());
    platform->typeText("secret12");
    EXPECT_EQ(password->text(), "secret12");
    EXPECT_EQ(account->text(), "player1");

    // A delegate that keeps editing on return keeps the box editing.
    second.resignOnReturn = false;
    platform->typeText("\n");
    EXPECT_TRUE(password->isFirstResponder());
    frame();
    EXPECT_TRUE(impl(*password)->isEditing());

    // One that resigns ends it, and the keyboard goes.
    second.resignOnReturn = true;
    platform->typeText("\n");
    EXPECT_FALSE(password->isFirstResponder());
    frame();
    EXPECT_FALSE(impl(*password)->isEditing());
    EXPECT_FALSE(platform->holdsKeyboard());
    EXPECT_EQ(second.heard, (std::vector<std::string>{"secret12", "<return>", "<return>"}));
    EXPECT_EQ(first.heard, std::vector<std::string>{"player1"});
}

TEST_F(WindowPresenterTest, AFieldThatGoesWhileEditingGivesTheKeyboardUp)
{
    Manners manners;
    auto field = addField(Rect(20, 80, 300, 40), &manners);
    frame();
    tap(*field);
    ASSERT_TRUE(platform->holdsKeyboard());

    field->removeFromSuperview();
    field.reset();
    frame();
    EXPECT_FALSE(platform->holdsKeyboard());
    EXPECT_EQ(platform->getKeyboardSubview(), nullptr);
    platform->typeText("lost"); // nobody takes it
    frame();
}

} // namespace
