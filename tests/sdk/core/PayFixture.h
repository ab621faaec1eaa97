#pragma once
// The payment side's test bed: the maker's servers on the loopback address
// over HTTPS (a certificate made for the test, trusted by the SDK's HTTP
// transport), caches folder, bundle and user defaults in the test's
// temporary folder, a key window with a root controller, a fresh main loop,
// the store, payment clients and URL hooks as in a new process, the event
// queue's template in place, and a delegate that records every outcome.

#include "host/device/DeviceInfo.h"
#include "host/device/URLOpener.h"
#include "host/http/HttpClient.h"
#include "host/payment/PaymentClient.h"
#include "host/payment/SocialPaymentClient.h"
#include "host/runtime/Bundle.h"
#include "host/runtime/DispatchQueue.h"
#include "host/runtime/Json.h"
#include "host/runtime/MainLoop.h"
#include "host/runtime/Paths.h"
#include "host/runtime/UserDefaults.h"
#include "host/runtime/WallClock.h"
#include "host/store/PaymentQueue.h"
#include "host/store/ProductsRequest.h"
#include "host/store/StoreScript.h"
#include "host/ui/AlertView.h"
#include "host/ui/Window.h"
#include "sdk/account/VQAccount.h"
#include "sdk/account/VQBuoyManager.h"
#include "sdk/account/VQItools.h"
#include "sdk/core/EventFile.h"
#include "sdk/core/SdkFiles.h"
#include "sdk/core/SdkServers.h"
#include "sdk/core/VQEventManager.h"
#include "sdk/core/VQPay.h"
#include "sdk/core/VQPayApple.h"
#include "sdk/core/VQPayPlatformAdapterVQApi.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MakerServers.h"
#include "tests/support/PngWriter.h"
#include "tests/support/SdkTestBed.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

namespace core_test {

using e2d::Value;
using e2d::ValueMap;
using e2d::ValueVector;
using e2d::test::MakerReply;
using e2d::test::MakerRequest;
using e2d::test::MakerServer;
using e2d::test::MakerServers;

// Every payment outcome, as one line each: "init:<ids>", "initFailed:<code>",
// "success:<productId>:<state>", "failure:<productId>:<state>:<orderId>",
// and the account relays by name.
class PayRecorder : public VQPayDelegate {
public:
    void PayInitDidFinished(const std::optional<ValueVector>& result) override
    {
        std::string ids;
        if (result) {
            for (const Value& id : *result) {
                ids += (ids.empty() ? "" : ",") + id.asString();
            }
        } else {
            ids = "none";
        }
        calls.push_back("init:" + ids);
    }
    void PayInitDidFailed(const VQError& error) override
    {
        calls.push_back("initFailed:" + std::to_string(error.code));
        errors.push_back(error);
    }
    void paySuccessWithProduct(const VQPayParamsPtr& product) override
    {
        calls.push_back("success:" + std::to_string(product->productId) + ":" + std::to_string(product->resultState));
        records.push_back(std::make_shared<VQPayParams>(*product));
    }
    void payFailedWithProduct(const VQPayParamsPtr& product) override
    {
        calls.push_back("failure:" + std::to_string(product->productId) + ":" +
                        std::to_string(product->resultState) + ":" + product->orderId.value_or(""));
        records.push_back(std::make_shared<VQPayParams>(*product));
    }
    void RegisterSuccess(const Value&) override { calls.push_back("register"); }
    void LoginSuccessCallBack(const Value&) override { calls.push_back("login"); }
    void Logout() override { calls.push_back("logout"); }
    void CenterDidCloseCallBack() override { calls.push_back("centerClose"); }
    void CenterDidShowCallBack() override { calls.push_back("centerShow"); }

    std::vector<std::string> calls;
    std::vector<VQError> errors;
    std::vector<VQPayParamsPtr> records; // copies, as reported
};

class PayFixture : public e2d::test::SdkTestBed {
protected:
    PayFixture() : SdkTestBed(3, true) {}

