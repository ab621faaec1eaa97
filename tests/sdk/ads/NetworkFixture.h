#pragma once
// The test bed of the network adapters: the ads test bed with the real
// adapter classes registered in place of the fakes, every network client
// stand-in and every single-instance adapter as in a new process, every
// client library linked, and a controller whose view is loaded. A test
// configures one network for a kind in the priority mode, so that the
// manager's choice is that network, reads the events the manager took from
// its log lines, and finds the screen a network shows over the controller.

#include "AdsFixture.h"

#include "host/ads/AdScreen.h"
#include "host/ads/ClientLibraries.h"
#include "host/ads/FakeClient.h"
#include "host/device/URLOpener.h"
#include "host/uiweb/WebView.h"
#include "sdk/ads/VQAdBannerView.h"
#include "sdk/ads/VQAdInstlAdapterAppLovin.h"
#include "sdk/ads/VQAdInstlAdapterBaiduMobAd.h"
#include "sdk/ads/VQAdVideoAdapterAppLovin.h"
#include "sdk/ads/VQAdVideoAdapterUnity.h"
#include "sdk/ads/VQAdVideoAdapterVungle.h"
#include "sdk/ads/VQAdVideoAdapterYouMi.h"
#include "sdk/ads/VQAdapterRegistration.h"
#include "host/ui/Window.h"
#include "sdk/ads/VQInterstitial.h"

#include <algorithm>
#include <utility>

namespace ads_test {

namespace clients = host::ads;
using clients::Answer;

// Resets every single-instance adapter (as in a new process).
inline void resetNetworkAdapters()
{
    VQAdVideoAdapterUnity::resetForTesting();
    VQAdVideoAdapterAppLovin::resetForTesting();
    VQAdVideoAdapterVungle::resetForTesting();
    VQAdVideoAdapterYouMi::resetForTesting();
    VQAdInstlAdapterBaiduMobAd::resetForTesting();
    VQAdInstlAdapterAppLovin::resetForTesting();
    VQInterstitial::resetForTesting();
    VQAdBannerView::resetForTesting();
}

class NetworkFixture : public AdsFixture {
protected:
    void SetUp() override
    {
        AdsFixture::SetUp();
        host::clients::reset();
        clients::resetAllClients();
        host::urls::reset();
        host::ui::WebView::clearScripts();
        resetNetworkAdapters();
        VQAdNetworkRegistry::resetForTesting();
        registerAdapterClasses();
        controller->view(); // loaded: usable for showing
    }
    void TearDown() override
    {
        AdsFixture::TearDown();
        resetNetworkAdapters();
        clients::resetAllClients();
        host::clients::reset();
        host::urls::reset();
        host::ui::WebView::clearScripts();
    }

    enum class Kind { Video, Instl, Banner };

    // One network record (`fields` added), ranked first for `kind` with a
    // large quota, in the priority mode; the configuration parsed.
    void useNetwork(Kind kind, const char* name, int type, ValueMap fields = ValueMap())
    {
        ValueVector ranked{rank(name, Value(1), Value(100))};
        Value priorities = perKind(kind == Kind::Banner ? ranked : ValueVector(),
                                   kind == Kind::Instl ? ranked : ValueVector(),
                                   kind == Kind::Video ? ranked : ValueVector());
        useConfiguration(configuration({network(name, Value(type), std::move(fields))},
                                       perKind({}, {}, {}), priorities, Value("adCustom")));
    }

    // The events of `kind` the manager (or banner view) took, in order, from
    // its log lines ("== <network> <text> ").
    std::vector<int> eventsTaken(Kind kind)
    {
        static const std::vector<std::pair<const char*, int>> video = {
            {"video load finished ", 0}, {"video load error ", 1},        {"video ad dismiss ", 2},
            {"video will enter backround ", 3}, {"video show ad finished ", 4}, {"video click ad ", 5},
            {"video reward completed", 6}};
        static const std::vector<std::pair<const char*, int>> instl = {
            {"Instl load finised ", 0}, {"Instl load fail ", 1},  {"Instl ad dismiss ", 2},
            {"Instl will ebter background ", 3}, {"Instl did show ad ", 4}, {"Instl click ad ", 5}};
        static const std::vector<std::pair<const char*, int>> banner = {
            {"banner load finished ", 0}, {"banner load fail ", 1}, {"banner did show ", 2},
            {"banner click ad ", 3},      {"banner ad dismiss ", 4}, {"banner will enter background ", 5}};
        const auto& table = kind == Kind::Video ? video : kind == Kind::Instl ? instl : banner;
        std::vector<int> codes;
        for (const std::string& line : logs()) {
            if (line.compare(0, 3, "== ") != 0) {
                continue;
            }
            for (const auto& [text, code] : table) {
                std::string suffix = text;
                size_t at = line.find(' ', 3);
                if (at != std::string::npos && line.compare(at + 1, std::string::npos, suffix) == 0) {
                    codes.push_back(code);
                }
            }
        }
        return codes;
    }

    // Makes `controller` the root controller of a key window (the networks
    // that show themselves show over it); the window lives as long as the
    // handle.
    std::shared_ptr<host::ui::Window> showControllerInKeyWindow()
    {
        auto window = std::make_shared<host::ui::Window>(host::ui::Rect(0, 0, 480, 320));
        window->setRootViewController(controller);
        window->makeKeyAndVisible();
        return window;
    }
    // The network's screen on top of the controller's view, or null.
    host::ads::AdScreen* shownScreen() const
    {
        const auto& views = controller->view()->subviews();
        return views.empty() ? nullptr : dynamic_cast<host::ads::AdScreen*>(views.back().get());
    }
    // Whether `codes` begin with `prefix`.
    static bool beginsWith(const std::vector<int>& codes, const std::vector<int>& prefix)
    {
        return codes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), codes.begin());
    }

    // Runs the main loop's due work (and what other threads hand it) for a while.
    void settle() { e2d::test::settleSdkWork(3); }
    void advance(double seconds) { e2d::test::advanceSdkClock(seconds, 3); }
};

} // namespace ads_test
