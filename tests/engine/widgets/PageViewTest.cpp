// PageView: the layout pass and jumps, drags held at the first and last
// page, the 10-point turn threshold on release, the 0.2-second slide and
// its turning event, the take-over of a touch that began on a widget in a
// page, and cloning.

#include "engine/widgets/PageView.h"
#include "tests/engine/widgets/WidgetStage.h"

#include <cmath>
#include <string>
#include <vector>

namespace e2d::test {
namespace {

using ui::Layout;
using ui::PageView;
using ui::Widget;

// The view covers world (10, 10) … (110, 110).
class PageViewTest : public WidgetStage {
protected:
    // Builds a 100-point view with three named pages, and records every turning and editor event
    // as text in heard.
    void SetUp() override
    {
        WidgetStage::SetUp();
        // The base stage failed fatally, so there is no scene to build the view in.
        if (HasFatalFailure()) {
            return;
        }
        view = PageView::create();
        view->setContentSize(Size(100, 100));
        view->setPosition(Vec2(10, 10));
        for (int i = 0; i < 3; ++i) {
            Layout* page = Layout::create();
            page->setName("page " + std::to_string(i));
            view->addPage(page);
        }
        view->addEventListener([this](Ref*, PageView::EventType type) {
            // The event type is printed as its integer value, so kTurning's "turning 0" is the
            // first enumerator.
            heard.push_back("turning " + std::to_string(static_cast<int>(type)));
        });
        view->addEditorEventListener([this](Ref*, int code) { heard.push_back("editor " + std::to_string(code)); });
        scene->addChild(view);
        // One tick runs the first layout pass. Clearing heard afterwards drops anything that
        // layout reported, so each test sees only its own events.
        tick();
        heard.clear();
    }

    // The pages' x positions.
    std::vector<float> xs() const
    {
        std::vector<float> positions;
        for (Layout* page : view->getPages()) {
            positions.push_back(page->getPosition().x);
        }
        return positions;
    }

    ::testing::AssertionResult pagesAt(const std::vector<float>& expected) const
    {
        // Fails if the page count differs or any x is off by 0.01 or more. The message lists the
        // actual x values.
        const std::vector<float> actual = xs();
        bool same = actual.size() == expected.size();
        for (size_t i = 0; same && i < actual.size(); ++i) {
            same = std::fabs(actual[i] - expected[i]) < 0.01f;
        }
        if (same) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "pages at " << ::testing::PrintToString(actual);
    }

    // Advances only the view's own update with a fixed dt, so slide timing is exact and no frame
    // is drawn.
    void run(int frames, float dt)
    {
        for (int i = 0; i < frames; ++i) {
            view->update(dt);
        }
    }

    // A drag of `dx` points from the view's middle, released.
    void dragBy(float dx)
    {
        // A single move between begin and end, so the whole distance is one step.
        touchBegin(Vec2(60, 60));
        touchMove(Vec2(60 + dx, 60));
        touchEnd(Vec2(60 + dx, 60));
    }

