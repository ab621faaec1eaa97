/*
 * Runs the payment singleton. A start asks the switch, fetches the channel record and product
 * list, saves them as caches plists and builds the channel adapter from the saved record. A
 * purchase gets an order id from the pay server or, with platform pay, goes through the channel
 * sheet. Each singleton gets a generation number, and every reply callback checks it, so replies
 * arriving after resetForTesting are dropped. The flags isInit, isPay, isPayFinished and
 * isPayInitAgain tie start and purchase together. Every delayed step is posted with this as owner,
 * so a reset cancels them all.
 */
#include "sdk/core/VQPay.h"

#include "host/http/HttpTypes.h"
#include "host/runtime/Bundle.h"
#include "host/runtime/Json.h"
#include "host/runtime/Log.h"
#include "host/runtime/MainLoop.h"
#include "host/runtime/NotificationCenter.h"
#include "host/runtime/WallClock.h"
#include "host/ui/AlertView.h"
#include "host/ui/Button.h"
#include "host/ui/Label.h"
#include "host/ui/NavigationController.h"
#include "host/ui/Window.h"
#include "sdk/core/EventFile.h"
#include "sdk/core/SdkFiles.h"
#include "sdk/core/SdkRequests.h"
#include "sdk/core/VQEventManager.h"
#include "sdk/core/VQTool.h"

using e2d::Value;
using e2d::ValueMap;
using e2d::ValueVector;
using namespace host::ui;

const char* const VQPay::kPayParamFile = "/PayParam.plist";
const char* const VQPay::kProductIdsFile = "/ProductIds.plist";
const char* const VQPay::kAppleChannel = "Apple";
const char* const VQPay::kPlatformChannel = "VQ";
const char* const VQPay::kAlipayRow = "支付宝";
const char* const VQPay::kWechatRow = "微信支付";

namespace {

const char* const kSwitchType = "vqPlatformPaySwitch";
const char* const kInitPath = "/vq/online/app/init";
const char* const kOrderPath = "/vq/online/app/pay";
const char* const kWxParamPath = "/vq/online/init/getWxParam";
const char* const kIapPayType = "141";
const char* const kOrderVersion = "1.1.0";
const char* const kSdkType = "1";
const char* const kThrottleMessage = "您的操作太频繁，请稍后再试";
const char* const kOkButton = "确定";
const Color kStatusColor = Color::rgb255(59, 190, 179);

struct ChannelRow {
    int payType;
    const char* channelId;
    const char* name;
};

// Pay type → channel id and channel name.
const ChannelRow kChannels[] = {
    {153, "153", "XY"},
    {200, "200", "Apple"},
    {201, "201", "AS"},
    {203, "203", "PP"},
};

// A function-local static, so resetForTesting can null the pointer and sharedPay then creates a
// fresh object.
VQPay*& instance()
{
    static VQPay* pay = nullptr;
    return pay;
}

// Each payment side made gets a number of its own, so that a reply that
// arrives after a reset finds another number and is dropped.
uint64_t& generations()
{
    // The count is never lowered, so a singleton made after a reset always gets a number that no
    // earlier callback holds.
    static uint64_t count = 0;
    return count;
}

// Code -5 gives the no-network error. Any other code, including the -1 used by getPayconfig, gives
// the generic config failure with code -1.
VQError startFailure(int code)
{
    switch (code) {
    case -5:
        return VQError{"Not Network", -5};
    default:
        return VQError{"== get init config fail", -1};
    }
}

} // namespace

VQPay& VQPay::sharedPay()
{
    if (!instance()) {
        instance() = new VQPay();
        // The number is set once, at creation. Reply callbacks capture a copy of it and compare it
        // through isCurrent.
        instance()->_generation = ++generations();
    }
    return *instance();
}

bool VQPay::isCurrent(uint64_t generation)
{
    // This is false after a reset (null instance) and also when a newer singleton has replaced the
    // one the callback belonged to.
    return instance() && instance()->_generation == generation;
}

