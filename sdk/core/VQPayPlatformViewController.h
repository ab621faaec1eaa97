#pragma once
// The pay channel sheet: with platform pay on, a purchase shows this table
// instead of going to the store. Section 0 shows the product (its price,
// "￥%.2f " of the price in hundredths, and its name); section 1 the two
// payment apps, each with its icon, name and radio button, and below them
// the pay button "确定支付", inert until a row is chosen. The close button
// "关闭" sits in the navigation bar. The pay button hands the chosen row's
// name to the delegate (the payment facade), which covers the sheet with the
// order status box; the close button tells the delegate the purchase was
// dropped. Cells are made anew at every reload; the images come from
// "VQSDK.bundle" in the resource folder.
// Main thread only.

#include "host/ui/Button.h"
#include "host/ui/NavigationController.h"
#include "host/ui/TableView.h"
#include "sdk/core/VQPayParams.h"

#include <memory>
#include <string>
#include <vector>

// What the sheet tells the payment facade.
class VQPayViewControllerDelegate {
public:
    virtual ~VQPayViewControllerDelegate() = default;
    // The pay button was tapped; `name` is the chosen row's name.
    virtual void VQPaySelect(const std::string& name) {}
    // The close button was tapped.
    virtual void VQPayDismiss() {}
};

// A payment app's row: icon, name, radio button and a line under it.
class VQPayPlatformCell : public host::ui::TableViewCell {
public:
    explicit VQPayPlatformCell(const std::string& reuseIdentifier);

    host::ui::ImageView* platformImg() const { return _platformImg.lock().get(); }
    host::ui::Label* platformName() const { return _platformName.lock().get(); }
    host::ui::View* line() const { return _line.lock().get(); }
    host::ui::Button* selectBtn() const { return _selectBtn.lock().get(); }

private:
    friend class VQPayPlatformViewController;
    std::weak_ptr<host::ui::ImageView> _platformImg;
    std::weak_ptr<host::ui::Label> _platformName;
    std::weak_ptr<host::ui::View> _line;
    std::weak_ptr<host::ui::Button> _selectBtn;
};

// The product's row: price and name (the description label is never made).
class VQProductDesCell : public host::ui::TableViewCell {
public:
    explicit VQProductDesCell(const std::string& reuseIdentifier);

    host::ui::Label* productPrice() const { return _productPrice.lock().get(); }
    host::ui::Label* productName() const { return _productName.lock().get(); }
    host::ui::Label* productDes() const { return nullptr; }

private:
    friend class VQPayPlatformViewController;
    std::weak_ptr<host::ui::Label> _productPrice;
    std::weak_ptr<host::ui::Label> _productName;
};

class VQPayPlatformViewController : public host::ui::TableViewController {
public:
    struct Row {
        std::string name;
        std::string img;
    };

    static const char* const kPayTitle;   // "确定支付"
    static const char* const kCloseTitle; // "关闭"
    static const char* const kRadioImage;
    static const char* const kRadioOnImage;

    VQPayPlatformViewController() = default;

    // Not owned: the payment facade, which outlives every sheet.
    VQPayViewControllerDelegate* delegate = nullptr;
    VQPayParamsPtr product;

    // The payment rows, made on first use.
    const std::vector<Row>& titleStr();
    host::ui::BarButtonItem* item() const { return _item.get(); }
    host::ui::Button* payBtn() const { return _payBtn.lock().get(); }
    VQPayPlatformCell* selectCell() const { return _selectCell.lock().get(); }
    host::ui::Button* selectBtn() const { return _selectBtn.lock().get(); }
    // The order status box's button, set by the facade.
    std::weak_ptr<host::ui::Button> check;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    int numberOfSections(host::ui::TableView& table) override { return 2; }
    int numberOfRows(host::ui::TableView& table, int section) override;
    std::shared_ptr<host::ui::TableViewCell> cellForRow(host::ui::TableView& table,
                                                        const host::ui::IndexPath& indexPath) override;
    double heightForRow(host::ui::TableView& table, const host::ui::IndexPath& indexPath) override;
    double heightForHeader(host::ui::TableView& table, int section) override { return section == 1 ? 25 : 0; }
    double heightForFooter(host::ui::TableView& table, int section) override { return section == 1 ? 65 : 0; }
    std::shared_ptr<host::ui::View> viewForFooter(host::ui::TableView& table, int section) override;
    void didSelectRow(host::ui::TableView& table, const host::ui::IndexPath& indexPath) override;

    // The pay button's action: the chosen row's name to the delegate.
    void pay();
    // Closes the sheet, animated; the close button (and only it) also tells
    // the delegate.
    void dismiss(bool fromCloseButton);
    // What was presented: the navigation controller around the sheet, or the
    // sheet itself when it has none.
    host::ui::ViewController* presentedController();

    // An image of "VQSDK.bundle" in the resource folder (null when missing).
    static std::shared_ptr<host::ui::Image> bundleImage(const std::string& name);

private:
    std::vector<Row> _titleStr;
    std::shared_ptr<host::ui::BarButtonItem> _item;
    std::weak_ptr<host::ui::Button> _payBtn;
    std::weak_ptr<VQPayPlatformCell> _selectCell;
    std::weak_ptr<host::ui::Button> _selectBtn;
};
