/*
 * Builds and runs the user centre table screen. presentOver wraps a new centre in a navigation
 * controller and presents it. viewDidLoad then builds the bar, the account header and the
 * customer-service page in that order, and subscribes to orientation changes, which rebuild the
 * page. Each viewWillAppear reloads user and session from "/user.dat", shows or hides the service
 * page by segment, and starts the binding look-up. That reply swaps the bind and unbind rows in
 * _cellName, which are exactly the table's rows. Log-out sends its request on a worker and
 * finishes on the main loop, where a weak handle lets a closed centre drop the reply.
 */
#include "sdk/account/VQAccountCenterViewController.h"

#include "host/device/DeviceInfo.h"
#include "host/http/HttpClient.h"
#include "host/runtime/DispatchQueue.h"
#include "host/runtime/Json.h"
#include "host/runtime/Log.h"
#include "host/runtime/MainLoop.h"
#include "host/runtime/UserDefaults.h"
#include "host/ui/NavigationController.h"
#include "host/ui/Window.h"
#include "sdk/account/VQAccount.h"
#include "sdk/account/VQAccountScreen.h"
#include "sdk/account/VQBuoyManager.h"
#include "sdk/account/VQItools.h"
#include "sdk/account/VQKefuView.h"
#include "sdk/account/VQUnbundleViewController.h"
#include "sdk/core/SdkFiles.h"
#include "sdk/core/SdkRequests.h"

#include <algorithm>

using e2d::Value;
using e2d::ValueMap;
using namespace host::ui;

namespace {

// Index for getUserCenterPathWithIndex in the binding look-up; the next index goes to
// requestEndpoint for log-out, and kTimeout is the seconds allowed for both.
constexpr int kBindingEndpoint = 15;
constexpr int kLogoutEndpoint = 11;
constexpr double kTimeout = 10.0;
// Row titles; didSelectRow identifies rows by comparing titles, so the log-out entry in
// _cellName's default list must stay equal to kLogoutRow.
const char* const kBindRow = "绑定邮箱";
const char* const kUnbindRow = "邮箱解绑";
const char* const kLogoutRow = "注销";
const char* const kCellIdentifier = "VQCell";

} // namespace

// Changes the appearance proxy, so only navigation bars created after the call get the white tint.
void whiteNavigationBars()
{
    NavigationBar::appearance().hasBarTintColor = true;
    NavigationBar::appearance().barTintColor = Color::whiteColor();
}

std::shared_ptr<VQAccountCenterViewController> VQAccountCenterViewController::presentOver(
    const std::shared_ptr<ViewController>& root, bool animated, bool showKefu)
{
    whiteNavigationBars();
    auto centre = std::make_shared<VQAccountCenterViewController>();
    // Must be set before the view loads, because setNacigation reads it to choose the starting
    // segment.
    centre->isShowKefu = showKefu;
    // The centre holds this controller only weakly.
    centre->setRootViewController(root);
    root->presentViewController(std::make_shared<NavigationController>(centre), animated);
    return centre;
}

VQAccountCenterViewController::~VQAccountCenterViewController()
{
    // Removes the orientation observer added in viewDidLoad, whose callback captures this.
    host::NotificationCenter::defaultCenter().removeObserver(this);
}

void VQAccountCenterViewController::viewDidLoad()
{
    host::NotificationCenter::defaultCenter().addObserver(
        this, host::kOrientationDidChangeNotification,
        [this](const host::Notification& notification) { deviceOrientationDidChange(notification); });
    // Runs in this order: setAccount sizes the header from the table, and addKefu adds the service
    // page after the table's contents are set up.
    setNacigation();
    setAccount();
    addKefu();
}