void VQPay::resetForTesting()
{
    VQPay* pay = instance();
    if (!pay) {
        return;
    }
    // Scheduled steps and the foreground observer are removed before the delete, so none of them
    // can run on the freed object.
    host::MainLoop::main().cancelAll(pay);
    host::NotificationCenter::defaultCenter().removeObserver(pay);
    // The channel may be the account SDK's delegate; it goes with the rest.
    instance() = nullptr;
    delete pay;
}

// --- Start -----------------------------------------------------------------

void VQPay::setAppId(const VQSDKParam& startParam, const std::shared_ptr<VQPayDelegate>& payDelegate, int type)
{
    start(startParam, payDelegate, type);
}

void VQPay::start(const VQSDKParam& startParam, const std::shared_ptr<VQPayDelegate>& payDelegate, int type)
{
    host::sdkLog("== pay init...");
    // Every start, including restarts from startAgain, clears platform pay and isInit. A restart
    // therefore asks the switch again.
    isPayFinished = true;
    VQPayApi = false;
    isInit = false;
    appid = startParam.appid;
    gameOnline = startParam.gameOnline;
    payType = type;
    setDelegate(payDelegate);
    // These copies are what startAgain replays after a failure or for a purchase made before the
    // start finished.
    _keptParam = startParam;
    _keptDelegate = payDelegate;
    _keptPayType = type;
    _hasKeptStart = true;

    // Only pay type 200 asks the switch. Other types go straight to the pay server's init with
    // VQPayApi false.
    if (type != 200) {
        getPayconfig(type);
        return;
    }
    ValueMap body{{"vqChannelId", Value("200")},
                  {"vqAppId", sdk::textOr(appid, "")},
                  {"versionName", Value(getVersionString())},
                  {"rqType", Value(kSwitchType)}};
    uint64_t generation = _generation;
    sdk::sendReadingOffTheFrame(
        sdk::openServerConfigRequest(body, kSwitchTimeout), kSwitchType,
        [](const sdk::Reply& reply) -> std::optional<bool> {
            if (!reply.answered) {
                return std::nullopt;
            }
            return host::intValue(host::member(reply.json, kSwitchType, "VQPay")) != 0;
        },
        [this, type, generation](const std::optional<bool>& platformPay) {
            if (!isCurrent(generation)) {
                return; // reset meanwhile
            }
            if (platformPay) {
                VQPayApi = *platformPay;
            }
            // The config fetch follows whether or not the switch answered.
            getPayconfig(type);
        });
}

void VQPay::startAgain()
{
    if (_hasKeptStart) {
        VQSDKParam kept = _keptParam;
        start(kept, _keptDelegate, _keptPayType);
    }
}

void VQPay::getPayconfig(int type)
{
    // Cleared so that an unmatched pay type leaves the name empty. The loop has no break, so the
    // last matching row wins. When no row matches, vqChannelId keeps its earlier value.
    channelName.clear();
    for (const ChannelRow& row : kChannels) {
        if (row.payType == type) {
            vqChannelId = row.channelId;
            channelName = row.name;
        }
    }
    // With platform pay, the channel name is the platform's and the record comes from getWXInit
    // instead of the init request.
    if (VQPayApi) {
        channelName = kPlatformChannel;
        getWXInit();
        return;
    }
    ValueMap body{{"vqAppId", sdk::textOr(appid, "")},
                  {"vqChannelId", sdk::textOr(vqChannelId, "")},
                  {"payType", Value(kIapPayType)},
                  {"isPayCode", Value("1")}};
    host::http::Request request = sdk::jsonPost(sdk::payServerURL(kInitPath), Value(body), kInitTimeout);
    uint64_t generation = _generation;
    // What the main loop needs of the reply: whether one came and was JSON,
    // the channel record ("payInfo" when it names an app), the product list
    // and "result" → "code".
    struct InitAnswer {
        bool answered = false;
        bool parsed = false;
        ValueMap record;
        Value productList;
        int code = 0;
    };
    sdk::sendPayRequest(
        request, kInitPath,
        [](const sdk::Reply& reply) {
            InitAnswer answer;
            answer.answered = reply.answered;
            answer.parsed = reply.parsed;
            // A payInfo without an appid member leaves the record empty. The record is still named
            // and saved below, so createChannel then works from a record holding only the name.
            const Value& payInfo = host::member(reply.json, "payInfo");
            if (host::member(payInfo, "appid").getType() != Value::Type::NONE) {
                answer.record = payInfo.asValueMap();
            }
            answer.productList = host::member(reply.json, "payCode");
            answer.code = host::intValue(host::member(reply.json, "result", "code"));
            return answer;
        },
        [this, type, generation](InitAnswer& answer) {
            if (!isCurrent(generation)) {
                return;
            }
            // A missing reply and an unparsed reply both go the same way: code -1 into the retry
            // counting of PayInitDidFailed.
            if (!answer.answered) {
                PayInitDidFailed(startFailure(-1));
                return;
            }
            if (!answer.parsed) {
                host::sdkLog("== init pay error ");
                PayInitDidFailed(startFailure(-1));
                return;
            }
            // The channel table's name is added to the server record. createChannel reads it back
            // through param->name.
            answer.record["name"] = Value(channelName);
            // The record is saved before the code check, so a closed app still leaves its record
            // on disk. In that case no channel is created and no failure is reported.
            savaConfigWithResustl(Value(answer.record), sdk::cachesFilePath(kPayParamFile), "PayParam");
            if (answer.code != 0) {
                return; // the server keeps this app's payment closed for now
            }
            savaConfigWithResustl(answer.productList, sdk::cachesFilePath(kProductIdsFile), "ProductIds");
            createChannel();
            // Even with a channel created, a type-200 start without network reports -5, which
            // counts toward the same retries.
            if (type == 200 && VQTool::getNetWorkStates() == "NONET") {
                PayInitDidFailed(startFailure(-5));
            }
        });
}

