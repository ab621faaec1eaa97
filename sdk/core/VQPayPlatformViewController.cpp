/*
 * Builds the pay channel sheet from two sections: a product cell that cannot be tapped, and one
 * row for each payment app, with the pay button in the footer. Choosing a row turns its radio on
 * and the previous one off, keeps weak references to the chosen cell and its radio, and enables
 * the pay button. pay then reads the chosen cell's label. Cells and the footer are built anew on
 * every request, so the weak references hold only while the table keeps those views.
 */
#include "sdk/core/VQPayPlatformViewController.h"

#include "host/runtime/Json.h"
#include "host/runtime/Paths.h"
#include "host/ui/Window.h"

#include <cstdio>

using namespace host::ui;

const char* const VQPayPlatformViewController::kPayTitle = "确定支付";
const char* const VQPayPlatformViewController::kCloseTitle = "关闭";
const char* const VQPayPlatformViewController::kRadioImage = "icon_radio.png";
const char* const VQPayPlatformViewController::kRadioOnImage = "icon_radio_on.png";

namespace {

const char* const kBundleFolder = "VQSDK.bundle";
const char* const kProductCellId = "OneCell";
const char* const kRowCellId = "TwonCell";
// The pay button's background once a row has been chosen; before that it is gray.
const Color kChosenColor = Color::rgb255(59, 190, 179);

double screenWidth()
{
    return Screen::main().bounds().width();
}

} // namespace

VQPayPlatformCell::VQPayPlatformCell(const std::string& reuseIdentifier)
    : TableViewCell(TableViewCellStyle::Default, reuseIdentifier)
{
    double w = screenWidth();
    auto img = std::make_shared<ImageView>(Rect(15, 7.5, 35, 35));
    auto name = std::make_shared<Label>(Rect(70, 7.5, w - 50, 40));
    // The radio sits 41 points in from the right edge at every screen width: on a 375-point screen
    // it is at x 334.
    auto radio = std::make_shared<Button>(ButtonType::Custom, Rect(w - 41, 14.5, 21, 21));
    radio->setImage(VQPayPlatformViewController::bundleImage(VQPayPlatformViewController::kRadioImage));
    // The row takes the tap, not the button.
    radio->setUserInteractionEnabled(false);
    // The line starts under the name, not at the cell's edge, and runs past the right side, where
    // the cell clips it.
    auto line = std::make_shared<View>(Rect(70, 49.5, w, 0.5));
    line->setBackgroundColor(Color::rgb255(206, 206, 206, 0.9f));
    for (const std::shared_ptr<View>& view : std::initializer_list<std::shared_ptr<View>>{img, name, radio, line}) {
        contentView()->addSubview(view);
    }
    _platformImg = img;
    _platformName = name;
    _selectBtn = radio;
    _line = line;
}

VQProductDesCell::VQProductDesCell(const std::string& reuseIdentifier)
    : TableViewCell(TableViewCellStyle::Default, reuseIdentifier)
{
    double w = screenWidth();
    auto price = std::make_shared<Label>(Rect(0, 20, w, 20));
    price->setTextColor(Color::redColor());
    price->setTextAlignment(TextAlignment::Center);
    auto name = std::make_shared<Label>(Rect(0, 50, w, 20));
    name->setTextColor(Color::grayColor());
    name->setTextAlignment(TextAlignment::Center);
    contentView()->addSubview(price);
    contentView()->addSubview(name);
    _productPrice = price;
    _productName = name;
}

std::shared_ptr<Image> VQPayPlatformViewController::bundleImage(const std::string& name)
{
    return Image::imageWithContentsOfFile(host::paths::resourceFile(kBundleFolder, name));
}

const std::vector<VQPayPlatformViewController::Row>& VQPayPlatformViewController::titleStr()
{
    // Filled on first use and never changed afterwards. The row order, social payment first and
    // the payment client second, is the order of section 1.
    if (_titleStr.empty()) {
        _titleStr = {{"微信支付", "vqpay_game_pay_wx_icon.png"}, {"支付宝", "vqpay_game_pay_ali_icon.png"}};
    }
    return _titleStr;
}

void VQPayPlatformViewController::viewDidLoad()
{
    _item = std::make_shared<BarButtonItem>(kCloseTitle, BarButtonItem::Style::Plain,
                                            [this](BarButtonItem&) { dismiss(true); });
    navigationItem().leftBarButtonItem = _item;
    if (NavigationController* navigation = navigationController()) {
        navigation->refreshBar();
    }
    TableViewController::viewDidLoad();
}

void VQPayPlatformViewController::viewWillAppear(bool animated)
{
    TableViewController::viewWillAppear(animated);
    if (NavigationController* navigation = navigationController()) {
        navigation->refreshBar();
    }
}

