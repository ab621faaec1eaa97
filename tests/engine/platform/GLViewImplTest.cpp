// The Linux platform views behind GLViewImpl, on the headless surface:
// formats and framebuffers, sizes and content scale, touch batches, the
// text-input gate and the keyboard notifications' arithmetic, and the
// overlay views that can hold the keyboard in the view's place.

#include "engine/core/AutoreleasePool.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListenerTouch.h"
#include "engine/core/IMEDispatcher.h"
#include "engine/core/Touch.h"
#include "engine/platform/linux/E2DEAGLView.h"
#include "engine/platform/linux/E2DHeadlessView.h"
#include "engine/platform/linux/E2DOverlayView.h"
#include "engine/platform/linux/GLViewImpl.h"
#include "engine/scene/Director.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace e2d {
namespace {

// Clears the current autorelease pool. This releases objects whose only reference was the
// autorelease, such as the views from createHeadless, so a case's view is gone before the next
// case or check.
void drainPool()
{
    PoolManager::getInstance()->getCurrentPool()->clear();
}

// Sets the process-wide context attributes and the GL view formats back to
// their start values, or to the game's.
void useContextAttrs(bool gameAttrs)
{
    // Default-constructed attributes are the start values. The game's attributes are 8 bits per
    // colour channel, 24 depth bits and 8 stencil bits.
    GLContextAttrs attrs;
    if (gameAttrs) {
        attrs.redBits = attrs.greenBits = attrs.blueBits = attrs.alphaBits = 8;
        attrs.depthBits = 24;
        attrs.stencilBits = 8;
    }
    GLView::setGLContextAttrs(attrs);
    // Both branches reset the static formats to RGB565 and 24-bit depth. In the game case the
    // RGBA8 colour buffer and packed depth-stencil buffer therefore follow from the context
    // attributes, as the first test checks.
    GLViewImpl::pixelFormat = kEAGLColorFormatRGB565;
    GLViewImpl::depthFormat = kGLDepthComponent24OES;
}

class PlatformViewTest : public ::testing::Test {
protected:
    // The context attributes and formats are process-wide statics, so every test restores them.
    // The pool is drained before the director is destroyed.
    void TearDown() override
    {
        drainPool();
        Director::destroyInstance();
        useContextAttrs(false);
    }
};

GLint renderbufferParameter(GLuint renderbuffer, GLenum name)
{
    // Stays -1 if the query writes nothing.
    GLint value = -1;
    // Binding replaces the current renderbuffer as a side effect; the callers only read values
    // afterwards.
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, name, &value);
    return value;
}

GLint attachedObject(GLenum attachment)
{
    GLint name = -1;
    // Queries whatever framebuffer is bound, so the checks rely on the view leaving its own
    // framebuffer bound after creation.
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    return name;
}