void VQPay::getWXInit()
{
    std::string query = host::http::withQuery(kWxParamPath, {{"a", appid.value_or(std::string())},
                                                             {"b", vqChannelId.value_or(std::string())},
                                                             {"c", "121"}});
    host::http::Request request;
    request.method = "GET";
    request.url = sdk::payServerURL(query);
    request.timeoutSeconds = kInitTimeout;
    request.maxBodyBytes = sdk::kMaxReplyBytes;
    request.setHeader("Content-Type", sdk::kTextHtml);
    uint64_t generation = _generation;
    sdk::sendPayRequest(
        request, kWxParamPath,
        [](const sdk::Reply& reply) {
            const Value& payInfo = host::member(reply.json, "payInfo");
            // A payInfo that is not a dictionary gives an empty record. It is still named and
            // saved, and createChannel runs on it.
            return host::isDictionary(payInfo) ? payInfo.asValueMap() : ValueMap();
        },
        [this, generation](ValueMap& record) {
            if (!isCurrent(generation)) {
                return;
            }
            record["name"] = Value(kPlatformChannel);
            savaConfigWithResustl(Value(record), sdk::cachesFilePath(kPayParamFile), "PayParam");
            createChannel();
        });
}

void VQPay::createChannel()
{
    // The record this start has just saved (a later start that names another
    // channel gets that channel).
    ValueMap file;
    // savaConfigWithResustl stores the record under its key, which is why the lookup below goes
    // through "PayParam".
    sdk::readPlistDictionary(sdk::cachesFilePath(kPayParamFile), file);
    param = VQPayChannelParam::initWithDic(host::member(Value(file), "PayParam"));
    // No class for the record's name means there is no channel. currePlatform is cleared, so
    // purchases, login, logout and URL results reach no channel.
    if (!param->curreClass) {
        currePlatform = nullptr;
        host::sdkLog("== no payment channel for \"%s\"", param->name.value_or("").c_str());
        return;
    }
    // The channel gets this object as its reporter and the current delegate first. initial() comes
    // last, once appid, version and channel id are set.
    std::shared_ptr<VQPayPlatformAdapter> channel = param->curreClass->allocate();
    channel->initWithPayParam(param, this, _delegate);
    currePlatform = channel;
    channel->appid = appid;
    // The version is read once and kept across later starts.
    if (!appVersion) {
        appVersion = getVersionString();
    }
    channel->appVersion = appVersion;
    channel->vqChannelId = vqChannelId;
    // Only platform pay passes gameOnline to the channel, as "1" or "0".
    if (VQPayApi) {
        channel->gameOnline = std::to_string(gameOnline ? 1 : 0);
    }
    channel->initial();
}

