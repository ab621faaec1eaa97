/*
 * Drives the host UI controls as a user would, through taps, drags and typed text from
 * TouchInjector on the fixture's key window, and checks what their delegates, data sources and
 * handlers hear. Text fields are followed through first-responder changes and the keyboard
 * notifications those changes post; tables through row layout, cell reuse, scrolling and sections;
 * the segmented control and alert through events and visible state. Delegates and data sources are
 * locals passed by raw pointer, and each control is added under the root view controller's view
 * before use.
 */
#include "UiFixture.h"

#include "host/runtime/MainLoop.h"
#include "host/runtime/NotificationCenter.h"
#include "host/ui/AlertView.h"
#include "host/ui/Keyboard.h"
#include "host/ui/SegmentedControl.h"
#include "host/ui/TableView.h"
#include "host/ui/TextField.h"
#include "host/ui/TouchInjector.h"
#include "host/ui/Window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace host::ui;

namespace {

class ControlsTest : public UiFixture {};

// Refuses a typed line feed and closes the keyboard instead, as the account
// screens do; counts the return key.
class LineFeedRefuser : public TextFieldDelegate {
public:
    // Returning false for a line feed keeps it out of the text, and resigning here is what hides
    // the keyboard when one is typed.
    bool shouldChangeCharacters(TextField& field, size_t, size_t, const std::string& replacement) override
    {
        if (replacement == "\n") {
            field.resignFirstResponder();
            return false;
        }
        return true;
    }
    bool textFieldShouldReturn(TextField& field) override
    {
        ++returns;
        field.resignFirstResponder();
        return true;
    }
    // Stores the tag of the field that began editing, so the test can tell the two fields apart.
    void textFieldDidBeginEditing(TextField& field) override { began = field.tag(); }
    int returns = 0;
    int began = 0;
};

TEST_F(ControlsTest, TextFieldsTypeThroughTheirDelegateAndMoveTheKeyboard)
{
    std::vector<std::string> notices;
    std::vector<Rect> frames;
    // Records each keyboard notification's name with the end frame it carries; the observers are
    // registered under this and removed by the fixture's TearDown.
    auto note = [&](const host::Notification& n) {
        notices.push_back(n.name);
        frames.push_back(keyboard::endFrame(n));
    };
    host::NotificationCenter::defaultCenter().addObserver(this, kKeyboardWillShowNotification, note);
    host::NotificationCenter::defaultCenter().addObserver(this, kKeyboardWillHideNotification, note);
    // With a 162-point keyboard on the 320-point screen, the shown frame starts at y 158.
    keyboard::setHeight(162);

    LineFeedRefuser delegate;
    auto account = std::make_shared<TextField>(Rect(40, 0, 220, 40));
    account->setTag(1);
    auto password = std::make_shared<TextField>(Rect(40, 50, 220, 40));
    password->setTag(2);
    password->setSecureTextEntry(true);
    account->setDelegate(&delegate);
    password->setDelegate(&delegate);
    root->view()->addSubview(account);
    root->view()->addSubview(password);

    EXPECT_FALSE(account->insertText("x")); // not editing yet
    TouchInjector touch;
    // A tap makes the field first responder and calls textFieldDidBeginEditing, setting began to
    // its tag, 1.
    touch.tapView(account.get());
    EXPECT_TRUE(account->isFirstResponder());
    EXPECT_EQ(delegate.began, 1);
    account->typeText("vq1");
    EXPECT_EQ(account->text(), "vq1");

    touch.tapView(password.get()); // field to field: the keyboard stays up
    EXPECT_EQ(delegate.began, 2);
    password->typeText("密码ab");
    EXPECT_EQ(password->text(), "密码ab");
    // The secure field shows one repeated mask sequence per character, four for 密码ab, though those
    // characters take eight bytes.
    EXPECT_EQ(password->displayedText(), "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
    // Deleting backward removes the whole last character, b, not a single byte.
    EXPECT_TRUE(password->deleteBackward());
    EXPECT_EQ(password->text(), "密码a");

    // The delegate refuses the line feed, so insertText returns false, the text is unchanged and
    // the field resigns.
    EXPECT_FALSE(password->insertText("\n"));
    EXPECT_EQ(password->text(), "密码a");
    EXPECT_FALSE(password->isFirstResponder());

    // Two shows, one for each field tapped, then a hide when the password field resigns.
    ASSERT_EQ(notices, (std::vector<std::string>{kKeyboardWillShowNotification, kKeyboardWillShowNotification,
                                                 kKeyboardWillHideNotification}));
    EXPECT_EQ(frames[0], Rect(0, 158, 568, 162));
    // Hiding moves the keyboard's frame to the bottom edge of the screen, y 320.
    EXPECT_EQ(frames[2].y(), 320);

    touch.tapView(account.get());
    // pressReturn goes to textFieldShouldReturn, which counts it and resigns.
    account->pressReturn();
    EXPECT_EQ(delegate.returns, 1);
    EXPECT_FALSE(account->isFirstResponder());

    // Ending editing on a parent takes the keyboard away.
    touch.tapView(account.get());
    EXPECT_TRUE(root->view()->endEditing(true));
    EXPECT_FALSE(keyboard::isShown());
}

class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    // Every section gets all names as rows, which the two-section subclass relies on.
    int numberOfRows(TableView&, int) override { return static_cast<int>(names.size()); }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, const IndexPath& path) override
    {
        // Asks the pool first and makes a cell only when none is free, counting each one made.
        std::shared_ptr<TableViewCell> cell = table.dequeueReusableCell("VQCell");
        if (!cell) {
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "VQCell");
            ++made;
        }
        cell->textLabel()->setText(names[path.row]);
        return cell;
    }
    void didSelectRow(TableView&, const IndexPath& path) override { selected.push_back(path.row); }
    std::vector<std::string> names;
    std::vector<int> selected;
    int made = 0;
};