TEST_F(PlatformViewTest, ContextAttributesChooseTheColourAndDepthBuffers)
{
    struct Case {
        const char* name;
        bool gameAttrs;
        GLint redBits, alphaBits;
        GLint depthFormat;
        GLint stencilBits;
        bool stencilAttached;
    };
    // With 8-bit attributes, the colour buffer is RGBA8 and one packed depth-stencil buffer serves
    // both attachments. With the defaults, the colour buffer is RGB565 with a plain 24-bit depth
    // buffer and nothing on the stencil attachment.
    const Case cases[] = {
        {"8/8/8/8, depth 24, stencil 8: RGBA8 and packed depth-stencil", true, 8, 8, GL_DEPTH24_STENCIL8_OES, 8, true},
        {"5/6/5/0: RGB565 and 24-bit depth", false, 5, 0, GL_DEPTH_COMPONENT24_OES, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useContextAttrs(c.gameAttrs);
        GLViewImpl* glView = GLViewImpl::createHeadless("formats", Rect(0, 0, 32, 16));
        ASSERT_NE(glView, nullptr);
        auto* view = static_cast<E2DHeadlessView*>(glView->getPlatformView());
        const E2DES2Renderer* fb = view->getRenderer();
        EXPECT_EQ(renderbufferParameter(fb->colorRenderBuffer(), GL_RENDERBUFFER_RED_SIZE), c.redBits);
        EXPECT_EQ(renderbufferParameter(fb->colorRenderBuffer(), GL_RENDERBUFFER_ALPHA_SIZE), c.alphaBits);
        ASSERT_NE(fb->depthBuffer(), 0u);
        EXPECT_EQ(renderbufferParameter(fb->depthBuffer(), GL_RENDERBUFFER_INTERNAL_FORMAT), c.depthFormat);
        // Only a lower bound of 16 bits is required, not an exact count.
        EXPECT_GE(renderbufferParameter(fb->depthBuffer(), GL_RENDERBUFFER_DEPTH_SIZE), 16);
        EXPECT_EQ(renderbufferParameter(fb->depthBuffer(), GL_RENDERBUFFER_STENCIL_SIZE), c.stencilBits);
        EXPECT_EQ(attachedObject(GL_DEPTH_ATTACHMENT), static_cast<GLint>(fb->depthBuffer()));
        EXPECT_EQ(attachedObject(GL_STENCIL_ATTACHMENT), c.stencilAttached ? static_cast<GLint>(fb->depthBuffer()) : 0);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        // Frees this case's view before the attributes change for the next case.
        drainPool();
    }
}

TEST_F(PlatformViewTest, WithoutADepthFormatNoDepthBufferIsMade)
{
    // A depth format of 0 asks for no depth renderbuffer at all.
    std::unique_ptr<E2DHeadlessView> view(E2DHeadlessView::create(Rect(0, 0, 8, 8), kEAGLColorFormatRGBA8, 0));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getRenderer()->depthBuffer(), 0u);
    EXPECT_EQ(attachedObject(GL_DEPTH_ATTACHMENT), 0);
    // Presenting still counts one frame even with no depth buffer.
    view->swapBuffers(); // nothing to discard
    EXPECT_EQ(view->getPresentedFrames(), 1u);
}

TEST_F(PlatformViewTest, PixelFormatNames)
{
    EXPECT_EQ(E2DEAGLView::convertPixelFormat(kEAGLColorFormatRGB565), kGLRGB565);
    // The format constant and the literal 565 name both give RGB565; any other string falls back
    // to RGBA8.
    EXPECT_EQ(E2DEAGLView::convertPixelFormat("EAGLColorFormat565"), kGLRGB565);
    EXPECT_EQ(E2DEAGLView::convertPixelFormat(kEAGLColorFormatRGBA8), kGLRGBA8OES);
    EXPECT_EQ(E2DEAGLView::convertPixelFormat("anything else"), kGLRGBA8OES);
}

TEST_F(PlatformViewTest, AContentScaleOfTwoDoublesThePixelsOfTheSurface)
{
    GLViewImpl* glView = GLViewImpl::createHeadless("retina", Rect(0, 0, 320, 480), 2.0f);
    ASSERT_NE(glView, nullptr);
    E2DEAGLView* view = glView->getPlatformView();
    // 320 x 480 points at scale 2 give a 640 x 960 pixel surface. The frame size and the design
    // resolution default to that pixel size.
    EXPECT_EQ(view->getWidth(), 640);
    EXPECT_EQ(view->getHeight(), 960);
    EXPECT_EQ(view->getSurfaceSize(), Size(640, 960));
    EXPECT_EQ(glView->getFrameSize(), Size(640, 960));
    EXPECT_EQ(glView->getDesignResolutionSize(), Size(640, 960));
    EXPECT_TRUE(glView->isRetinaDisplay());
    // Points are multiplied by the content scale: (10, 20) becomes (20, 40), and a 5 x 6 rect
    // becomes 10 x 12.
    EXPECT_EQ(view->convertPointFromViewToSurface(Vec2(10, 20)), Vec2(20, 40));
    EXPECT_EQ(view->convertRectFromViewToSurface(Rect(10, 20, 5, 6)).size, Size(10, 12));
}