void VQPay::PayInitDidFinished(const std::optional<ValueVector>& result)
{
    isInit = true;
    // isPayInitAgain is set only by payWithProduct when the start had not finished. It is cleared
    // before the call, so the parked purchase resumes once, and the delegate is not told of this
    // start.
    if (isPay && isPayInitAgain) {
        // The purchase that asked for this start goes on, once.
        isPayInitAgain = false;
        payWithProduct(product);
        return;
    }
    dismissSheet();
    if (_delegate) {
        _delegate->PayInitDidFinished(result);
    }
}

void VQPay::PayInitDidFailed(const VQError& error)
{
    // With kQuietRetries at 3, failures seen at counts 0, 1 and 2 each schedule a silent retry
    // after 10 s. The count rises when the retry runs, not when it is scheduled. The fourth
    // failure and every later one goes to the delegate and retries after 300 s.
    if (payInitFailCount < kQuietRetries) {
        after(kQuietRetryDelay, [this] {
            ++payInitFailCount;
            startAgain();
        });
        return;
    }
    if (_delegate) {
        _delegate->PayInitDidFailed(error);
    }
    after(kReportedRetryDelay, [this] { startAgain(); });
}

// --- Purchases -------------------------------------------------------------

void VQPay::payWithProduct(const VQPayParamsPtr& record)
{
    if (!record) {
        return;
    }
    // A second in-app purchase is refused while isPayFinished is false: within 15 s of the last
    // hand-off or before its outcome. Platform pay skips this check.
    if (!isPayFinished && !VQPayApi) {
        showThrottleAlert();
        return;
    }
    // These copies are what getOrderId sends and what the purchase event records as pay_code.
    product = record;
    host::sdkLog("== start pay...");
    productId = std::to_string(record->productId);
    callBackUrl = record->callBackUrl;
    extension = record->extension;
    uid = record->uid;
    price = record->price;
    isPay = true;

    // Without a finished start, the purchase is parked: startAgain runs, and PayInitDidFinished
    // calls payWithProduct(product) again.
    if (!isInit && !VQPayApi) {
        isPayInitAgain = true;
        startAgain();
        return;
    }
    if (VQPayApi) {
        presentSheet();
        return;
    }
    // This blocks the main loop for up to kOrderTimeout seconds.
    OrderAnswer answer = getOrderId();
    // Refused maps to kRefused and None to kServerSilent. The channel is never called on either
    // path.
    if (answer != OrderAnswer::Fresh) {
        // No order at the pay server: nothing may be paid for.
        record->resultState = answer == OrderAnswer::Refused ? VQPayParams::kRefused : VQPayParams::kServerSilent;
        payFailedWithProduct(record);
        return;
    }
    // pId comes from the reply's result.payCode, and only a present value overwrites the product's
    // payId.
    if (pId) {
        record->payId = pId;
    }
    record->orderId = orderId;
    if (currePlatform) {
        currePlatform->payWithProduct(record);
    }
    // The event is recorded after the hand-off, and the throttle starts only now. A refused order
    // therefore does not block the next try.
    savaEventWithType(3);
    isPayFinished = false;
    // Any earlier timer is cancelled so the 15 s count restarts from this purchase. The timer
    // zeroes _throttleTask when it fires, so a later cancel is skipped.
    if (_throttleTask) {
        host::MainLoop::main().cancel(_throttleTask);
    }
    _throttleTask = host::MainLoop::main().postAfter(
        kThrottleSeconds,
        [this] {
            _throttleTask = 0;
            isPayFinished = true;
        },
        this);
}