    static constexpr int64_t kNow = 1700000000;
    static constexpr const char* kGems = "org.e2d.gems";
    static constexpr const char* kCoins = "org.e2d.coins";

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SdkTestBed::SetUp());
        ASSERT_TRUE(servers.writeAccountBundle(resources));
        // The sheet's images, small squares of their own colours.
        ASSERT_EQ(mkdir((resources + "VQSDK.bundle").c_str(), 0700), 0);
        uint8_t pixel = 0;
        for (const char* name : {"vqpay_game_pay_wx_icon.png", "vqpay_game_pay_ali_icon.png", "icon_radio.png",
                                 "icon_radio_on.png", "videoBuoy.png"}) {
            std::vector<uint8_t> rgba(4 * 4 * 4, static_cast<uint8_t>(pixel += 40));
            ASSERT_TRUE(e2d::test::writePng(resources + "VQSDK.bundle/" + name, rgba.data(), 4, 4));
        }
        host::bundle::reset();
        host::BundleInfo info = host::bundle::info();
        info.urlSchemes = {"e2dgame"};
        info.displayName = "Star Garden";
        host::bundle::setInfo(info);
        host::wallclock::pin(kNow);
        host::device::setNetworkType(5);
        host::urls::reset();
        host::urls::setOpenHandler([](const std::string& url, const std::string& source) {
            return VQPay::sharedPay().payResult(url, source);
        });
        host::ui::Screen::main().setBounds(host::ui::Rect(0, 0, 568, 320));
        host::ui::Application::shared().reset();
        host::ui::AlertView::clearHistory();
        host::ui::NavigationBar::appearance() = host::ui::NavigationBar::Appearance();

        newPaymentSide();
        VQAccount::resetForTesting();
        VQItools::resetForTesting();
        VQBuoyManager::sharedManager().resetForTesting();
        VQEventManager::resetForTesting();
        startEventTemplate();