TEST_F(PlatformViewTest, ViewsInOneShareGroupSeeEachOthersObjects)
{
    std::unique_ptr<E2DHeadlessView> first(E2DHeadlessView::create(Rect(0, 0, 8, 8), kEAGLColorFormatRGBA8, 0));
    GLuint texture = 0;
    // The texture is made right after the first view is created, in the context that creation left
    // current.
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    std::unique_ptr<E2DHeadlessView> shared(
        E2DHeadlessView::create(Rect(0, 0, 8, 8), kEAGLColorFormatRGBA8, 0, false, first.get()));
    std::unique_ptr<E2DHeadlessView> alone(E2DHeadlessView::create(Rect(0, 0, 8, 8), kEAGLColorFormatRGBA8, 0));
    ASSERT_TRUE(shared && alone);
    shared->makeCurrent();
    // The texture is visible in the shared view's context but not in the separate one.
    EXPECT_TRUE(glIsTexture(texture));
    alone->makeCurrent();
    EXPECT_FALSE(glIsTexture(texture));
    // The texture is deleted with the first view's context current again.
    first->makeCurrent();
    glDeleteTextures(1, &texture);
}

TEST_F(PlatformViewTest, OneBatchForwardsAtMostTenTouchesInPixels)
{
    GLViewImpl* glView = GLViewImpl::createHeadless("touches", Rect(0, 0, 320, 480), 2.0f);
    ASSERT_NE(glView, nullptr);
    Director* director = Director::getInstance();
    director->setOpenGLView(glView);
    std::vector<Vec2> began;
    auto* listener = EventListenerTouchAllAtOnce::create();
    listener->onTouchesBegan = [&began](const std::vector<Touch*>& touches, Event*) {
        for (Touch* touch : touches) {
            began.push_back(touch->getLocationInView());
        }
    };
    director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);

    std::vector<PlatformTouch> eleven;
    for (int i = 0; i < 11; ++i) {
        // Eleven touches with ids 100 to 110, one point apart in x, all at y 20.
        eleven.push_back(PlatformTouch{100 + i, 10.0f + i, 20.0f});
    }
    E2DEAGLView* view = glView->getPlatformView();
    view->touchesBegan(eleven);
    // Only ten of the eleven reach the listener, in one began event.
    ASSERT_EQ(began.size(), 10u);
    EXPECT_EQ(began[0], Vec2(20, 40)); // points x 2 = pixels = design units here
    // Cancelling the same batch clears the touch state before the view is destroyed.
    view->touchesCancelled(eleven);
}

// Records what the IME dispatcher hands a text object.
class TextObject : public IMEDelegate {
public:
    std::string text;
    int deletions = 0;
    std::vector<KeyboardNotificationInfo> willShow, didHide;

protected:
    // Both return true, so attachWithIME in the keyboard fixture succeeds and the dispatcher
    // routes text and notices here.
    bool canAttachWithIME() override { return true; }
    bool canDetachWithIME() override { return true; }
    void insertText(const char* t, size_t length) override { text.append(t, length); }
    void deleteBackward() override { ++deletions; }
    void keyboardWillShow(KeyboardNotificationInfo& info) override { willShow.push_back(info); }
    void keyboardDidHide(KeyboardNotificationInfo& info) override { didHide.push_back(info); }
};

// An overlay view that takes text and records it; it may refuse to let go.
class Field : public E2DOverlayView {
public:
    // The class name decides whether a touch on the game makes the field resign. The default name
    // counts as an edit box's field; "UIWebView" does not, as the later tests show.
    explicit Field(const char* className = "UICustomUITextField") : _className(className) {}
    const char* getClassName() const override { return _className; }
    bool canBecomeFirstResponder() const override { return true; }
    bool resignFirstResponder() override
    {
        ++resignations;
        // Every attempt is counted, even when holdOn refuses it; returning false keeps this field
        // as first responder.
        return holdOn ? false : E2DOverlayView::resignFirstResponder();
    }
    void insertText(const std::string& t) override { text += t; }
    void deleteBackward() override { ++deletions; }