int VQPayPlatformViewController::numberOfRows(TableView&, int section)
{
    // Section 0 holds only the product row; section 1 has one row for each entry of titleStr,
    // which gives two.
    return section == 0 ? 1 : static_cast<int>(titleStr().size());
}

double VQPayPlatformViewController::heightForRow(TableView&, const IndexPath& indexPath)
{
    return indexPath.section == 0 ? 80 : 50;
}

std::shared_ptr<TableViewCell> VQPayPlatformViewController::cellForRow(TableView& table, const IndexPath& indexPath)
{
    // Set on every cell request, so the table shows no separators whatever its earlier setting;
    // the cell's own line takes their place.
    table.setSeparatorStyle(TableViewSeparatorStyle::None);
    if (indexPath.section == 0) {
        auto cell = std::make_shared<VQProductDesCell>(kProductCellId);
        cell->setUserInteractionEnabled(false);
        // The price is a text number in hundredths: "1299" gives 12.99 and shows "￥12.99 ". A
        // missing product or price shows "￥0.00 ".
        double amount = product && product->price ? host::doubleValue(e2d::Value(*product->price)) : 0;
        char text[64];
        std::snprintf(text, sizeof(text), "￥%.2f ", amount / 100);
        cell->productPrice()->setText(text);
        cell->productName()->setText(product && product->productName ? *product->productName : std::string());
        return cell;
    }
    auto cell = std::make_shared<VQPayPlatformCell>(kRowCellId);
    const std::vector<Row>& rows = titleStr();
    // Guards the index so that a row outside titleStr gets a blank cell instead of an out-of-range
    // read.
    if (indexPath.row >= 0 && indexPath.row < static_cast<int>(rows.size())) {
        cell->platformImg()->setImage(bundleImage(rows[indexPath.row].img));
        cell->platformName()->setText(rows[indexPath.row].name);
    }
    return cell;
}

std::shared_ptr<View> VQPayPlatformViewController::viewForFooter(TableView&, int section)
{
    if (section != 1) {
        return nullptr;
    }
    double w = screenWidth();
    auto footer = std::make_shared<View>(Rect(0, 0, w, 65));
    footer->setBackgroundColor(Color::whiteColor());
    auto button = std::make_shared<Button>(ButtonType::Custom, Rect(10, 20, w - 20, 45));
    button->setTitle(kPayTitle);
    button->setTitleColor(Color::whiteColor(), StateNormal);
    button->setTitleColor(Color::blackColor(), StateHighlighted);
    button->setCornerRadius(3);
    button->setClipsToBounds(true);
    button->setBackgroundColor(Color::grayColor());
    // Every footer is built inert and gray, so a footer the table rebuilds after a choice is inert
    // again until the next selection. _payBtn always names the newest button.
    button->setUserInteractionEnabled(false);
    button->addTarget(this, TouchUpInside, [this](Control&) { pay(); });
    footer->addSubview(button);
    _payBtn = button;
    return footer;
}

void VQPayPlatformViewController::didSelectRow(TableView& table, const IndexPath& indexPath)
{
    if (indexPath.section != 1) {
        return;
    }
    // Resets the radio of the previous choice, if its cell still exists, before the new one is set
    // on.
    if (Button* previous = selectBtn()) {
        previous->setImage(bundleImage(kRadioImage));
    }
    // Null when the row's cell is not currently shown by the table. The choice and the pay button
    // then stay as they were.
    auto* cell = dynamic_cast<VQPayPlatformCell*>(table.cellForRow(indexPath));
    if (!cell) {
        return;
    }
    if (Button* radio = cell->selectBtn()) {
        radio->setImage(bundleImage(kRadioOnImage));
    }
    // Cells of this table show no selection, so nothing stays highlighted.
    _selectCell = std::static_pointer_cast<VQPayPlatformCell>(cell->handle());
    _selectBtn = cell->_selectBtn;
    if (Button* button = payBtn()) {
        button->setUserInteractionEnabled(true);
        button->setBackgroundColor(kChosenColor);
    }
}

void VQPayPlatformViewController::pay()
{
    VQPayPlatformCell* cell = selectCell();
    // Does nothing before a choice, or once the chosen cell has been released; the delegate gets
    // the label text exactly as titleStr set it.
    if (delegate && cell && cell->platformName()) {
        delegate->VQPaySelect(cell->platformName()->text());
    }
}

void VQPayPlatformViewController::dismiss(bool fromCloseButton)
{
    // Only the close button reports a dropped purchase; a dismissal the facade asks for closes the
    // sheet without telling the delegate.
    if (fromCloseButton && delegate) {
        delegate->VQPayDismiss();
    }
    presentedController()->dismissViewController(true);
}

ViewController* VQPayPlatformViewController::presentedController()
{
    // The sheet is presented inside its navigation controller when it has one, so dismissing must
    // go through that controller.
    return navigationController() ? static_cast<ViewController*>(navigationController()) : this;
}
