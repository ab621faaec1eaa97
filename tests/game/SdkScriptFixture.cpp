/*
 * Prepares each SDK script test and cleans up after it. SetUp writes the ad configuration, account
 * bundle and online parameters into the bundle folder and scripts the maker server's init reply.
 * It then fixes the clock and network type, resets the host singletons, resets the SDK and
 * registers the adapter classes. launchWithSdk must come after SetUp: it loads the script, then
 * attaches the SDK main loop to the director's scheduler that the frame helpers drive. TearDown
 * undoes this in reverse order, detaching the loop before anything is reset.
 */
#include "tests/game/SdkScriptFixture.h"

#include "engine/core/Scheduler.h"

namespace e2d::test {

// Runs at load, so each launch starts with an empty `events`. A nil value or nil text is left out
// of the joined parts, so onJniCall(7, nil, 'ok') records '7:ok'.
const char* const kEventRecorder = R"(
events = {}
function onJniCall(id, value, text)
  local parts = { tostring(id) }
  if value ~= nil then parts[#parts + 1] = tostring(value) end
  if text ~= nil then parts[#parts + 1] = text end
  events[#events + 1] = table.concat(parts, ':')
end
)";

namespace {

// Two video and two interstitial networks, each weighed alike.
const char* const kAdConfiguration = R"({"iosad": {
  "config": [{"name": "FakeA", "type": 1, "key": "a"}, {"name": "FakeB", "type": 4, "key": "b"}],
  "rate": {"video": [{"name": "FakeA", "rate": 50}, {"name": "FakeB", "rate": 50}],
           "instl": [{"name": "FakeA", "rate": 50}, {"name": "FakeB", "rate": 50}]},
  "reward": "5", "showbuoy": 1, "control": "adRate"}})";

// Reply body for the init endpoint: result code 0, one product whose payCode equals kGems, and the
// app id under payInfo.
MakerReply initReply()
{
    ValueVector products{Value(ValueMap{{"payCode", Value("org.e2d.gems")}, {"productid", Value(3)},
                                        {"price", Value("600")}})};
    return MakerReply::json(Value(ValueMap{{"resultCode", Value(0)},
                                           {"result", Value(ValueMap{{"code", Value(0)}})},
                                           {"payCode", Value(products)},
                                           {"payInfo", Value(ValueMap{{"appid", Value("store-app")}})}}));
}

} // namespace

// Shared by SetUp and TearDown, so each test starts from reset state whatever the previous one
// left. Pending product requests are cancelled before the store and pay state is reset.
void SdkScriptTest::resetSdk()
{
    host::store::ProductsRequest::cancelAll();
    VQSdk::resetForTesting();
    VQPay::resetForTesting();
    VQPayApple::resetForTesting();
    VqSdkImp::resetForTesting();
    DataEye::resetForTesting();
    host::analytics::AnalyticsClient::shared().reset();
    host::tracking::TrackingClient::shared().reset();
    VQAdVideoManager::resetForTesting();
    VQAdInstlManager::resetForTesting();
    VQAdViewConfig::resetForTesting();
    VQAdNetworkChoice::resetForTesting();
    VQAdNetworkRegistry::resetForTesting();
    VQEventManager::resetForTesting();
    VQAccount::resetForTesting();
}