    std::string text;
    int deletions = 0;
    int resignations = 0;
    bool holdOn = false;

private:
    const char* _className;
};

void expectRect(const Rect& actual, const Rect& expected)
{
    // A tolerance of 1e-3 absorbs float rounding from the scale conversions.
    EXPECT_NEAR(actual.origin.x, expected.origin.x, 1e-3f);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, 1e-3f);
    EXPECT_NEAR(actual.size.width, expected.size.width, 1e-3f);
    EXPECT_NEAR(actual.size.height, expected.size.height, 1e-3f);
}

class KeyboardTest : public PlatformViewTest {
protected:
    void SetUp() override
    {
        // Each keyboard test gets a 320 x 480 point view at content scale 2, so every point
        // measure is doubled in pixels.
        glView = GLViewImpl::createHeadless("keyboard", Rect(0, 0, 320, 480), 2.0f);
        ASSERT_NE(glView, nullptr);
        view = glView->getPlatformView();
        // Attaching makes `field` the delegate that receives the dispatched text and keyboard
        // notices.
        ASSERT_TRUE(field.attachWithIME());
    }
    GLViewImpl* glView = nullptr;
    E2DEAGLView* view = nullptr;
    TextObject field;
};

TEST_F(KeyboardTest, TextFlowsOnlyWhileTheEngineHoldsTheKeyboard)
{
    // The view refuses first-responder status until the engine asks for the keyboard.
    EXPECT_FALSE(view->canBecomeFirstResponder()); // the gate starts closed
    glView->setIMEKeyboardState(true);
    EXPECT_TRUE(view->isFirstResponder());
    EXPECT_TRUE(view->canBecomeFirstResponder());

    view->insertText("\xC3\xA9"); // "é": two bytes
    // Empty text inserts nothing. The delete reaches the delegate as exactly one deletion.
    view->insertText("");
    view->deleteBackward();
    EXPECT_EQ(field.text, "\xC3\xA9");
    EXPECT_EQ(field.deletions, 1);

    view->setMarkedText(std::string("a"));
    // A new marked text replaces the old one. unmarkText commits the last one, "ab"; the second
    // call has nothing left to commit.
    view->setMarkedText(std::string("ab"));
    view->unmarkText();
    view->unmarkText(); // nothing marked any more
    EXPECT_EQ(field.text, "\xC3\xA9" "ab");
    view->setMarkedText(std::string("lost"));
    view->insertText("!"); // typed text drops the marked text
    EXPECT_EQ(field.text, "\xC3\xA9" "ab!");
    EXPECT_FALSE(view->getMarkedText().has_value());

    // Closing the keyboard also closes the gate.
    glView->setIMEKeyboardState(false);
    EXPECT_FALSE(view->isFirstResponder());
    EXPECT_FALSE(view->canBecomeFirstResponder());
}

TEST_F(KeyboardTest, ShowAndHideNoticesCarryTheFrameInDesignUnits)
{
    // Portrait, 320 x 480 points at scale 2, design scale 1.
    view->setKeyboardFrame(Rect(0, 264, 320, 216));
    // The frame (0, 264, 320, 216) reaches the bottom of the 480-point view. Its bottom-up origin
    // y is therefore 480 - 264 - 216 = 0, and at content scale 2 the frame is (0, 0, 640, 432).
    glView->setIMEKeyboardState(true);
    ASSERT_EQ(field.willShow.size(), 1u);
    expectRect(field.willShow[0].end, Rect(0, 0, 640, 432));
    // The begin rect is the end rect moved down by its own height of 432.
    expectRect(field.willShow[0].begin, Rect(0, -432, 640, 432)); // slides up from below
    EXPECT_FLOAT_EQ(field.willShow[0].duration, E2DEAGLView::kKeyboardAnimationDuration);
    EXPECT_TRUE(view->isKeyboardShown());
    // While the keyboard is shown, the caret rect is non-zero but zero in height. Once it is
    // hidden, the caret rect is Rect::ZERO.
    EXPECT_EQ(view->caretRectForPosition().size.height, 0.0f);
    EXPECT_NE(view->caretRectForPosition(), Rect::ZERO);

    glView->setIMEKeyboardState(false);
    ASSERT_EQ(field.didHide.size(), 1u);
    // The hide notice begins where the show notice ended.
    expectRect(field.didHide[0].begin, Rect(0, 0, 640, 432));
    EXPECT_FALSE(view->isKeyboardShown());
    EXPECT_EQ(view->caretRectForPosition(), Rect::ZERO);

    // The stored will-show notice can be posted again.
    view->doAnimationWhenAnotherEditBeClicked();
    EXPECT_EQ(field.willShow.size(), 2u);
}

