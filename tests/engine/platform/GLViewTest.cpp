/*
 * Tests GLView's engine-side arithmetic on a view with no platform surface. The areas covered are
 * design-resolution policies turning a frame into scales, a viewport and a visible area;
 * degenerate sizes; viewport and scissor boxes converted from points to GL pixels; and platform
 * touch batches turned into touch events. FakeGLView stubs out the platform methods and exposes
 * the touch slot table. Its views are autoreleased, so each test drains the pool and destroys the
 * director, whose window size follows the design size. The touch fixture records every delivered
 * batch and cancels every begun id at the end, because the slot tables are shared.
 */
#include "engine/core/AutoreleasePool.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListenerTouch.h"
#include "engine/core/EventTouch.h"
#include "engine/core/Touch.h"
#include "engine/platform/GLView.h"
#include "engine/scene/Director.h"
#include "tests/engine/platform/LogCapture.h"
#include "tests/support/GLTest.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace e2d {
namespace {

// A GL view without a platform surface: the engine-side logic only.
class FakeGLView : public GLView {
public:
    // The frame is set before autorelease. Later design resolutions scale against that frame, and
    // the design size equals the frame until one is set.
    static FakeGLView* create(float width, float height)
    {
        auto* view = new FakeGLView();
        view->setFrameSize(width, height);
        view->autorelease();
        return view;
    }
    // The platform methods do nothing and isOpenGLReady returns true, leaving only GLView's own
    // arithmetic under test.
    void end() override {}
    bool isOpenGLReady() override { return true; }
    void swapBuffers() override {}
    void setIMEKeyboardState(bool) override {}