        window = std::make_shared<host::ui::Window>(host::ui::Screen::main().bounds());
        root = std::make_shared<host::ui::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        logCapture.clear();
    }

    void TearDown() override
    {
        host::store::ProductsRequest::cancelAll();
        drain();
        VQPay::resetForTesting();
        VQPayApple::resetForTesting();
        host::store::PaymentQueue::resetForTesting();
        VQBuoyManager::sharedManager().resetForTesting();
        VQItools::resetForTesting();
        VQAccount::resetForTesting();
        VQEventManager::resetForTesting();
        host::ui::Application::shared().reset();
        host::bundle::reset();
        SdkTestBed::TearDown();
    }

    // The store, the payment clients and the payment side as in a new
    // process, the server's scripts gone, a new recorder.
    void newPaymentSide()
    {
        host::store::ProductsRequest::cancelAll();
        host::store::StoreScript::shared().reset();
        host::store::StoreScript::shared().setProducts(
            {{kGems, "Gems", "6.00"}, {kCoins, "Coins", "1.00"}, {"org.e2d.stars", "Stars", "3.00"}});
        host::store::PaymentQueue::resetForTesting();
        host::payment::PaymentClient::defaultService().reset();
        host::payment::SocialPaymentClient::shared().reset();
        VQPay::resetForTesting();
        VQPayApple::resetForTesting();
        servers.clearScripts();
        host::MainLoop::main().reset();
        recorder = std::make_shared<PayRecorder>();
    }

    // The SDK start's event record, the template of the pay events.
    static void startEventTemplate()
    {
        auto start = std::make_shared<VQEventParam>();
        start->sid = "ad-id&&1700000000";
        start->sid_index = "1";
        start->type = "1";
        start->vqappid = "1001";
        start->channelid = "200";
        start->net_type = "WIFI";
        start->occur_time = "1700000000";
        VQEventManager::sharedManager().setEventPm(start);
        sdk::EventCounter::reset();
    }

    // --- The pay server's answers ----------------------------------------------
    static Value productList()
    {
        return Value(ValueVector{
            Value(ValueMap{{"payCode", Value(kGems)}, {"productid", Value(3)}, {"price", Value("600")}}),
            Value(ValueMap{{"payCode", Value(kCoins)}, {"productid", Value(4)}, {"price", Value("100")}}),
        });
    }
    // The init reply: the channel record and the product list, result code `code`.
    static MakerReply initReply(int code = 0, const Value& products = productList())
    {
        return MakerReply::json(Value(ValueMap{
            {"resultCode", Value(0)},
            {"result", Value(ValueMap{{"code", Value(code)}})},
            {"payCode", products},
            {"payInfo", Value(ValueMap{{"appid", Value("store-app")}, {"appkey", Value("k-123")}})}}));
    }
    static MakerReply orderReply(const std::string& orderId, const std::string& payCode, int resultCode = 0)
    {
        return MakerReply::json(Value(ValueMap{
            {"resultCode", Value(resultCode)},
            {"result", Value(ValueMap{{"orderId", Value(orderId)}, {"payCode", Value(payCode)}})}}));
    }
    static MakerReply switchReply(int on)
    {
        return MakerReply::json(
            Value(ValueMap{{"vqPlatformPaySwitch", Value(ValueMap{{"VQPay", Value(on)}})}}));
    }
    std::vector<MakerRequest> openRequests(const std::string& path) const
    {
        return servers.requests(MakerServer::Open, path);
    }

    // --- Driving (drive(), settle() and advance() come with the test bed) ---------
    bool called(const std::string& call) const
    {
        for (const std::string& c : recorder->calls) {
            if (c == call) {
                return true;
            }
        }
        return false;
    }
    // Waits (10 s of real time at most) for `done`, letting up to
    // `virtualSeconds` of the main loop's clock pass on the way in small
    // steps, so that store answers and short delays come due.
    bool waitUntil(const std::function<bool()>& done, double virtualSeconds = 1.0)
    {
        double spent = 0;
        auto start = std::chrono::steady_clock::now();
        while (!done()) {
            host::MainLoop::main().runUntil(done, 0.02);
            if (done()) {
                break;
            }
            if (spent < virtualSeconds) {
                host::MainLoop::main().advance(0.05);
                spent += 0.05;
            } else if (std::chrono::steady_clock::now() - start > std::chrono::seconds(10)) {
                return false;
            }
        }
        return true;
    }
    bool waitFor(const std::string& call, double virtualSeconds = 1.0)
    {
        return waitUntil([&] { return called(call); }, virtualSeconds);
    }

    // Starts the payment side as the facade does (pay type 200).
    void startPay(int payType = 200)
    {
        VQSDKParam param;
        param.appid = "1001";
        param.openAd = true;
        param.openPay = true;
        VQPay::sharedPay().setAppId(param, recorder, payType);
    }
    // Starts with the init reply and waits until the store answered.
    void startInAppPurchase()
    {
        servers.script(MakerServer::Open, "/vq/online/app/init", initReply());
        startPay();
        ASSERT_TRUE(waitFor(std::string("init:") + kGems + "," + kCoins))
            << ::testing::PrintToString(recorder->calls);
        recorder->calls.clear();
    }
    static VQPayParamsPtr purchase(int productId = 3, const char* price = "600")
    {
        auto record = std::make_shared<VQPayParams>();
        record->productId = productId;
        record->productName = "Gems";
        record->productDesc = "A pouch of gems";
        record->price = price;
        record->extension = "player-7";
        return record;
    }

    // The SDK events in the event file, by type.
    static std::vector<ValueMap> eventsOfType(const std::string& type)
    {
        std::vector<ValueMap> found;
        for (const Value& entry : sdk::EventFile::read()) {
            const Value& data = host::member(entry, "data");
            if (host::stringValue(host::member(data, "type")) == type) {
                found.push_back(data.asValueMap());
            }
        }
        return found;
    }

    std::shared_ptr<host::ui::Window> window;
    std::shared_ptr<host::ui::ViewController> root;
    std::shared_ptr<PayRecorder> recorder;
};

} // namespace core_test