TEST_F(KeyboardTest, FramesAreTurnedByTheStatusBarOrientationWhenTheyComeInScreenAxes)
{
    struct Case {
        const char* name;
        InterfaceOrientation orientation;
        Rect expected; // design units (scale 1) at content scale 2
    };
    // A frame (10, 20, 30, 40) in points on a 320 x 480 point view.
    const Case cases[] = {
        {"portrait", InterfaceOrientation::PORTRAIT, {20, 840, 60, 80}},
        {"upside down", InterfaceOrientation::PORTRAIT_UPSIDE_DOWN, {560, 40, 60, 80}},
        {"home on the right", InterfaceOrientation::LANDSCAPE_RIGHT, {40, 20, 80, 60}},
        {"home on the left", InterfaceOrientation::LANDSCAPE_LEFT, {40, 560, 80, 60}},
    };
    // From here on, frames come in screen axes and are turned by the orientation each case sets.
    view->setKeyboardFramesInViewOrientation(false);
    // Portrait flips y: 480 - 20 - 40 = 420 points, so 840 pixels. Upside down flips x instead:
    // 320 - 10 - 30 = 280, so 560. The landscape cases swap the axes, making the size 40 x 30
    // points, or 80 x 60. Right maps the screen's y 20 to x 40 and x 10 to y 20; left also flips
    // the new y, from 280 to 560.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->setInterfaceOrientation(c.orientation);
        field.willShow.clear();
        KeyboardNotification notice;
        notice.name = KeyboardNotification::Name::WILL_SHOW;
        // Begin and end are identical, so only end is checked.
        notice.begin = notice.end = Rect(10, 20, 30, 40);
        view->onUIKeyboardNotification(notice);
        ASSERT_EQ(field.willShow.size(), 1u);
        expectRect(field.willShow[0].end, c.expected);
    }
}

TEST_F(KeyboardTest, ABorderBelowTheViewportAndTheDesignScaleAreTakenOut)
{
    // NO_BORDER on 640 x 960 pixels with a 640 x 1280 design... scale 1,
    // viewport y = -160.
    glView->setDesignResolutionSize(640, 1280, ResolutionPolicy::NO_BORDER);
    // NO_BORDER takes the larger scale, max(640/640, 960/1280) = 1. The 1280-unit design therefore
    // overhangs the 960-pixel frame by 160 at each end.
    ASSERT_FLOAT_EQ(glView->getViewPortRect().origin.y, -160.0f);
    KeyboardNotification notice;
    notice.name = KeyboardNotification::Name::WILL_SHOW;
    notice.begin = notice.end = Rect(0, 264, 320, 216);
    view->onUIKeyboardNotification(notice);
    ASSERT_EQ(field.willShow.size(), 1u);
    expectRect(field.willShow[0].begin, Rect(0, -160, 640, 592));
    // The keyboard's top edge at 432 pixels lies 432 + 160 = 592 design units above the design's
    // bottom edge, so the end rect spans 0 to 592.
    expectRect(field.willShow[0].end, Rect(0, 0, 640, 592));

    // Scale 2 in y halves the heights.
    glView->setDesignResolutionSize(640, 480, ResolutionPolicy::EXACT_FIT);
    // EXACT_FIT with 480 design units on 960 pixels gives a y scale of 2 and no border, so the
    // height is 432 / 2 = 216.
    view->onUIKeyboardNotification(notice);
    expectRect(field.willShow[1].end, Rect(0, 0, 640, 216));
}