void VQAccountCenterViewController::setNacigation()
{
    _segControl = std::make_shared<SegmentedControl>(std::vector<std::string>{"  客服   ", "  账户   "});
    // Segment 0 is customer service and segment 1 is the account page.
    _segControl->setSelectedSegmentIndex(isShowKefu ? 0 : 1);
    _segControl->addTarget(this, ValueChanged, [this](Control&) { myAction(); });
    // An empty-titled back item, so screens pushed from the centre show a back button without its
    // title.
    navigationItem().backBarButtonItem =
        std::make_shared<BarButtonItem>(std::string(), BarButtonItem::Style::Plain, nullptr);
    auto close = std::make_shared<BarButtonItem>(vqaccount::bundleImage("error.png"), BarButtonItem::Style::Plain,
                                                 [this](BarButtonItem&) { clickaddBtn(); });
    close->setImageInsets(EdgeInsets(7, 7, 7, 7));
    close->setTintColor(vqaccount::orange());
    navigationItem().rightBarButtonItem = close;
    navigationItem().titleView = _segControl;
    // tableView() may be null; the bar is still built, but the table settings are skipped.
    if (TableView* table = tableView()) {
        table->setScrollEnabled(false);
        // An empty footer: no separator lines below the last row.
        auto footer = std::make_shared<View>(Rect());
        footer->setBackgroundColor(Color::clearColor());
        table->setTableFooterView(footer);
    }
}

void VQAccountCenterViewController::setAccount()
{
    TableView* table = tableView();
    if (!table) {
        return;
    }
    double width = table->frame().width();
    // A 60-point header with the 31-point label centred vertically: (60 - 31) / 2 = 14.5.
    auto header = std::make_shared<View>(Rect(0, 0, width, 60));
    // The name comes from the "userName" user default, not the stored user record; viewWillAppear
    // refreshes it.
    _userLabel = vqaccount::makeLabel(Rect(15, (60 - 31) / 2.0, width, 31),
                                      "账号：" + host::UserDefaults::standard().stringForKey("userName"),
                                      Font::system(17));
    header->addSubview(_userLabel);
    // A 1-point line along the header's bottom edge, at y 59.
    auto line = std::make_shared<View>(Rect(15, 59, width, 1));
    line->setBackgroundColor(Color::grayColor().withAlpha(0.3f));
    header->addSubview(line);
    table->setTableHeaderView(header);
}

void VQAccountCenterViewController::addKefu()
{
    NavigationController* navigation = navigationController();
    // Falls back to the screen bounds when the centre is not yet inside a navigation controller.
    Rect frame = navigation ? navigation->view()->frame() : Screen::main().bounds();
    // Each call makes a new page; deviceOrientationDidChange removes the old page before calling
    // this.
    helpV = std::make_shared<VQKefuView>(frame);
    view()->addSubview(helpV);
}

void VQAccountCenterViewController::showKefuBySegment()
{
    if (helpV && _segControl) {
        // The page shows only while segment 0 is selected; if either pointer is missing, nothing
        // changes.
        helpV->setHidden(_segControl->selectedSegmentIndex() != 0);
    }
}

void VQAccountCenterViewController::myAction()
{
    showKefuBySegment();
}

void VQAccountCenterViewController::viewWillAppear(bool)
{
    showKefuBySegment();
    ValueMap file;
    // The read's result is ignored: a missing file leaves file empty, and user and session are
    // then taken from an empty record.
    sdk::readPlistDictionary(VQItools::cachesPath("/user.dat"), file);
    auto found = file.find("user");
    Value record = found == file.end() ? Value() : found->second;
    user = host::member(record, "user");
    session = host::member(record, "session");
    // Runs on every appearance, so coming back from a bind or unbind form refreshes the rows.
    GetUserBanding();
    _userLabel->setText("账号：" + host::UserDefaults::standard().stringForKey("userName"));
    if (TableView* table = tableView()) {
        table->reloadData();
        // The page lies over the rows.
        if (helpV) {
            table->bringSubviewToFront(helpV.get());
        }
    }
}