    using GLView::touchInSlot;
};

using test::LogCapture;

void drainPool()
{
    PoolManager::getInstance()->getCurrentPool()->clear();
}

// --- design resolution ------------------------------------------------------------------

struct PolicyCase {
    const char* name;
    Size frame;
    Size design;
    ResolutionPolicy policy;
    float scaleX, scaleY;
    Rect viewPort;
    Size designAfter;
    Size visibleSize;
    Vec2 visibleOrigin;
};

TEST(GLViewDesignResolution, PoliciesMapTheDesignAreaOntoTheFrame)
{
    // NO_BORDER picks the larger ratio, max(1136/960, 640/640) = 1.1833. FIXED_WIDTH scales by
    // 2048/960 = 2.1333.
    const float noBorder = 1136.0f / 960.0f;
    const float fixedWidth = 2048.0f / 960.0f;
    // Show all on the wider frame takes the smaller scale, 1, so the 960-wide viewport is centred
    // at (1136 - 960) / 2 = 88. No border makes the viewport 640 × 1.1833 = 757.33 tall from (640
    // - 757.33) / 2 = -58.67, with 640 / 1.1833 = 540.85 units visible from y 49.58. Fixed height
    // widens the design to 1136. Fixed width makes the design 1536 / 2.1333 = 720 tall.
    const PolicyCase cases[] = {
        {"show all, same aspect", {960, 640}, {480, 320}, ResolutionPolicy::SHOW_ALL, 2, 2, {0, 0, 960, 640},
         {480, 320}, {480, 320}, {0, 0}},
        {"show all, wider frame", {1136, 640}, {960, 640}, ResolutionPolicy::SHOW_ALL, 1, 1, {88, 0, 960, 640},
         {960, 640}, {960, 640}, {0, 0}},
        {"no border", {1136, 640}, {960, 640}, ResolutionPolicy::NO_BORDER, noBorder, noBorder,
         {0, -58.6667f, 1136, 757.333f}, {960, 640}, {960, 540.845f}, {0, 49.577f}},
        {"fixed height", {1136, 640}, {960, 640}, ResolutionPolicy::FIXED_HEIGHT, 1, 1, {0, 0, 1136, 640},
         {1136, 640}, {1136, 640}, {0, 0}},
        {"fixed width", {2048, 1536}, {960, 640}, ResolutionPolicy::FIXED_WIDTH, fixedWidth, fixedWidth,
         {0, 0, 2048, 1536}, {960, 720}, {960, 720}, {0, 0}},
        {"exact fit", {1136, 640}, {960, 640}, ResolutionPolicy::EXACT_FIT, noBorder, 1, {0, 0, 1136, 640},
         {960, 640}, {960, 640}, {0, 0}},
    };
    for (const PolicyCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeGLView* view = FakeGLView::create(c.frame.width, c.frame.height);
        view->setDesignResolutionSize(c.design.width, c.design.height, c.policy);
        EXPECT_NEAR(view->getScaleX(), c.scaleX, 1e-4f);
        EXPECT_NEAR(view->getScaleY(), c.scaleY, 1e-4f);
        const Rect& vp = view->getViewPortRect();
        EXPECT_NEAR(vp.origin.x, c.viewPort.origin.x, 1e-2f);
        EXPECT_NEAR(vp.origin.y, c.viewPort.origin.y, 1e-2f);
        EXPECT_NEAR(vp.size.width, c.viewPort.size.width, 1e-2f);
        EXPECT_NEAR(vp.size.height, c.viewPort.size.height, 1e-2f);
        EXPECT_EQ(view->getDesignResolutionSize(), c.designAfter);
        EXPECT_NEAR(view->getVisibleSize().width, c.visibleSize.width, 1e-2f);
        EXPECT_NEAR(view->getVisibleSize().height, c.visibleSize.height, 1e-2f);
        EXPECT_NEAR(view->getVisibleOrigin().x, c.visibleOrigin.x, 1e-2f);
        EXPECT_NEAR(view->getVisibleOrigin().y, c.visibleOrigin.y, 1e-2f);
        EXPECT_EQ(view->getVisibleRect().size, view->getVisibleSize());
        // The director's window is the (possibly changed) design size.
        EXPECT_EQ(Director::getInstance()->getWinSize(), c.designAfter);
    }
    drainPool();
    Director::destroyInstance();
}

TEST(GLViewDesignResolution, DegenerateSizesChangeNothing)
{
    FakeGLView* view = FakeGLView::create(960, 640);
    EXPECT_EQ(view->getDesignResolutionSize(), Size(960, 640)); // the frame size until set
    view->setDesignResolutionSize(480, 320, ResolutionPolicy::SHOW_ALL);
    view->setDesignResolutionSize(0, 100, ResolutionPolicy::EXACT_FIT); // ignored
    EXPECT_EQ(view->getDesignResolutionSize(), Size(480, 320));
    // The ignored call leaves the policy unchanged as well.
    EXPECT_EQ(view->getResolutionPolicy(), ResolutionPolicy::SHOW_ALL);

    // A frame without area keeps the scales and the viewport.
    view->setFrameSize(0, 640);
    // With a frame width of zero, the scale 2 from SHOW_ALL of 480 x 320 on 960 x 640 is kept.
    view->setDesignResolutionSize(480, 320, ResolutionPolicy::EXACT_FIT);
    EXPECT_EQ(view->getScaleX(), 2.0f);
    EXPECT_EQ(view->getViewPortRect().size, Size(960, 640));
    drainPool();
    Director::destroyInstance();
}

class GLViewBoxes : public test::GLTest {
protected:
    // A 64 x 64 GL test surface gives the viewport and scissor calls a context.
    GLViewBoxes() : GLTest(64, 64) {}
    void TearDown() override
    {
        drainPool();
        Director::destroyInstance();
        GLTest::TearDown();
    }
};

TEST_F(GLViewBoxes, ViewportAndScissorInPointsTruncateToPixels)
{
    FakeGLView* view = FakeGLView::create(64, 64);
    GLint box[4] = {};
    // At scale 1, x 0.6 and width 10.9 are truncated to 0 and 10, not rounded.
    view->setViewPortInPoints(0.6f, 0, 10.9f, 10);
    glGetIntegerv(GL_VIEWPORT, box);
    EXPECT_EQ(std::vector<GLint>(box, box + 4), (std::vector<GLint>{0, 0, 10, 10}));

    // Scale 2 with borders: the viewport origin shifts every box.
    view->setFrameSize(64, 48);
    // min(64/16, 48/16) = 3, and the 48-pixel-wide viewport is centred at (64 - 48) / 2 = 8.
    view->setDesignResolutionSize(16, 16, ResolutionPolicy::SHOW_ALL); // scale 3, viewport (8, 0, 48, 48)
    view->setViewPortInPoints(1, 2, 3.5f, 4);
    glGetIntegerv(GL_VIEWPORT, box);
    // Points are scaled by 3 and shifted by the viewport origin: x is 1 × 3 + 8 = 11, y is 2 × 3 =
    // 6, width 3.5 × 3 = 10.5 is truncated to 10, and height is 12.
    EXPECT_EQ(std::vector<GLint>(box, box + 4), (std::vector<GLint>{11, 6, 10, 12}));

    EXPECT_FALSE(view->isScissorEnabled());
    glEnable(GL_SCISSOR_TEST);
    // isScissorEnabled reflects the GL state itself, changed here straight through glEnable.
    EXPECT_TRUE(view->isScissorEnabled());
    glDisable(GL_SCISSOR_TEST);
    view->setScissorInPoints(2, 1, 4, 5);
    glGetIntegerv(GL_SCISSOR_BOX, box);
    // The box is x 2 × 3 + 8 = 14, y 3, width 4 × 3 = 12, height 5 × 3 = 15. getScissorRect
    // converts the box back to the points that were passed in.
    EXPECT_EQ(std::vector<GLint>(box, box + 4), (std::vector<GLint>{14, 3, 12, 15}));
    const Rect scissor = view->getScissorRect();
    EXPECT_EQ(scissor.origin, Vec2(2, 1));
    EXPECT_EQ(scissor.size, Size(4, 5));
}

// --- touches -------------------------------------------------------------------------------

struct Delivered {
    EventTouch::EventCode code;
    std::vector<int> ids;
    std::vector<Vec2> points; // in view coordinates, design units
};

class GLViewTouches : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A 960 x 640 frame with a 480 x 320 SHOW_ALL design gives scale 2, so every pixel
        // coordinate sent arrives halved.
        view = FakeGLView::create(960, 640);
        // Retained so the view survives pool drains until TearDown releases it.
        view->retain();
        view->setDesignResolutionSize(480, 320, ResolutionPolicy::SHOW_ALL);
        EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
        dispatcher->setEnabled(true);
        auto* listener = EventListenerTouchAllAtOnce::create();
        // One recorder serves all four phases. Each batch becomes a single Delivered entry holding
        // the event code, the slot ids and the view locations.
        auto record = [this](const std::vector<Touch*>& touches, Event* event) {
            Delivered d;
            d.code = static_cast<EventTouch*>(event)->getEventCode();
            for (Touch* touch : touches) {
                d.ids.push_back(touch->getId());
                d.points.push_back(touch->getLocationInView());
            }
            delivered.push_back(d);
        };
        listener->onTouchesBegan = record;
        listener->onTouchesMoved = record;
        listener->onTouchesEnded = record;
        listener->onTouchesCancelled = record;
        dispatcher->addEventListenerWithFixedPriority(listener, 1);
    }
    void TearDown() override
    {
        // The touch tables are shared by every view: leave them empty.
        cancel(begun);
        view->release();
        drainPool();
        Director::destroyInstance();
    }

    void send(void (GLView::*handler)(int, intptr_t[], float[], float[]), std::vector<intptr_t> ids,
              float x = 100, float y = 60)
    {
        // Every finger in a batch gets the same x and y.
        std::vector<float> xs(ids.size(), x), ys(ids.size(), y);
        (view->*handler)(static_cast<int>(ids.size()), ids.data(), xs.data(), ys.data());
    }
    void begin(const std::vector<intptr_t>& ids, float x = 100, float y = 60)
    {
        // Every begun id is remembered so TearDown can cancel it; cancelling an id that has
        // already ended dispatches nothing.
        begun.insert(begun.end(), ids.begin(), ids.end());
        send(&GLView::handleTouchesBegin, ids, x, y);
    }
    void move(const std::vector<intptr_t>& ids, float x = 100, float y = 60) { send(&GLView::handleTouchesMove, ids, x, y); }
    void end(const std::vector<intptr_t>& ids) { send(&GLView::handleTouchesEnd, ids); }
    void cancel(const std::vector<intptr_t>& ids) { send(&GLView::handleTouchesCancel, ids); }

    // A second listener that retains every ended touch into `kept`.
    static void keepEndedTouches(std::vector<Touch*>* kept)
    {
        auto* keeper = EventListenerTouchAllAtOnce::create();
        keeper->onTouchesEnded = [kept](const std::vector<Touch*>& touches, Event*) {
            for (Touch* touch : touches) {
                // Retaining keeps the touch alive after the view lets it go, so the test can read
                // its reference count.
                touch->retain();
                kept->push_back(touch);
            }
        };
        Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(keeper, 2);
    }

    FakeGLView* view = nullptr;
    std::vector<intptr_t> begun;
    std::vector<Delivered> delivered;
};