TEST_F(KeyboardTest, TheViewSlidesOutOfTheKeyboardsWayAndBack)
{
    const Rect original = view->getFrame();
    // 100 design units at design scale 1 are 100 pixels, which is 50 points at content scale 2.
    // The frame origin's y therefore drops by 50.
    view->doAnimationWhenKeyboardMoveWithDuration(0.25f, 100); // design units, scale 1, content scale 2
    EXPECT_EQ(view->getFrame().origin, original.origin - Vec2(0, 50));
    // A negative distance returns the frame to its original place rather than moving it further.
    view->doAnimationWhenKeyboardMoveWithDuration(0.25f, -5); // negative distances count as 0
    EXPECT_EQ(view->getFrame(), original);

    view->setKeyboardFramesInViewOrientation(false);
    // In screen axes with LANDSCAPE_LEFT, the same slide runs along x instead of y.
    view->setInterfaceOrientation(InterfaceOrientation::LANDSCAPE_LEFT);
    view->doAnimationWhenKeyboardMoveWithDuration(0.25f, 100);
    EXPECT_EQ(view->getFrame().origin, original.origin - Vec2(50, 0));
}

TEST_F(KeyboardTest, OverlayViewsTakeTheKeyboardFromTheViewAndHandItOn)
{
    Field first, second;
    EXPECT_FALSE(first.becomeFirstResponder()); // not on the view yet
    view->addSubview(&first);
    view->addSubview(&second);
    // Subviews are kept in the order they were added.
    EXPECT_EQ(view->getSubviews(), (std::vector<E2DOverlayView*>{&first, &second}));

    // The view holds the keyboard; a field takes it over without the
    // keyboard going down, and typing follows the holder.
    glView->setIMEKeyboardState(true);
    view->typeText("a");
    // The field takes the keyboard from the view. Text typed before that went to the IME delegate;
    // text typed after it goes to the holder.
    ASSERT_TRUE(first.becomeFirstResponder());
    EXPECT_FALSE(view->isFirstResponder());
    EXPECT_FALSE(view->canBecomeFirstResponder()); // the gate closed again
    view->typeText("b");
    view->typeDeleteBackward();
    // Handing the keyboard from one field to another sends no new show or hide notice, as the
    // counts below check.
    ASSERT_TRUE(second.becomeFirstResponder());
    view->typeText("c");
    EXPECT_EQ(field.text, "a");
    EXPECT_EQ(first.text, "b");
    EXPECT_EQ(first.deletions, 1);
    EXPECT_EQ(second.text, "c");
    EXPECT_EQ(field.willShow.size(), 1u);
    EXPECT_TRUE(field.didHide.empty());
    EXPECT_TRUE(view->isKeyboardShown());

    // A holder that will not let go keeps it.
    second.holdOn = true;
    // second refuses to resign, so neither another field nor the view can take the keyboard.
    EXPECT_FALSE(first.becomeFirstResponder());
    EXPECT_FALSE(view->becomeFirstResponder());
    EXPECT_TRUE(second.isFirstResponder());

    // A touch on the game makes the first responding edit-box field resign;
    // the keyboard goes when the last holder lets go.
    second.holdOn = false;
    const int before = second.resignations;
    // A whole touch on the game view, begin and end, makes the holder resign once, because its
    // class name marks it as an edit box's field.
    view->touchesBegan({PlatformTouch{1, 10, 10}});
    view->touchesEnded({PlatformTouch{1, 10, 10}});
    EXPECT_EQ(second.resignations, before + 1);
    EXPECT_EQ(view->getKeyboardSubview(), nullptr);
    EXPECT_EQ(field.didHide.size(), 1u);
    EXPECT_FALSE(view->isKeyboardShown());
    // With no holder left, typed text is dropped.
    view->typeText("lost");
    EXPECT_EQ(second.text, "c");
}