VQPay::OrderAnswer VQPay::getOrderId()
{
    if (!callBackUrl) {
        callBackUrl = std::string();
    }
    // textOr sends a default when the optional is empty: "unknow" for userId and an empty string
    // for the rest.
    ValueMap body{{"vqAppId", sdk::textOr(appid, "")},
                  {"vqChannelId", sdk::textOr(vqChannelId, "")},
                  {"payType", Value(kIapPayType)},
                  {"productId", sdk::textOr(productId, "")},
                  {"payNotifyUrl", sdk::textOr(callBackUrl, "")},
                  {"gameOnline", Value(std::to_string(gameOnline ? 1 : 0))},
                  {"extension", sdk::textOr(extension, "")},
                  {"userId", sdk::textOr(uid, "unknow")},
                  {"version", Value(kOrderVersion)},
                  {"price", sdk::textOr(price, "")},
                  {"sdkType", Value(kSdkType)}};
    host::http::Request request = sdk::jsonPost(sdk::payServerURL(kOrderPath), Value(body), kOrderTimeout);
    sdk::Reply answer = sdk::sendAndRead(request, kOrderPath);
    if (!answer.answered) {
        host::sdkLog("== get orderId error, no answer");
        return OrderAnswer::None;
    }
    const Value& reply = answer.json;
    // pId is read before the result code, so a refusal can still set it.
    pId = host::optionalString(host::member(reply, "result", "payCode"));
    // Any nonzero resultCode counts as a refusal. The orderId set here is not used by
    // payWithProduct on that path.
    if (host::intValue(host::member(reply, "resultCode")) != 0) {
        host::sdkLog("== get orderId error ");
        orderId = std::string("00000000");
        return OrderAnswer::Refused;
    }
    orderId = host::optionalString(host::member(reply, "result", "orderId"));
    // Code 0 with a missing or empty order id counts the same as no answer: None.
    if (!orderId || orderId->empty()) {
        host::sdkLog("== get orderId error, no order id");
        return OrderAnswer::None;
    }
    host::sdkLog("== orderId:%s", orderId->c_str());
    return OrderAnswer::Fresh;
}

void VQPay::paySuccessWithProduct(const VQPayParamsPtr& record)
{
    // An outcome ends the throttle at once. Success removes the status shade, while failure
    // dismisses the whole sheet.
    isPayFinished = true;
    isPay = false;
    savaEventWithType(4);
    if (_delegate) {
        _delegate->paySuccessWithProduct(record);
    }
    removeShade();
}

void VQPay::payFailedWithProduct(const VQPayParamsPtr& record)
{
    isPayFinished = true;
    isPay = false;
    if (_delegate) {
        _delegate->payFailedWithProduct(record);
    }
    dismissSheet();
}

void VQPay::restoreCompleted(const VQPayParamsPtr& record)
{
    // Restores reach the channel only for pay type 200.
    if (payType == 200 && currePlatform) {
        currePlatform->restoreCompleted(record);
    }
}

void VQPay::loginWithVc(const std::shared_ptr<ViewController>& controller)
{
    if (currePlatform) {
        currePlatform->rootVc = controller;
        currePlatform->Login();
    }
}

void VQPay::logout()
{
    savaEventWithType(2);
    if (currePlatform) {
        currePlatform->Logout();
    }
}

bool VQPay::payResult(const std::string& url, const std::string& sourceApplication)
{
    if (!currePlatform) {
        return false;
    }
    // A channel that returns nullopt counts as false.
    return currePlatform->payResult(url, sourceApplication).value_or(false);
}

void VQPay::setDelegate(const std::shared_ptr<VQPayDelegate>& payDelegate)
{
    _delegate = payDelegate;
    // Keeps an existing channel's delegate in step. A channel created later gets _delegate in
    // createChannel.
    if (currePlatform) {
        currePlatform->delegate = payDelegate;
    }
}

// --- The pay channel sheet ------------------------------------------------

void VQPay::presentSheet()
{
    NavigationBar::appearance().hasBarTintColor = true;
    NavigationBar::appearance().barTintColor = Color::whiteColor();
    auto sheet = std::make_shared<VQPayPlatformViewController>();
    sheet->product = product;
    // The sheet reports back through VQPaySelect and VQPayDismiss. payVc is weak, so it reads as
    // gone once nothing else holds the sheet.
    sheet->delegate = this;
    payVc = sheet;
    Window* window = Application::shared().keyWindow();
    ViewController* root = window ? window->rootViewController() : nullptr;
    if (!root) {
        host::sdkLog("== no window to show the pay sheet on");
        return;
    }
    root->presentViewController(std::make_shared<NavigationController>(sheet), false);
}