void VQAccountCenterViewController::setBindingRow(bool bound)
{
    // Example: bound = true removes the bind row and puts the unbind row first; a second call with
    // the same value finds that row already there and changes nothing.
    const char* stale = bound ? kBindRow : kUnbindRow;
    const char* fresh = bound ? kUnbindRow : kBindRow;
    // std::remove compares each std::string to the const char* by content, so every copy of the
    // stale title is removed.
    _cellName.erase(std::remove(_cellName.begin(), _cellName.end(), stale), _cellName.end());
    if (std::find(_cellName.begin(), _cellName.end(), fresh) == _cellName.end()) {
        // Inserted at the front, giving the order binding row, change password, log out.
        _cellName.insert(_cellName.begin(), fresh);
    }
}

void VQAccountCenterViewController::GetUserBanding()
{
    // Without a stored login nothing is sent and the rows stay as they were.
    if (!host::isDictionary(user) || !host::isDictionary(session)) {
        host::systemLog("no stored login; the binding is not looked up");
        return;
    }
    ValueMap body{{"user", user},
                  {"session", session},
                  {"version", VQItools::versionRecord()}};
    host::http::Request request =
        VQItools::accountRequest(VQItools::getUserCenterPathWithIndex(kBindingEndpoint), body, kTimeout);
    if (request.url.empty()) {
        return;
    }
    // Held weakly, so a centre closed before the reply arrives is not kept alive.
    std::weak_ptr<ViewController> weak = handle();
    // The reply is read on the URL-loading queue: a confirmed look-up's bound
    // address ("" for none) comes to the main loop, where the table reads its
    // rows.
    auto takeAddress = [](const sdk::Reply& reply) -> std::optional<std::string> {
        if (!reply.answered || VQItools::replyCode(reply.json) != VQItools::kSuccessCode) {
            return std::nullopt;
        }
        const Value& address = host::member(reply.json, "user", "d");
        // A missing or non-string "d" reads as no binding (empty string); a failed reply gives
        // nullopt and leaves the rows alone.
        return host::isString(address) ? address.asString() : std::string();
    };
    sdk::sendReadingOffTheFrame(request, request.url, takeAddress, [weak](const std::optional<std::string>& address) {
        auto self = std::static_pointer_cast<VQAccountCenterViewController>(weak.lock());
        if (!self || !address) {
            return;
        }
        host::systemLog("获取用户绑定信息成功");
        // An empty address means unbound, so the bind row shows.
        bool bound = !address->empty();
        self->setBindingRow(bound);
        // Only a non-empty address is written to "bangdingEmail"; an unbound reply leaves that key
        // as it is.
        if (bound) {
            host::UserDefaults& defaults = host::UserDefaults::standard();
            defaults.setString("bangdingEmail", *address);
            defaults.synchronize();
        }
        if (TableView* table = self->tableView()) {
            table->reloadData();
            if (self->helpV) {
                table->bringSubviewToFront(self->helpV.get());
            }
        }
    });
}

int VQAccountCenterViewController::numberOfRows(TableView&, int)
{
    // The section is ignored: there is one section, and its rows are _cellName.
    return static_cast<int>(_cellName.size());
}

std::shared_ptr<TableViewCell> VQAccountCenterViewController::cellForRow(TableView& table, const IndexPath& indexPath)
{
    // Reuses a cell under kCellIdentifier; a new one is made only when none is free.
    std::shared_ptr<TableViewCell> cell = table.dequeueReusableCell(kCellIdentifier);
    if (!cell) {
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, kCellIdentifier);
    }
    cell->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
    // An out-of-range row keeps whatever text the reused cell already had.
    if (indexPath.row >= 0 && indexPath.row < static_cast<int>(_cellName.size())) {
        cell->textLabel()->setText(_cellName[indexPath.row]);
    }
    return cell;
}

void VQAccountCenterViewController::didSelectRow(TableView&, const IndexPath& indexPath)
{
    if (indexPath.row < 0 || indexPath.row >= static_cast<int>(_cellName.size())) {
        return;
    }
    const std::string& title = _cellName[indexPath.row];
    // Only the log-out row acts here; any other title opens a form whose type is that title.
    if (title == kLogoutRow) {
        logout();
        return;
    }
    auto form = std::make_shared<VQUnbundleViewController>();
    form->type = title;
    if (NavigationController* navigation = navigationController()) {
        navigation->pushViewController(form, true);
    }
}