TEST_F(KeyboardTest, AHolderThatGoesTakesTheKeyboardDown)
{
    {
        // Its class name is not an edit box's, so the touch below leaves it holding the keyboard.
        Field web("UIWebView");
        view->addSubview(&web);
        ASSERT_TRUE(web.becomeFirstResponder());
        // Only edit boxes' fields resign on a touch.
        view->touchesBegan({PlatformTouch{1, 10, 10}});
        view->touchesEnded({PlatformTouch{1, 10, 10}});
        EXPECT_TRUE(web.isFirstResponder());
    }
    // Leaving the scope destroys the field. It leaves the view's subviews and, as the holder,
    // takes the keyboard down with it.
    EXPECT_TRUE(view->getSubviews().empty());
    EXPECT_EQ(field.didHide.size(), 1u);

    // A view destroyed first lets its overlay views go.
    auto* other = GLViewImpl::createHeadless("other", Rect(0, 0, 32, 32));
    ASSERT_NE(other, nullptr);
    other->retain(); // as the director would; end() lets that reference go
    Field orphan;
    other->getPlatformView()->addSubview(&orphan);
    // end drops the retained reference and drainPool drops the autoreleased one. The view is then
    // destroyed and lets its overlay view go.
    other->end();
    drainPool();
    EXPECT_EQ(orphan.getSuperview(), nullptr);
}

TEST_F(KeyboardTest, TheSlideIsKeptAsTheViewOffset)
{
    view->doAnimationWhenKeyboardMoveWithDuration(0.25f, 100);
    EXPECT_EQ(view->getViewOffset(), Vec2(0, -50));
    view->doAnimationWhenKeyboardMoveWithDuration(0.25f, -100);
    EXPECT_EQ(view->getViewOffset(), Vec2::ZERO);
}

TEST_F(PlatformViewTest, LayoutDrawsAFrameOnlyForTheDirectorsView)
{
    GLViewImpl* glView = GLViewImpl::createHeadless("layout", Rect(0, 0, 16, 16));
    ASSERT_NE(glView, nullptr);
    auto* view = static_cast<E2DHeadlessView*>(glView->getPlatformView());
    // Resizing a view the director does not use changes the surface but draws nothing.
    view->resize(Size(24, 8));
    EXPECT_EQ(view->getSurfaceSize(), Size(24, 8));
    EXPECT_EQ(view->getPresentedFrames(), 0u); // not the director's view yet

    Director* director = Director::getInstance();
    director->setOpenGLView(glView);
    const uint32_t frames = director->getTotalFrames();
    view->resize(Size(32, 16));
    // Once it is the director's view, a resize draws exactly one director frame and presents it.
    EXPECT_EQ(director->getTotalFrames(), frames + 1);
    EXPECT_EQ(view->getPresentedFrames(), 1u);
    // Four bytes per pixel on a 32 x 16 surface: 2048 bytes.
    EXPECT_EQ(view->readPixels().size(), 32u * 16u * 4u);
}

TEST_F(PlatformViewTest, EndDropsThePlatformViewAndTheViewsOwnReference)
{
    GLViewImpl* glView = GLViewImpl::createHeadless("end", Rect(0, 0, 8, 8));
    ASSERT_NE(glView, nullptr);
    glView->retain(); // as the director would
    glView->retain(); // the test's own
    // Draining removes the autoreleased reference and leaves the two explicit ones.
    drainPool();
    ASSERT_EQ(glView->getReferenceCount(), 2u);
    // end releases the director's reference and drops the platform view, so the GL view stops
    // being ready.
    glView->end();
    EXPECT_EQ(glView->getReferenceCount(), 1u);
    EXPECT_FALSE(glView->isOpenGLReady());
    EXPECT_EQ(glView->getEAGLView(), nullptr);
    glView->swapBuffers(); // harmless without a platform view
    // The test's own reference, which is the last one.
    glView->release();
}

} // namespace
} // namespace e2d