TEST_F(GLViewTouches, APhaseOfSeveralFingersIsOneEventInDesignUnits)
{
    // Platform ids 1001 and 1002 become slots 0 and 1, and (100, 60) pixels at scale 2 becomes
    // (50, 30).
    begin({1001, 1002}, 100, 60); // pixels, scale 2
    move({1002}, 300, 200);
    end({1001, 1002});
    ASSERT_EQ(delivered.size(), 3u);
    EXPECT_EQ(delivered[0].code, EventTouch::EventCode::BEGAN);
    EXPECT_EQ(delivered[0].ids, (std::vector<int>{0, 1}));
    EXPECT_EQ(delivered[0].points[0], Vec2(50, 30));
    EXPECT_EQ(delivered[1].code, EventTouch::EventCode::MOVED);
    EXPECT_EQ(delivered[1].ids, std::vector<int>{1});
    // (300, 200) / 2 = (150, 100). Only the finger that moved appears in the batch.
    EXPECT_EQ(delivered[1].points[0], Vec2(150, 100));
    EXPECT_EQ(delivered[2].code, EventTouch::EventCode::ENDED);
    EXPECT_EQ(delivered[2].ids, (std::vector<int>{0, 1}));
}

TEST_F(GLViewTouches, AtMostFifteenFingersAndASixteenthIsIgnoredForItsWholeLife)
{
    std::vector<intptr_t> ids;
    for (intptr_t i = 0; i < 16; ++i) {
        ids.push_back(500 + i);
    }
    begin(ids);
    ASSERT_EQ(delivered.size(), 1u);
    // Fifteen slots: ids 500 to 514 take slots 0 to 14, and 515 gets none.
    ASSERT_EQ(delivered[0].ids.size(), 15u);
    EXPECT_EQ(delivered[0].ids.front(), 0);
    EXPECT_EQ(delivered[0].ids.back(), 14);

    // The sixteenth finger's moves and end carry an untracked id.
    move({515});
    end({515});
    EXPECT_EQ(delivered.size(), 1u);
}