void VQAccountCenterViewController::logout()
{
    // One log-out at a time.
    if (_loggingOut) {
        return;
    }
    // Without a stored login, the generic network-failure notice is shown and nothing is sent.
    if (!host::isDictionary(user) || !host::isDictionary(session)) {
        host::systemLog("no stored login to log out");
        vqaccount::showNotice(view(), VQItools::kNetworkFailureText);
        return;
    }
    // Cleared only in the main-loop reply handler; if the centre is gone by then, the flag goes
    // with it.
    _loggingOut = true;
    ValueMap body{{"user", user},
                  {"session", session},
                  {"version", VQItools::versionRecord()}};
    // A copy of the user record travels with the request, so its "a" and "b" can be saved after
    // success even if user changes meanwhile.
    Value record = user;
    std::weak_ptr<ViewController> weak = handle();
    // body and record are captured by value; the worker only sends the request and hands the reply
    // back.
    host::dispatchGlobal([weak, body, record] {
        Value reply = VQItools::requestEndpoint(kLogoutEndpoint, body, kTimeout);
        host::MainLoop::main().post([weak, reply, record] {
            auto self = std::static_pointer_cast<VQAccountCenterViewController>(weak.lock());
            if (!self) {
                return;
            }
            // Cleared before the reply is checked, so a failure allows another attempt.
            self->_loggingOut = false;
            if (VQItools::replyCode(reply) != VQItools::kSuccessCode) {
                vqaccount::showNotice(self->view(), VQUnbundleViewController::failureMessage(reply));
                return;
            }
            vqaccount::showNotice(self->view(), "注销成功");
            host::UserDefaults& defaults = host::UserDefaults::standard();
            // Stores the logged-out account's "a" under "userName" and its "b" under "userPwd"; a
            // non-string "b" removes "userPwd" instead.
            defaults.setString("userName", host::stringValue(host::member(record, "a")));
            const Value& digest = host::member(record, "b");
            if (host::isString(digest)) {
                defaults.setString("userPwd", digest.asString());
            } else {
                defaults.removeObject("userPwd");
            }
            // The same key login writes; true here marks the process as logged out.
            defaults.setBool("isLogout", true);
            defaults.synchronize();
            // The delegate hears LogOffCallBack before the buoy and the centre go away.
            if (std::shared_ptr<VQAccountDelegate> delegate = VQAccount::sharedAccount().delegate()) {
                delegate->LogOffCallBack();
            }
            VQBuoyManager::sharedManager().dismissBuoyView();
            if (NavigationController* navigation = self->navigationController()) {
                navigation->dismissViewController(true);
            }
        });
    });
}

void VQAccountCenterViewController::clickaddBtn()
{
    // Dismisses first, then tells the delegate; the delegate is told even when there is no
    // navigation controller to dismiss.
    if (NavigationController* navigation = navigationController()) {
        navigation->dismissViewController(true);
    }
    if (std::shared_ptr<VQAccountDelegate> delegate = VQAccount::sharedAccount().delegate()) {
        delegate->CenterDidCloseCallBack();
    }
}

void VQAccountCenterViewController::deviceOrientationDidChange(const host::Notification&)
{
    // Upside-down and flat orientations leave the page as it is. The three named orientations
    // rebuild it with the new frame. Any other value skips the rebuild but still updates
    // visibility.
    switch (host::device::orientation()) {
    case host::DeviceOrientation::PortraitUpsideDown:
    case host::DeviceOrientation::FaceUp:
    case host::DeviceOrientation::FaceDown:
        return;
    case host::DeviceOrientation::Portrait:
    case host::DeviceOrientation::LandscapeLeft:
    case host::DeviceOrientation::LandscapeRight:
        if (helpV) {
            helpV->removeFromSuperview();
        }
        addKefu();
        break;
    default:
        break;
    }
    // A rebuilt page starts visible, so this re-applies the selected segment's choice.
    showKefuBySegment();
}
