/*
 * Builds a scrolling help page of labels, separators and account-bundle images whose texts come
 * from one process-wide contact record, guarded by a mutex. The constructor sizes the scroll
 * content and calls loadSubviews. loadSubviews stacks a header, three numbered headings with their
 * separators, an instruction line and two image boxes, placing most of them from the maxY of the
 * one above. erweimakuangFrame and sousuokuangFrame build the two boxes; the second reads the
 * contact record itself. The touch overrides pass began, moved and ended on to the scroll view.
 */
#include "sdk/account/VQKefuView.h"

#include "host/ui/Label.h"
#include "host/ui/TextField.h"
#include "host/ui/Window.h"
#include "sdk/account/VQAccountScreen.h"
#include "sdk/account/VQItools.h"

#include <mutex>

using namespace host::ui;

namespace {

const Color kHeaderColor = Color::rgb255(247, 247, 247);
const Color kHeadingColor = Color::rgb255(244, 195, 107);
const Color kSearchBarColor = Color::rgb255(239, 239, 247);
const Color kGreen = Color::rgb255(114, 200, 120);
constexpr float kPageSeparatorAlpha = 0.2f;
constexpr float kMockSeparatorAlpha = 0.3f;
constexpr double kExtraPortraitHeight = 100;

std::mutex& contactMutex()
{
    // Allocated once and never deleted, so the mutex still exists while other static objects are
    // destroyed at exit.
    static std::mutex* m = new std::mutex();
    return *m;
}

VQKefuContact& storedContact()
{
    // Holds the VQKefuContact defaults until setContact replaces them; it is never deleted, like
    // the mutex.
    static VQKefuContact* c = new VQKefuContact();
    return *c;
}

using vqaccount::bundleImage;

std::shared_ptr<ImageView> imageView(const Rect& frame, const char* name)
{
    auto view = std::make_shared<ImageView>(frame);
    view->setImage(bundleImage(name));
    return view;
}

std::shared_ptr<Label> label(const Rect& frame, const std::string& text, const Font& font)
{
    auto view = std::make_shared<Label>(frame);
    view->setText(text);
    view->setFont(font);
    return view;
}

std::shared_ptr<Label> heading(const Rect& frame, const std::string& text)
{
    auto view = label(frame, text, Font::boldSystem(18));
    view->setTextColor(kHeadingColor);
    view->setNumberOfLines(0);
    return view;
}

std::shared_ptr<View> separator(const Rect& frame, float alpha)
{
    auto view = std::make_shared<View>(frame);
    view->setBackgroundColor(Color::grayColor().withAlpha(alpha));
    return view;
}

} // namespace

void VQKefuView::setContact(const VQKefuContact& contact)
{
    // Pages already built keep their old texts; only pages built after this call show the new
    // record.
    std::lock_guard<std::mutex> lock(contactMutex());
    storedContact() = contact;
}

VQKefuContact VQKefuView::contact()
{
    // Answers a copy, so callers lay out from it without holding the lock.
    std::lock_guard<std::mutex> lock(contactMutex());
    return storedContact();
}

VQKefuView::VQKefuView(const Rect& frame) : ScrollView(frame)
{
    double width = frame.width();
    bool landscape = isLandscape(Application::shared().statusBarOrientation());
    // Landscape gives a square content area; portrait adds 100 points below the frame, so a 320 x
    // 480 portrait page scrolls over 320 x 580.
    setContentSize(landscape ? Size(width, width) : Size(width, frame.height() + kExtraPortraitHeight));
    setClipsToBounds(true);
    setBounces(false);
    setContentOffset(Point(0, 0));
    setShowsHorizontalScrollIndicator(false);
    setShowsVerticalScrollIndicator(false);
    setUserInteractionEnabled(true);
    setScrollEnabled(true);
    loadSubviews();
}

void VQKefuView::loadSubviews()
{
    // One copy serves every text this method lays out.
    VQKefuContact data = contact();
    double w = frame().width();

    auto header = std::make_shared<View>(Rect(0, 0, w, 45));
    header->setBackgroundColor(kHeaderColor);
    auto title = label(header->frame(), "如何联系客服", Font::boldSystem(18));
    title->setTextAlignment(TextAlignment::Center);
    auto heading1 = heading(Rect(0, 50, w, 20), "  1.  关注微信公众号");
    // heading1 ends at y 70, so this line sits at y 80, the same y as the fixed instruction label.
    auto separator1 = separator(Rect(10, heading1->frame().maxY() + 10, w - 20, 0.5), kPageSeparatorAlpha);
    auto instruction = label(Rect(10, 80, w - 20, 42),
                             "在微信中搜索公众号“" + data.accountId + "”或扫描下方二维码，关注“" + data.displayName +
                                 "”服务号即可联系客服",
                             Font::boldSystem(12));
    instruction->setTextColor(Color::grayColor());
    instruction->setNumberOfLines(0);
    // For a 42-point instruction at y 80, the QR box starts at 132 and the mock-up at 242.
    // heading2 then lands at 442, heading3 at 492 and separator3 at 517.
    auto qrBox = erweimakuangFrame(Rect(40, instruction->frame().maxY() + 10, w - 60, 100));
    auto mockUp = sousuokuangFrame(Rect(40, qrBox->frame().maxY() + 10, w - 60, 180));
    auto heading2 = heading(Rect(0, mockUp->frame().maxY() + 20, w, 20), "  2.  联系客服QQ：" + data.chatNumber);
    auto separator2 = separator(Rect(10, heading2->frame().maxY() + 5, w - 20, 0.5), kPageSeparatorAlpha);
    auto heading3 = heading(Rect(0, heading2->frame().maxY() + 30, w, 20), "  3.  拨打客服热线：" + data.hotline);
    auto separator3 = separator(Rect(10, heading3->frame().maxY() + 5, w - 20, 0.5), kPageSeparatorAlpha);

    // Views are added in this order, so later ones draw over earlier ones; the title shares the
    // header's frame and draws on top of it.
    for (const std::shared_ptr<View>& element :
         std::initializer_list<std::shared_ptr<View>>{header, title, heading1, separator1, instruction, qrBox, mockUp,
                                                      heading2, separator2, heading3, separator3}) {
        addSubview(element);
    }
}