    PageView* view = nullptr;
    std::vector<std::string> heard;
};

// The order two events arrive in when a slide ends: the turning event, then editor code 0.
const std::vector<std::string> kTurning = {"turning 0", "editor 0"};

TEST_F(PageViewTest, TheLayoutPassPlacesAndSizesThePages)
{
    // Pages sit at multiples of the view's 100-point width, starting at 0 for the current page.
    EXPECT_TRUE(pagesAt({0, 100, 200}));
    for (Layout* page : view->getPages()) {
        EXPECT_TRUE(page->getContentSize().equals(Size(100, 100)));
    }
    EXPECT_EQ(view->getLayoutType(), Layout::Type::ABSOLUTE);
    view->setLayoutType(Layout::Type::VERTICAL);
    // The layout type cannot be changed from ABSOLUTE: the VERTICAL request is not kept.
    EXPECT_EQ(view->getLayoutType(), Layout::Type::ABSOLUTE);

    view->setCurrentPageIndex(1);
    EXPECT_TRUE(pagesAt({-100, 0, 100}));
    EXPECT_EQ(view->getCurPageIndex(), 1);
    view->setCurrentPageIndex(2);
    EXPECT_TRUE(pagesAt({-200, -100, 0})) << "a jump moves every page at once";
    EXPECT_TRUE(heard.empty()) << "and tells nobody";
    // Indices -1 and 3 are outside the three pages. A jump to either and a slide to either both
    // leave the row where it was, and five updates give any slide time to show.
    for (ssize_t bad : {ssize_t(-1), ssize_t(3)}) {
        view->setCurrentPageIndex(bad);
        view->scrollToPage(bad);
        run(5, 0.1f);
        EXPECT_TRUE(pagesAt({-200, -100, 0})) << bad;
        EXPECT_EQ(view->getPage(bad), nullptr) << bad;
    }
    EXPECT_TRUE(heard.empty());

    // A size change lays the row out again around the current page.
    view->setCurrentPageIndex(1);
    view->setContentSize(Size(80, 100));
    // The frame runs the layout pass that re-sizes the pages to the new 80-point width.
    frame();
    EXPECT_TRUE(pagesAt({-80, 0, 80}));
    EXPECT_TRUE(view->getPage(0)->getContentSize().equals(Size(80, 100)));
}

TEST_F(PageViewTest, ReleaseTurnsOrSlidesBack)
{
    struct Case {
        const char* name;
        ssize_t startPage;
        std::vector<float> steps; // of the drag, in points
        ssize_t endPage;
    };
    // The threshold is 10 points. In the third case, the finger ends 10 left of where it began
    // after going 15 left, which still turns the page.
    const Case cases[] = {
        {"9 left: back", 0, {-9}, 0},
        {"10 left: the next page", 0, {-10}, 1},
        {"15 left then 5 right: the next page", 0, {-15, 5}, 1},
        {"10 right: the previous page", 1, {10}, 0},
        {"9 right: back", 1, {9}, 1},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        view->setCurrentPageIndex(c.startPage);
        // Tracks the finger so that each step is added to the last position.
        float x = 60;
        touchBegin(Vec2(x, 60));
        for (float step : c.steps) {
            x += step;
            touchMove(Vec2(x, 60));
        }
        touchEnd(Vec2(x, 60));
        EXPECT_EQ(view->getCurPageIndex(), c.endPage) << c.name;
        // The resting x of the end page is 0, and its neighbours sit 100 apart. For example, end
        // page 1 gives -100, 0 and 100.
        const float home = -100.0f * static_cast<float>(c.endPage);
        const std::vector<float> rest = {home, home + 100, home + 200};
        // 0.2 s: three 0.06 s frames are not enough, the fourth arrives.
        run(3, 0.06f);
        EXPECT_TRUE(heard.empty()) << c.name;
        // Before the 0.2 seconds have passed, the row is not yet at rest and no event has fired.
        EXPECT_FALSE(pagesAt(rest)) << c.name << ": still sliding";
        run(1, 0.06f);
        EXPECT_TRUE(pagesAt(rest)) << c.name;
        EXPECT_EQ(heard, kTurning) << c.name;
        // More updates after the slide has ended add no second event.
        run(3, 0.06f);
        EXPECT_EQ(heard, kTurning) << c.name << ": once";
        EXPECT_TRUE(pagesAt(rest)) << c.name << ": and stays";
    }
}

TEST_F(PageViewTest, PastTheEndPagesSnapBackSilently)
{
    // The row pushed 15 points past the last page, or past the first: a
    // release puts it back at once and reports nothing.
    struct Case {
        const char* name;
        ssize_t page;
        float pushedBy;
    };
    for (const Case& c : {Case{"last page", 2, -15}, Case{"first page", 0, 15}}) {
        TearDown();
        SetUp();
        view->setCurrentPageIndex(c.page);
        // The resting positions are taken before the push, so the release can be compared with
        // them.
        const std::vector<float> rest = xs();
        for (Layout* page : view->getPages()) {
            // Moving every page by hand puts the row past its end without any drag.
            page->setPositionX(page->getPosition().x + c.pushedBy);
        }
        touchBegin(Vec2(60, 60));
        // A touch with no movement: the release alone must bring the row back.
        touchEnd(Vec2(60, 60));
        EXPECT_TRUE(pagesAt(rest)) << c.name;
        run(5, 0.06f);
        // Five updates still bring no event, since this snap is not a slide.
        EXPECT_TRUE(heard.empty()) << c.name;
    }
}

TEST_F(PageViewTest, DragsStopAtTheFirstAndLastPage)
{
    touchBegin(Vec2(60, 60));
    // A 30-point drag to the right on the first page would open a gap before page 0, so the row
    // does not move.
    touchMove(Vec2(90, 60));
    EXPECT_TRUE(pagesAt({0, 100, 200})) << "the first page's left edge stays at 0";
    touchCancel(Vec2(90, 60));
    // One 0.06 s update is enough, because there is no distance to cover.
    run(1, 0.06f);
    EXPECT_EQ(heard, kTurning) << "a slide of no distance still ends with the event";

    view->setCurrentPageIndex(2);
    touchBegin(Vec2(60, 60));
    // The 10-point drag moves the row right, since there is a page to the left to show.
    touchMove(Vec2(70, 60));
    EXPECT_TRUE(pagesAt({-190, -90, 10})) << "the last page moves right";
    // This 50-point move left would carry page 2 40 points past the view's right edge, so the row
    // stops at its resting place.
    touchMove(Vec2(20, 60));
    EXPECT_TRUE(pagesAt({-200, -100, 0})) << "but its right edge stays at the view's";
    touchCancel(Vec2(20, 60));
}

TEST_F(PageViewTest, ATouchOnAWidgetInAPageBecomesADragAfterFivePointsSideways)
{
    Widget* button = Widget::create();
    button->ignoreContentAdaptWithSize(false);
    button->setContentSize(Size(80, 80));
    // The position is in page coordinates. The world box given after it assumes page 0 at the
    // view's origin (10, 10).
    button->setPosition(Vec2(50, 50)); // world (20, 20) … (100, 100)
    button->setTouchEnabled(true);
    view->getPage(0)->addChild(button);

    touchBegin(Vec2(60, 60));
    // A 35-point vertical move leaves the touch with the button.
    touchMove(Vec2(60, 95));
    EXPECT_TRUE(button->isHighlighted()) << "up and down never turns pages";
    // The finger is now 5 points left of where it began, which is not yet past the limit.
    touchMove(Vec2(55, 95));
    EXPECT_TRUE(button->isHighlighted()) << "5 points sideways";
    EXPECT_TRUE(pagesAt({0, 100, 200}));
    // At 8 points sideways the view takes the touch over. The row moves only by this step, 55 to
    // 52, which is -3.
    touchMove(Vec2(52, 95));
    EXPECT_FALSE(button->isHighlighted());
    EXPECT_TRUE(pagesAt({-3, 97, 197})) << "the row follows the last step";
    touchEnd(Vec2(52, 95));
    // -3 is under the 10-point threshold, so the row slides back to page 0. Four 0.06 s updates
    // cover the 0.2 s.
    run(4, 0.06f);
    EXPECT_TRUE(pagesAt({0, 100, 200}));
    EXPECT_EQ(heard, kTurning);
}

TEST_F(PageViewTest, PagesComeAndGo)
{
    // Counts every child, including anything that is not a page, so that the changes below can be
    // measured against it.
    const ssize_t before = view->getChildrenCount();
    view->addPage(nullptr);
    view->addPage(view->getPage(0));
    EXPECT_EQ(view->getPages().size(), 3) << "null and a page twice are ignored";
    view->addChild(Layout::create());
    EXPECT_EQ(view->getPages().size(), 3) << "a child is not a page";
    EXPECT_EQ(view->getChildrenCount(), before + 1);

    view->removeAllPages();
    EXPECT_TRUE(view->getPages().empty());
    // before + 1 - 3: the three pages leave and the plain Layout child stays.
    EXPECT_EQ(view->getChildrenCount(), before - 2);
    // With no pages, a drag and five updates must not report a turn.
    dragBy(-30);
    run(5, 0.06f);
    EXPECT_TRUE(heard.empty()) << "no pages, no turning";
}

TEST_F(PageViewTest, ACallbackMayRemoveTheView)
{
    PageView* removing = view;
    // The fixture's view pointer is cleared, and only the local pointer is used in this test.
    view = nullptr;
    const ssize_t before = scene->getChildrenCount();
    // The listener captures the raw pointer and detaches the view while its own event is being
    // delivered.
    removing->addEventListener([removing](Ref*, PageView::EventType) { removing->removeFromParent(); });
    removing->scrollToPage(1);
    tick();
    tick();
    // Two ticks are not enough for the slide to page 1 to end, so the view is still there.
    EXPECT_EQ(scene->getChildrenCount(), before);
    // Ticks until the view leaves the scene, with a limit of 20 ticks so that the test cannot
    // hang.
    for (int i = 0; i < 20 && scene->getChildrenCount() == before; ++i) {
        tick();
    }
    EXPECT_EQ(scene->getChildrenCount(), before - 1);
}

TEST_F(PageViewTest, AClonedViewHasTheModelsPagesOnce)
{
    // Gives page 1 a child, so the check below shows that the copy's pages carry their own
    // children.
    view->getPage(1)->addChild(Widget::create());
    auto* copy = dynamic_cast<PageView*>(view->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getDescription(), "PageView");
    ASSERT_EQ(copy->getPages().size(), 3);
    // Exactly three children: the pages were copied once and not also added a second time as plain
    // children.
    EXPECT_EQ(copy->getChildrenCount(), 3);
    EXPECT_EQ(copy->getPage(1)->getName(), "page 1");
    EXPECT_NE(copy->getPage(1), view->getPage(1));
    EXPECT_EQ(copy->getPage(1)->getChildrenCount(), 1);

    heard.clear();
    // heard is shared with the model's listeners, so any entry here comes from the copy's own
    // callbacks.
    copy->scrollToPage(0);
    copy->update(0.1f);
    EXPECT_EQ(heard, kTurning) << "the callbacks came along";
}

} // namespace
} // namespace e2d::test