void SdkScriptTest::SetUp()
{
    ScriptHostTest::SetUp();
    // ASSERT_* returns from the void SetUp, so the first failed step skips every later one.
    ASSERT_FALSE(prepareSdkHost(dir).empty()) << "no bundle folder in " << dir.path();
    ASSERT_TRUE(startTrustedServers(servers, dir.path()));
    ASSERT_TRUE(dir.write("bundle/VQSDK.bundle/vqad_config.json", kAdConfiguration));
    ASSERT_TRUE(servers.writeAccountBundle(dir.file("bundle")));
    ASSERT_TRUE(dir.write("bundle/OnlineParams.json", R"({"level_cap": 40, "greeting": "hello"})"));
    servers.script(MakerServer::Open, "/vq/online/app/init", initReply());

    host::wallclock::pin(1700000000);
    host::device::setNetworkType(5);
    host::urls::reset();
    // A URL the SDK opens comes back, with its source, to the SDK's own payResult.
    host::urls::setOpenHandler([](const std::string& url, const std::string& source) {
        return VQSdk::sharedSdk().payResult(url, source);
    });
    host::ui::Application::shared().reset();
    host::ui::AlertView::clearHistory();
    host::store::StoreScript::shared().reset();
    host::store::StoreScript::shared().setProducts({{kGems, "Gems", "6.00"}});
    host::store::PaymentQueue::resetForTesting();

    // Reset must come before registration, because resetSdk also resets the network registry.
    resetSdk();
    registerAllAdapters(); // what the facade would do; the fakes replace types 1 and 4
    // Registered after registerAllAdapters, each fake loads successfully and takes over its type's
    // slot in the registry.
    for (auto* network : {&videoA, &videoB}) {
        network->script.onLoad = ads_test::FakeScript::OnLoad::Loaded;
        VQAdNetworkRegistry::sharedVideoRegistry().registerVideoClass(network->adapterClass);
    }
    for (auto* network : {&instlA, &instlB}) {
        network->script.onLoad = ads_test::FakeScript::OnLoad::Loaded;
        VQAdNetworkRegistry::sharedInstlRegistry().registerInstlClass(network->adapterClass);
    }
    AppController::createWindow(568, 320);
    // Cleared last, so tests see only log lines written after setup.
    logCapture.clear();
}

void SdkScriptTest::TearDown()
{
    // The loop is detached first so that no frame drives SDK work during teardown. Queued work is
    // then drained, and what it posted back to the main loop is run before the ad choice state is
    // saved and the singletons are reset.
    host::detachMainLoop(*director->getScheduler());
    host::store::ProductsRequest::cancelAll();
    host::globalQueue().waitUntilIdle(10);
    host::MainLoop::main().runPending();
    VQAdChoiceStateFile::waitUntilSaved();
    resetSdk();
    host::store::PaymentQueue::resetForTesting();
    AppController::reset();
    host::ui::Application::shared().reset();
    host::MainLoop::main().reset();
    restoreSdkHooks();
    ScriptHostTest::TearDown();
}

void SdkScriptTest::launchWithSdk(const std::string& main)
{
    // kEventRecorder goes first so that `main` can read `events` or redefine onJniCall. The SDK
    // starts only once its main loop is attached.
    launch(std::string(kEventRecorder) + main);
    host::attachMainLoop(*director->getScheduler());
    VqSdkImp::initSDK();
    VqSdkImp::initAds();
    DataEye::initSDK();
}

// Checks `done` before each frame and runs main-loop work until `done` or the short wait ends. It
// checks once more after `limit` frames, so a condition met on the last frame still counts; with a
// limit of 0 it only checks once.
bool SdkScriptTest::framesUntil(const std::function<bool()>& done, int limit)
{
    for (int frame = 0; frame < limit; ++frame) {
        if (done()) {
            return true;
        }
        host::MainLoop::main().runUntil(done, 0.005);
        frames(1);
    }
    return done();
}

// `event` is placed unescaped inside single quotes in the Lua text, so it must not contain a
// quote.
bool SdkScriptTest::heard(const std::string& event)
{
    return eval("(function() for _, e in ipairs(events) do if e == '" + event +
                "' then return true end end return false end)()") == "true";
}

// The unchecked cast assumes the current adapter is a fake; with no current adapter it yields
// null.
std::shared_ptr<ads_test::FakeVideoAdapter> SdkScriptTest::video()
{
    return std::static_pointer_cast<ads_test::FakeVideoAdapter>(VQAdVideoManager::sharedManager().currAdapter());
}

std::shared_ptr<ads_test::FakeInstlAdapter> SdkScriptTest::interstitial()
{
    return std::static_pointer_cast<ads_test::FakeInstlAdapter>(VQAdInstlManager::sharedManager().currAdapter());
}

void SdkScriptTest::videoEvent(int code)
{
    // ASSERT_NE returns from this helper only, not from the calling test. Two frames give the
    // emitted event time to reach the script.
    ASSERT_NE(video(), nullptr);
    video()->emit(code);
    frames(2);
}

void SdkScriptTest::instlEvent(int code)
{
    ASSERT_NE(interstitial(), nullptr);
    interstitial()->emit(code);
    frames(2);
}

} // namespace e2d::test
