/*
 * Builds the customer-service page as a scroll view of eleven elements stacked down its width. The
 * checks cover the element frames, the QR box and the search mock-up, whose part frames are
 * derived from the rect they are given. The page's content size depends on the status bar
 * orientation at construction. Bundle images are optional: a missing file leaves an empty image
 * view. The page absorbs touches, so views behind it receive none while it still scrolls.
 */
#include "AccountFixture.h"

#include "host/ui/ImageView.h"
#include "host/ui/Label.h"
#include "host/ui/TouchInjector.h"
#include "sdk/account/VQKefuView.h"

#include <fstream>

namespace account_test {
namespace {

using host::ui::ImageView;
using host::ui::Label;
using host::ui::Rect;

// Gives tests the page's direct subviews as raw pointers, so each element can be indexed by the
// order the page added it.
class VQKefuViewTest : public AccountFixture {
protected:
    // The page's elements, in the order they were added.
    static std::vector<host::ui::View*> elements(VQKefuView& page)
    {
        std::vector<host::ui::View*> all;
        for (auto& subview : page.subviews()) {
            all.push_back(subview.get());
        }
        return all;
    }
};

TEST_F(VQKefuViewTest, PageLaysOutItsElementsDownTheWidth)
{
    // The frame's origin does not matter: every element is laid out from the page's own width of
    // 568.
    auto page = std::make_shared<VQKefuView>(Rect(0, 44, 568, 276));
    std::vector<host::ui::View*> e = elements(*page);
    ASSERT_EQ(e.size(), 11u);
    // Separators and the instruction are inset 10 on each side (568 - 20 = 548), and the QR box
    // and mock-up are inset 40 (568 - 80 = 508). After the 180-high mock-up at y 242 comes a 20
    // gap, so heading 2 sits at y 442. Separator 2 follows 25 below it at y 467, and heading 3
    // another 25 below at y 492.
    struct Case {
        const char* name;
        Rect frame;
    } cases[] = {
        {"header", Rect(0, 0, 568, 45)},
        {"title", Rect(0, 0, 568, 45)},
        {"heading 1", Rect(0, 50, 568, 20)},
        {"separator 1", Rect(10, 80, 548, 0.5)},
        {"instruction", Rect(10, 80, 548, 42)},
        {"QR-code box", Rect(40, 132, 508, 100)},
        {"search mock-up", Rect(40, 242, 508, 180)},
        {"heading 2", Rect(0, 442, 568, 20)},
        {"separator 2", Rect(10, 467, 548, 0.5)},
        {"heading 3", Rect(0, 492, 568, 20)},
        {"separator 3", Rect(10, 517, 548, 0.5)},
    };
    // Relies on the cases being listed in the same order as the subviews. The size check above
    // makes the counts match.
    for (size_t i = 0; i < e.size(); ++i) {
        EXPECT_EQ(e[i]->frame(), cases[i].frame) << cases[i].name;
    }
    auto* title = dynamic_cast<Label*>(e[1]);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "如何联系客服");
    EXPECT_TRUE(title->font().bold);
    auto* heading2 = dynamic_cast<Label*>(e[7]);
    ASSERT_NE(heading2, nullptr);
    // The second heading embeds the chat number from the shared contact record.
    EXPECT_EQ(heading2->text(), "  2.  联系客服QQ：" + VQKefuView::contact().chatNumber);
    EXPECT_EQ(heading2->textColor(), host::ui::Color::rgb255(244, 195, 107));
    EXPECT_EQ(e[0]->backgroundColor(), host::ui::Color::rgb255(247, 247, 247));
}

TEST_F(VQKefuViewTest, QrBoxAndSearchMockUpFollowTheirFormulas)
{
    VQKefuView page(Rect(0, 0, 360, 300));
    // Given a 300x100 rect, the box splits its width into thirds of 100. The QR image is inset 5
    // inside the first third, with the other two parts at x 100 and x 200.
    std::shared_ptr<ImageView> box = page.erweimakuangFrame(Rect(40, 132, 300, 100));
    ASSERT_EQ(box->subviews().size(), 3u);
    EXPECT_EQ(box->subviews()[0]->frame(), Rect(5, 5, 90, 90));
    EXPECT_EQ(box->subviews()[1]->frame(), Rect(100, 24, 100, 52));
    EXPECT_EQ(box->subviews()[2]->frame(), Rect(200, 2, 100, 90));

    // For a 300-wide mock-up, the search bar is inset 1 (298 wide) and the separator is inset 10
    // (280 wide). The description starts at x 100 and stops 10 from the right edge, giving a width
    // of 190.
    std::shared_ptr<ImageView> mock = page.sousuokuangFrame(Rect(40, 242, 300, 180));
    const auto& parts = mock->subviews();
    ASSERT_EQ(parts.size(), 7u);
    EXPECT_EQ(parts[0]->frame(), Rect(1, 1, 298, 31));                        // search bar
    EXPECT_EQ(parts[0]->subviews()[0]->frame(), Rect(5, 5, 240, 21));         // search field
    EXPECT_EQ(parts[0]->subviews()[1]->frame(), Rect(255, 0, 50, 31));        // "取消"
    EXPECT_EQ(parts[1]->frame(), Rect(10, 42, 100, 21));                      // "公众号"
    EXPECT_EQ(parts[2]->frame(), Rect(10, 68, 280, 0.5));                     // separator
    EXPECT_EQ(parts[3]->frame(), Rect(10, 78, 80, 100));                      // avatar
    EXPECT_EQ(parts[4]->frame(), Rect(100, 88, 150, 31));                     // display name
    EXPECT_EQ(parts[5]->frame(), Rect(100, 119, 190, 50));                    // description
    EXPECT_EQ(parts[6]->frame(), Rect(275, 88, 13, 13));                      // verified mark
    auto* about = dynamic_cast<Label*>(parts[5].get());
    ASSERT_NE(about, nullptr);
    ASSERT_TRUE(about->hasAttributedText());
    ASSERT_FALSE(about->attributedText().runs.empty());
    // The first coloured run of the description covers exactly the account id.
    EXPECT_EQ(about->attributedText().runs[0].color, host::ui::Color::rgb255(114, 200, 120));
    EXPECT_EQ(about->text().substr(about->attributedText().runs[0].location,
                                   about->attributedText().runs[0].length),
              VQKefuView::contact().accountId);
}

TEST_F(VQKefuViewTest, ContentSizeFollowsTheStatusBarAndMissingImagesLeaveEmptyViews)
{
    // With a landscape status bar, a 568x276 page gets content 568 high.
    host::ui::Application::shared().setStatusBarOrientation(host::ui::InterfaceOrientation::LandscapeLeft);
    VQKefuView landscape(Rect(0, 0, 568, 276));
    EXPECT_EQ(landscape.contentSize(), host::ui::Size(568, 568));
    host::ui::Application::shared().setStatusBarOrientation(host::ui::InterfaceOrientation::Portrait);
    VQKefuView portrait(Rect(0, 0, 320, 524));
    // With a portrait status bar, a 524-high page gets content 100 taller, 624.
    EXPECT_EQ(portrait.contentSize(), host::ui::Size(320, 624));
    EXPECT_FALSE(portrait.bounces());
    EXPECT_TRUE(portrait.clipsToBounds());
    EXPECT_EQ(portrait.contentOffset(), host::ui::Point(0, 0));

    // No bundle images here: every image view is empty, the page is built.
    auto* qr = dynamic_cast<ImageView*>(landscape.subviews()[5].get());
    // Subview 5 is the QR box image view, and with no bundle file its image is null.
    ASSERT_NE(qr, nullptr);
    EXPECT_EQ(qr->image(), nullptr);

    // With the image present it is shown.
    ASSERT_EQ(mkdir((resources + "VQAccount.bundle").c_str(), 0700) == 0 || errno == EEXIST, true);
    // Writes a 1x1 picture under the name the page loads, so a newly built page shows it.
    std::ofstream(resources + "VQAccount.bundle/erweimakuang.png", std::ios::binary) << MakerServers::pictureCodeImage();
    VQKefuView withImage(Rect(0, 0, 568, 276));
    auto* framed = dynamic_cast<ImageView*>(withImage.subviews()[5].get());
    ASSERT_NE(framed->image(), nullptr);
    EXPECT_EQ(framed->image()->size(), host::ui::Size(1, 1));
}

// Counts touches that reach it.
class Behind : public host::ui::View {
public:
    using View::View;
    // Counts every touch begin and end that reaches this view.
    void touchesBegan(const host::ui::Touches&) override { ++touched; }
    void touchesEnded(const host::ui::Touches&) override { ++touched; }
    int touched = 0;
};

TEST_F(VQKefuViewTest, TouchesStopAtThePage)
{
    auto behind = std::make_shared<Behind>(Rect(0, 0, 568, 320));
    root->view()->addSubview(behind);
    auto page = std::make_shared<VQKefuView>(Rect(0, 0, 568, 320));
    // The page covers the whole of its own superview, so any touch on the screen lands on the page
    // first.
    behind->addSubview(page); // even its own superview hears nothing
    host::ui::TouchInjector touch;
    // A tap on the page never reaches the view behind it.
    ASSERT_TRUE(touch.tap(host::ui::Point(100, 100)));
    EXPECT_EQ(behind->touched, 0);
    // A 200-point upward drag scrolls the page down, while the view behind it still receives
    // nothing.
    touch.drag(host::ui::Point(100, 300), host::ui::Point(100, 100));
    EXPECT_EQ(behind->touched, 0);
    EXPECT_GT(page->contentOffset().y, 0); // it still scrolls
}

} // namespace
} // namespace account_test