// Only the outer box takes `frame`; the QR image keeps a fixed 90 x 90 at (5, 5) whatever the box
// size.
std::shared_ptr<ImageView> VQKefuView::erweimakuangFrame(const Rect& frame)
{
    double w = frame.width();
    double h = frame.height();
    auto box = imageView(frame, "erweimakuang.png");
    box->addSubview(imageView(Rect(5, 5, 90, 90), "erweima.png"));
    // The hint fills the middle third and is centred vertically. For a 260 x 100 box it sits at x
    // 86.7, y 24, 86.7 wide.
    auto hint = label(Rect(w / 3, (h - 52) / 2, w / 3, 52), "请用微信扫码\n并添加关注", Font::boldSystem(12));
    hint->setNumberOfLines(0);
    box->addSubview(hint);
    // The right-hand image takes the last third: x 173.3 in a 260-wide box.
    box->addSubview(imageView(Rect(w - w / 3, 2, w / 3, 90), "fashi.png"));
    return box;
}

std::shared_ptr<ImageView> VQKefuView::sousuokuangFrame(const Rect& frame)
{
    VQKefuContact data = contact();
    double w = frame.width();
    auto mockUp = imageView(frame, "sousuo.png");

    auto searchBar = std::make_shared<View>(Rect(1, 1, w - 2, 31));
    searchBar->setBackgroundColor(kSearchBarColor);
    searchBar->setCornerRadius(5);
    auto field = std::make_shared<View>(Rect(5, 5, w - 60, 21));
    field->setBackgroundColor(Color::whiteColor());
    field->setCornerRadius(3);
    // Person icon, the account id, then the clear icon 5 points after it.
    constexpr double kIconX = 5;
    constexpr double kIconSide = 15;
    constexpr double kClearSide = 10;
    constexpr double kGap = 5;
    field->addSubview(imageView(Rect(kIconX, 3.5, kIconSide, kIconSide), "ren.png"));
    // For a 260-wide mock-up the field is 200 wide, so the text starts at 25 and is 155 wide. The
    // clear icon starts at 185 and ends at 195, 5 points inside the field.
    double textX = kIconX + kIconSide + kGap;
    double textWidth = field->frame().width() - textX - kGap - kClearSide - kGap;
    auto text = std::make_shared<TextField>(Rect(textX, 0, textWidth, 21));
    text->setText(data.accountId);
    text->setFont(Font::system(12));
    text->setUserInteractionEnabled(false);
    field->addSubview(text);
    field->addSubview(imageView(Rect(text->frame().maxX() + kGap, (21 - kClearSide) / 2, kClearSide, kClearSide),
                                "close.png"));
    searchBar->addSubview(field);
    // The cancel label starts 10 points past the field; x 215 in a 260-wide mock-up.
    auto cancel = label(Rect(field->frame().maxX() + 10, 0, 50, 31), "取消", Font::system(14, 2.0));
    cancel->setTextColor(kGreen);
    searchBar->addSubview(cancel);
    mockUp->addSubview(searchBar);

    auto kind = label(Rect(10, searchBar->frame().maxY() + 10, 100, 21), "公众号", Font::system(14));
    mockUp->addSubview(kind);
    auto line = separator(Rect(10, kind->frame().maxY() + 5, w - 20, 0.5), kMockSeparatorAlpha);
    mockUp->addSubview(line);
    // Avatar, name, description and tick are all placed from this line's y; with a 31-point search
    // bar it is 68.
    double lineY = line->frame().y();
    auto avatar = imageView(Rect(10, lineY + 10, 80, 100), "zhanshi.png");
    mockUp->addSubview(avatar);
    auto name = label(Rect(avatar->frame().maxX() + 10, lineY + 20, 150, 31), data.displayName, Font::system(16, 3.0));
    mockUp->addSubview(name);
    auto about = std::make_shared<Label>(Rect(avatar->frame().maxX() + 10, name->frame().maxY(), w - 110, 50));
    about->setFont(Font::system(12));
    about->setNumberOfLines(0);
    // The description is cut at the end of whatever fits in 50 points.
    about->setLineBreakMode(LineBreakMode::TruncateTail);
    AttributedText described;
    described.text = data.description;
    // Marks the account id inside the description in kGreen.
    described.colorOccurrences(data.accountId, kGreen);
    about->setAttributedText(described);
    mockUp->addSubview(about);
    mockUp->addSubview(imageView(Rect(w - 25, lineY + 20, 13, 13), "gou.png"));
    return mockUp;
}

// Touches stop here: the page scrolls, nothing behind it hears them.
void VQKefuView::touchesBegan(const Touches& touches)
{
    ScrollView::touchesBegan(touches);
}

void VQKefuView::touchesMoved(const Touches& touches)
{
    ScrollView::touchesMoved(touches);
}

void VQKefuView::touchesEnded(const Touches& touches)
{
    ScrollView::touchesEnded(touches);
}

void VQKefuView::touchesCancelled(const Touches& touches)
{
}
