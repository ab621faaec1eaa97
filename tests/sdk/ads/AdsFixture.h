/*
 * Gives each ad test a fresh host and SDK state, then offers helpers that build configuration
 * values as nested maps, cache and parse them, write or read the saved choice state, and read
 * captured logs. The fake networks are members, built before SetUp runs, so their adapter classes
 * already exist when SetUp registers them. SetUp resets the singletons before registering, so the
 * process-wide registries hold only this test's classes. TearDown waits for the choice-state save
 * and settles SDK work before resetting anything, so nothing still queued lands in the next test's
 * state.
 */
#pragma once
// The ad SDK's test bed: caches folder, bundle and user defaults in the
// test's temporary folder, a fresh main loop, a pinned calendar clock, empty
// registries with fake adapters registered (video: AdMob 1, Unity 4,
// AppLovin 5, Vungle 6, YouMi 7; interstitial: AdMob 1, GDT 2, BaiduMobAd 3
// (one per process), AppLovin 5, VQ 8; banner: AdMob 1, GDT 2), the shared
// configuration, the choice and both managers as in a new process, and every
// log line kept.

#include "AdSingletons.h"
#include "FakeAdapters.h"

#include "host/runtime/DispatchQueue.h"
#include "host/runtime/Json.h"
#include "host/runtime/Log.h"
#include "host/runtime/MainLoop.h"
#include "host/runtime/UserDefaults.h"
#include "host/runtime/WallClock.h"
#include "host/ui/ViewController.h"
#include "sdk/ads/VQAdBannerAdapter.h"
#include "sdk/ads/VQAdBannerView.h"
#include "sdk/ads/VQAdChoiceStateFile.h"
#include "sdk/ads/VQAdInstlManager.h"
#include "sdk/ads/VQAdNetworkChoice.h"
#include "sdk/ads/VQAdNetworkRegistry.h"
#include "sdk/ads/VQAdVideoManager.h"
#include "sdk/ads/VQAdViewConfig.h"
#include "sdk/core/SdkFiles.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SdkTestBed.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace ads_test {

using e2d::Value;
using e2d::ValueMap;
using e2d::ValueVector;

// The value the wall clock is pinned to from SetUp until TearDown unpins it; writeState's savedAt
// can be given relative to it.
constexpr int64_t kNow = 1700000000;

class AdsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        resources = e2d::test::prepareSdkHost(temp);
        // A fatal assertion returns from SetUp at once, so on an empty path nothing below runs and
        // the test body is skipped.
        ASSERT_FALSE(resources.empty()) << "no bundle folder in " << temp.path();
        host::wallclock::pin(kNow);
        // Must come before registration: the registries are process-wide and would otherwise still
        // hold the previous test's classes.
        resetAdSingletons();
        // Registers by pointer so the registry gets each member's own adapterClass, whose factory
        // is bound to that network's script and records.
        for (FakeVideoNetwork* network : {&videoAdMob, &videoUnity, &videoAppLovin, &videoVungle, &videoYouMi}) {
            VQAdNetworkRegistry::sharedVideoRegistry().registerVideoClass(network->adapterClass);
        }
        for (FakeInstlNetwork* network : {&instlAdMob, &instlGDT, &instlBaidu, &instlAppLovin, &instlVQ}) {
            VQAdNetworkRegistry::sharedInstlRegistry().registerInstlClass(network->adapterClass);
        }
        // The banner classes are plain members, not FakeNetworks; their factories only count into
        // bannerAllocations.
        VQAdNetworkRegistry::sharedBannerRegistry().registerBannerClass(bannerAdMob);
        VQAdNetworkRegistry::sharedBannerRegistry().registerBannerClass(bannerGDT);
        controller = std::make_shared<host::ui::ViewController>();
        logCapture.clear(); // what the test itself logs
    }

    void TearDown() override
    {
        // Waiting first lets a save started during the test finish in this test's temporary folder
        // before the state is reset.
        VQAdChoiceStateFile::waitUntilSaved();
        e2d::test::settleSdkWork(1);
        resetAdSingletons();
        host::MainLoop::main().reset();
        host::wallclock::unpin();
    }

    // --- Configuration ------------------------------------------------------
    static Value network(const char* name, Value type, ValueMap extra = ValueMap())
    {
        // name and type overwrite any given in extra, but emplace adds key only when extra has
        // none: network("GDT", Value(2)) gets key "key-GDT", while extra {"key": "gdt-app"} keeps
        // "gdt-app".
        extra["name"] = Value(name);
        extra["type"] = type;
        extra.emplace("key", Value(std::string("key-") + name));
        return Value(std::move(extra));
    }
    static Value rate(const char* name, Value weight)
    {
        return Value(ValueMap{{"name", Value(name)}, {"rate", weight}});
    }
    static Value rank(const char* name, Value priority, Value count)
    {
        return Value(ValueMap{{"name", Value(name)}, {"priority", priority}, {"count", count}});
    }
    // The configuration object {"iosad": ...} with the given parts (NONE parts left out).
    static Value configuration(const ValueVector& networks, const Value& rates, const Value& priorities = Value(),
                               const Value& control = Value())
    {
        ValueMap iosad{{"config", Value(networks)}};
        if (rates.getType() != Value::Type::NONE) {
            iosad["rate"] = rates;
        }
        if (priorities.getType() != Value::Type::NONE) {
            iosad["adCustom"] = priorities;
        }
        if (control.getType() != Value::Type::NONE) {
            iosad["control"] = control;
        }
        return Value(ValueMap{{"iosad", Value(std::move(iosad))}});
    }
    // {"banner": [...], "instl": [...], "video": [...]}.
    static Value perKind(const ValueVector& banner, const ValueVector& instl, const ValueVector& video)
    {
        return Value(ValueMap{{"banner", Value(banner)}, {"instl", Value(instl)}, {"video", Value(video)}});
    }
    // Caches the configuration as the facade does, and parses it.
    void useConfiguration(const Value& configuration)
    {
        // If the save fails, the assertion returns before parseConfig, so the shared configuration
        // keeps what it parsed before.
        ASSERT_TRUE(sdk::saveOneKeyPlist(configuration, sdk::cachesFilePath("/VQadconfig.plist"), "adConfig"));
        VQAdViewConfig::sharedAdViewConfig().parseConfig();
    }
    void writeBundleConfig(const std::string& text)
    {
        ASSERT_TRUE(temp.write("bundle/VQSDK.bundle/vqad_config.json", text));
    }
    VQAdViewConfig& config() { return VQAdViewConfig::sharedAdViewConfig(); }
    std::shared_ptr<VQAdNetworkConfig> record(const std::string& name)
    {
        // Linear search returning the first record with this name, or nullptr when none matches,
        // so callers must check before dereferencing.
        for (const auto& r : config().netConfigs()) {
            if (r->name == name) {
                return r;
            }
        }
        return nullptr;
    }
    static void setPriorityMode(bool on)
    {
        if (on) {
            // Off removes the key rather than storing another value, so the defaults read as if it
            // had never been set.
            host::UserDefaults::standard().setString("AdControl", "adCustom");
        } else {
            host::UserDefaults::standard().removeObject("AdControl");
        }
    }
    // Every draw of the rate mode answers `value`.
    static void drawAlways(int value)
    {
        // The lambda captures value by copy, so it answers the same number on every draw until
        // another source is set.
        VQAdNetworkChoice::setDrawSource([value] { return value; });
    }

    // --- Saved choice state ---------------------------------------------------
    static void writeState(const char* stateKey, const char* innerKey, ValueMap fields, int64_t savedAt)
    {
        // Builds {stateKey: {innerKey: fields, "occurtime": savedAt as decimal text}}; e.g.
        // savedAt kNow - 60 is stored as "1699999940". The file is rewritten with only this one
        // state key.
        ValueMap states{{stateKey, Value(ValueMap{{innerKey, Value(std::move(fields))},
                                                  {"occurtime", Value(std::to_string(savedAt))}})}};
        ASSERT_TRUE(sdk::saveOneKeyPlist(Value(states), VQAdChoiceStateFile::path(), "currentAdConfig"));
    }
    static Value savedState(const char* stateKey)
    {
        // Waits so the file read reflects the latest save the code under test started.
        VQAdChoiceStateFile::waitUntilSaved();
        return host::member(VQAdChoiceStateFile::read(), stateKey);
    }

    // --- Logs ------------------------------------------------------------------
    std::vector<std::string> logs() { return logCapture.lines(); }
    bool logged(const std::string& text) { return logCapture.contains(text); }
    void clearLogs() { logCapture.clear(); }

    e2d::test::TempDir temp;
    std::string resources;
    std::shared_ptr<host::ui::ViewController> controller;

    // A third argument of true makes the class single-instance: after the first adapter, make
    // hands back that same one while still counting allocations.
    FakeVideoNetwork videoAdMob{"VQAdVideoAdapterFakeAdMob", 1};
    FakeVideoNetwork videoUnity{"VQAdVideoAdapterFakeUnity", 4, true};
    FakeVideoNetwork videoAppLovin{"VQAdVideoAdapterFakeAppLovin", 5, true};
    FakeVideoNetwork videoVungle{"VQAdVideoAdapterFakeVungle", 6, true};
    FakeVideoNetwork videoYouMi{"VQAdVideoAdapterFakeYouMi", 7, true};
    FakeInstlNetwork instlAdMob{"VQAdInstlAdapterFakeAdMob", 1};
    FakeInstlNetwork instlGDT{"VQAdInstlAdapterFakeGDTMob", 2};
    FakeInstlNetwork instlBaidu{"VQAdInstlAdapterFakeBaiduMobAd", 3, true};
    FakeInstlNetwork instlAppLovin{"VQAdInstlAdapterFakeAppLovin", 5, true};
    FakeInstlNetwork instlVQ{"VQAdInstlAdapterFakeVQ", 8};
    // Banner adapters made so far, of both fake banner classes.
    int bannerAllocations = 0;
    // The factory refers to the member itself; each FakeBannerAdapter keeps a reference to this
    // class, so it must not outlive the fixture.
    VQAdapterClass bannerAdMob{"VQAdBannerAdapterFakeAdMob", 1, [this] {
                                   ++bannerAllocations;
                                   return std::make_shared<FakeBannerAdapter>(bannerAdMob);
                               }};
    VQAdapterClass bannerGDT{"VQAdBannerAdapterFakeGDTMob", 2, [this] {
                                 ++bannerAllocations;
                                 return std::make_shared<FakeBannerAdapter>(bannerGDT);
                             }};

    e2d::test::LogCapture logCapture;
};

} // namespace ads_test