void VQPay::dismissSheet()
{
    std::shared_ptr<VQPayPlatformViewController> sheet = payVc.lock();
    if (!sheet) {
        return;
    }
    ViewController* presented = sheet->presentedController();
    // The sheet is dismissed only when it is actually presented.
    if (presented->presentingViewController()) {
        presented->dismissViewController(true);
    }
}

void VQPay::removeShade()
{
    if (auto shade = shadowView.lock()) {
        shade->removeFromSuperview();
    }
}

void VQPay::VQPaySelect(const std::string& name)
{
    std::shared_ptr<VQPayPlatformViewController> sheet = payVc.lock();
    // The purchase starts after the box below is on screen.
    host::MainLoop::main().post(
        [this, name] {
            // Posted, so this runs after the status box below is built. Only the two payment rows
            // start a purchase, and any other name just shows the box.
            if ((name == kAlipayRow || name == kWechatRow) && currePlatform) {
                currePlatform->payType = name;
                currePlatform->payWithProduct(product);
            }
        },
        this);
    if (!sheet) {
        return;
    }
    // From now on the player cannot close the sheet.
    sheet->navigationItem().leftBarButtonItem = nullptr;
    if (NavigationController* navigation = sheet->navigationController()) {
        navigation->refreshBar();
    }
    // The shade covers the whole screen, with a centred 320 by 150 box. The flexible margins keep
    // the box centred when the bounds change.
    auto shade = std::make_shared<View>(Screen::main().bounds());
    shade->setBackgroundColor(Color::rgb255(36, 33, 28, 0.7f));
    auto box = std::make_shared<View>(Rect(0, 0, 320, 150));
    box->setCenter(Point(shade->bounds().midX(), shade->bounds().midY()));
    box->setBackgroundColor(Color::whiteColor());
    box->setCornerRadius(5);
    box->setClipsToBounds(true);
    box->setAutoresizingMask(FlexibleLeftMargin | FlexibleRightMargin | FlexibleTopMargin | FlexibleBottomMargin);
    auto title = std::make_shared<Label>(Rect(0, 0, 320, 41));
    title->setText("支付状态");
    title->setTextAlignment(TextAlignment::Center);
    auto line = std::make_shared<View>(Rect(0, 41.5, 320, 0.5));
    line->setBackgroundColor(Color::grayColor());
    auto button = std::make_shared<Button>(ButtonType::Custom, Rect(10, 61, 300, 41));
    button->setTitle("正在支付...");
    button->setBackgroundColor(kStatusColor);
    button->setCornerRadius(5);
    button->setClipsToBounds(true);
    box->addSubview(title);
    box->addSubview(line);
    box->addSubview(button);
    shade->addSubview(box);
    if (TableView* table = sheet->tableView()) {
        table->addSubview(shade);
    }
    // The button is kept on the sheet so foreground and checkOrder can find it while the sheet
    // lives.
    sheet->check = button;
    shadowView = shade;

    // The button turns into the order query after kForegroundDelay or on any return to the
    // foreground. The observer is registered only once per singleton.
    after(kForegroundDelay, [this] { foreground(); });
    if (!_observingForeground) {
        _observingForeground = true;
        host::NotificationCenter::defaultCenter().addObserver(
            this, kApplicationWillEnterForegroundNotification, [this](const host::Notification&) {
                host::MainLoop::main().post([this] { foreground(); }, this);
            });
    }
}

void VQPay::foreground()
{
    std::shared_ptr<VQPayPlatformViewController> sheet = payVc.lock();
    std::shared_ptr<Button> button = sheet ? sheet->check.lock() : nullptr;
    if (!button) {
        return;
    }
    button->setTitle("查询订单状态");
    // One action per button, however often the game comes back.
    if (_queryButton.lock() != button) {
        _queryButton = button;
        button->addTarget(this, TouchUpInside, [this](Control&) { checkOrder(); });
    }
}