TEST_F(ControlsTest, TablesLayOutRowsReuseCellsAndReportTaps)
{
    Rows rows;
    rows.names = {"vq1", "vq2", "vq3", "vq4", "vq5"};
    // A height of 132 holds three rows of 44, so three cells are visible; five rows make the
    // content 220 tall, and row 4 starts at 4 × 44 = 176.
    auto table = std::make_shared<TableView>(Rect(10, 110, 300, 132));
    table->setDataSource(&rows);
    table->setDelegate(&rows);
    root->view()->addSubview(table);
    table->reloadData();
    EXPECT_EQ(table->numberOfRows(0), 5);
    EXPECT_EQ(table->contentSize(), Size(300, 220));
    EXPECT_EQ(table->visibleCells().size(), 3u);
    EXPECT_EQ(table->cellForRow({0, 4})->frame(), Rect(0, 176, 300, 44));
    EXPECT_EQ(table->cellForRow({0, 1})->textLabel()->text(), "vq2");

    TouchInjector touch;
    // y 164 is 54 into a table starting at 110, inside the second row's 44..88.
    touch.tap(Point(50, 110 + 44 + 10)); // the second row
    EXPECT_EQ(rows.selected, std::vector<int>{1});

    // Dragging up 100 points scrolls only as far as the content allows, 220 - 132 = 88.
    touch.drag(Point(50, 230), Point(50, 130), 10); // scroll to the end
    EXPECT_EQ(table->contentOffset(), Point(0, 88));
    // y 230 is 120 into the table plus 88 scrolled, 208, inside row 4's 176..220.
    touch.tap(Point(50, 230)); // now the fifth row is there
    EXPECT_EQ(rows.selected.back(), 4);

    table->reloadData();
    EXPECT_EQ(rows.made, 5); // every cell came back from the pool
}

// Two sections, the second with a header gap and a footer view below its rows.
class Sections : public Rows {
public:
    int numberOfSections(TableView&) override { return 2; }
    double heightForHeader(TableView&, int section) override { return section == 1 ? 25 : 0; }
    double heightForFooter(TableView&, int section) override { return section == 1 ? 65 : 0; }
    std::shared_ptr<View> viewForFooter(TableView&, int section) override
    {
        return section == 1 ? std::make_shared<View>(Rect(0, 0, 1, 1)) : nullptr;
    }
};

TEST_F(ControlsTest, SectionsHaveHeadersAndFootersOfTheDelegatesHeights)
{
    Sections rows;
    rows.names = {"a", "b"};
    auto table = std::make_shared<TableView>(Rect(0, 0, 300, 400));
    table->setDataSource(&rows);
    table->setDelegate(&rows);
    root->view()->addSubview(table);
    table->reloadData();
    // Section 0 takes two rows, 0..88, and section 1's 25-point header comes before its first row
    // at 113.
    EXPECT_EQ(table->cellForRow({1, 0})->frame(), Rect(0, 88 + 25, 300, 44));
    ASSERT_NE(table->footerViewForSection(1), nullptr);
    // The footer follows section 1's two rows, at 113 + 88 = 201, with the delegate's 65 as
    // height; content ends at 266.
    EXPECT_EQ(table->footerViewForSection(1)->frame(), Rect(0, 88 + 25 + 88, 300, 65));
    EXPECT_EQ(table->footerViewForSection(0), nullptr);
    EXPECT_EQ(table->contentSize(), Size(300, 88 + 25 + 88 + 65));
    // A reload replaces the footer view; the old one leaves the table.
    std::shared_ptr<View> before = table->footerViewForSection(1)->handle();
    table->reloadData();
    EXPECT_NE(table->footerViewForSection(1), before.get());
    EXPECT_EQ(before->superview(), nullptr);
}

TEST_F(ControlsTest, SegmentsSwitchByTapOnlyAndAlertsRecordWhatTheyShow)
{
    auto segments = std::make_shared<SegmentedControl>(std::vector<std::string>{"  客服   ", "  账户   "});
    segments->setFrame(Rect(100, 10, 120, 29));
    segments->setSelectedSegmentIndex(1);
    int changes = 0;
    // The handler counts ValueChanged events; the checks below show only a tap that changes the
    // selection sends one.
    segments->addTarget(nullptr, ValueChanged, [&](Control&) { ++changes; });
    root->view()->addSubview(segments);
    segments->setSelectedSegmentIndex(0); // in code: no event
    EXPECT_EQ(changes, 0);
    TouchInjector touch;
    // x 200 is 100 into the 120-wide control starting at 100, on the second segment.
    touch.tap(Point(200, 20));
    EXPECT_EQ(segments->selectedSegmentIndex(), 1);
    EXPECT_EQ(changes, 1);
    touch.tap(Point(200, 20)); // already selected
    EXPECT_EQ(changes, 1);

    // Clearing the history first makes the count of 1 below this alert's alone.
    AlertView::clearHistory();
    int clicked = -1;
    auto alert = std::make_shared<AlertView>("", "视频还没加载好，请稍后再试一下哈", std::vector<std::string>{"确定"},
                                             [&](AlertView&, int index) { clicked = index; });
    alert->show();
    ASSERT_EQ(AlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(AlertView::visibleAlerts()[0]->message(), "视频还没加载好，请稍后再试一下哈");
    alert->clickButton(3); // no such button
    EXPECT_EQ(clicked, -1);
    // A valid index reaches the handler, takes the alert off screen and leaves it in the history.
    alert->clickButton(0);
    EXPECT_EQ(clicked, 0);
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
    EXPECT_EQ(AlertView::history().size(), 1u);
}

} // namespace