TEST_F(GLViewTouches, AFreedSlotGoesToTheNextNewFinger)
{
    begin({1, 2, 3});
    end({2});
    begin({4});
    ASSERT_EQ(delivered.size(), 3u);
    EXPECT_EQ(delivered[2].ids, std::vector<int>{1}); // the lowest free slot, not slot 3
}

TEST_F(GLViewTouches, RepeatedBeginsAndUnknownIdsDispatchNothing)
{
    begin({7});
    begin({7});   // already down
    move({8});    // never began
    end({9});     // never began
    cancel({10}); // never began
    ASSERT_EQ(delivered.size(), 1u);
    // Cancelling a tracked id is dispatched as its own CANCELLED event.
    cancel({7});
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[1].code, EventTouch::EventCode::CANCELLED);
}

TEST_F(GLViewTouches, EndedTouchesDieUnlessAListenerKeepsThem)
{
    std::vector<Touch*> kept;
    keepEndedTouches(&kept);
    begin({21});
    end({21});
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0]->getReferenceCount(), 1u); // the view's reference is gone
    kept[0]->release();
}

TEST_F(GLViewTouches, AnEndBatchThatMeetsAnEmptySlotStillEndsAndReleasesTheOthers)
{
    LogCapture log;
    begin({31, 32, 33});
    // The system lost the middle finger: its slot is empty, its id still mapped.
    Touch*& lost = FakeGLView::touchInSlot(1);
    lost->release();
    lost = nullptr;

    std::vector<Touch*> ended;
    keepEndedTouches(&ended);
    end({31, 32, 33});
    ASSERT_EQ(delivered.size(), 2u);
    // The end batch skips the empty slot and logs it, but still ends the fingers in slots 0 and 2.
    EXPECT_EQ(delivered[1].ids, (std::vector<int>{0, 2}));
    EXPECT_TRUE(log.contains("empty slot"));
    for (Touch* touch : ended) {
        EXPECT_EQ(touch->getReferenceCount(), 1u); // released by the view
        touch->release();
    }

    // Every slot is free again: three new fingers take slots 0, 1 and 2.
    begin({34, 35, 36});
    // Slot 1 was freed along with slots 0 and 2, so the new fingers fill 0, 1 and 2.
    EXPECT_EQ(delivered.back().ids, (std::vector<int>{0, 1, 2}));
}

} // namespace
} // namespace e2d