void VQPay::checkOrder()
{
    // State 1 means paid and 2 means failed. Anything else, or no channel, is treated as unknown
    // (0).
    int state = currePlatform ? currePlatform->checkOrder().value_or(0) : 0;
    std::shared_ptr<VQPayPlatformViewController> sheet = payVc.lock();
    std::shared_ptr<Button> button = sheet ? sheet->check.lock() : nullptr;
    if (button) {
        if (state == 2) {
            button->setTitle("支付失败");
        } else if (state == 1) {
            button->setTitle("支付成功");
        } else {
            button->setTitle("订单状态未知，返回游戏等待");
        }
    }
    if (state != 1 && state != 2) {
        // One second look per sheet: a later tap replaces the earlier look,
        // and a look for a sheet that has gone does nothing.
        if (_secondLook) {
            host::MainLoop::main().cancel(_secondLook);
        }
        std::weak_ptr<VQPayPlatformViewController> lookedAt = sheet;
        _secondLook = host::MainLoop::main().postAfter(
            kUnknownOrderDelay,
            [this, lookedAt] {
                _secondLook = 0;
                if (!lookedAt.expired() && payVc.lock() == lookedAt.lock()) {
                    checkNnknowOrder();
                }
            },
            this);
    }
    // The close action is added to a given button once, after its first order check.
    if (button && _closeButton.lock() != button) {
        // A further tap also closes the sheet (after asking again).
        _closeButton = button;
        button->addTarget(this, TouchUpInside, [this](Control&) { dismissPayVc(); });
    }
}

void VQPay::checkNnknowOrder()
{
    // An outcome already reported (isPay false) is not reported again.
    if (!isPay) {
        return; // the purchase has ended already: its outcome was reported
    }
    int state = currePlatform ? currePlatform->checkOrder().value_or(0) : 0;
    if (state == 2) {
        payFailedWithProduct(product);
    } else if (state == 1) {
        paySuccessWithProduct(product);
    }
}

void VQPay::dismissPayVc()
{
    if (auto sheet = payVc.lock()) {
        sheet->dismiss(false);
    }
}

// Closing the sheet reports the purchase as failed.
void VQPay::VQPayDismiss()
{
    payFailedWithProduct(product);
}

// --- Tools -------------------------------------------------------------------

std::string VQPay::getVersionString()
{
    return host::bundle::info().shortVersion;
}

void VQPay::savaConfigWithResustl(const Value& dictionary, const std::string& path, const std::string& key)
{
    // A NONE dictionary has no "iosad" member and is left unwritten by the save.
    if (key == "adConfig") {
        // For adConfig only, a resultCode of -1 skips the save. A missing code or any other value
        // saves as usual.
        const Value& code = host::member(host::member(dictionary, "iosad"), "resultCode");
        if (code.getType() != Value::Type::NONE && host::intValue(code) == -1) {
            host::sdkLog("get config error code= %s", host::stringValue(code).c_str());
            return;
        }
    }
    sdk::saveOneKeyPlist(dictionary, path, key);
}

void VQPay::savaEventWithType(int type)
{
    std::shared_ptr<VQEventParam> pattern = VQEventManager::sharedManager().eventPm();
    if (!pattern) {
        return; // the SDK has not started its event queue
    }
    std::shared_ptr<VQEventParam> record = pattern->copy();
    record->sid_index = std::to_string(sdk::EventCounter::advance());
    // The time is written as whole seconds without a fraction.
    record->occur_time = std::to_string(static_cast<unsigned long long>(host::wallclock::secondsSince1970()));
    record->type = std::to_string(type);
    // A log-out gets exit_type "0". Purchase events carry the current productId and a count of
    // "1".
    if (type == 2) {
        record->exit_type = "0";
    } else if (type == 3 || type == 4) {
        record->pay_code = productId.value_or(std::string());
        record->pay_number = "1";
    }
    VQEventManager::savaEventData(record);
}

void VQPay::after(double seconds, std::function<void()> step)
{
    // Owner this lets resetForTesting's cancelAll drop the step.
    host::MainLoop::main().postAfter(seconds, std::move(step), this);
}

void VQPay::showThrottleAlert()
{
    std::make_shared<AlertView>("", kThrottleMessage, std::vector<std::string>{kOkButton})->show();
}
