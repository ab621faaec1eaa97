// The SDK's own files, each read by the parts that read it: the first byte
// of the input chooses the file, the rest is its content, written into the
// caches folder (or the bundle) of a temporary folder:
//   0 the event file: both event queues' expiry pass, batch and removal;
//   1 the cached ad configuration: parsed, then every kind's network
//     choice made in both modes;
//   2 the choice-state file: the priority choice of every kind restoring
//     its saved position (over a fixed configuration);
//   3 the bundle's ad configuration (JSON), as 1;
//   4 the saved accounts, 5 the signed-in user record;
//   6 the user defaults: read anew, typed reads, the event counter;
//   7 the account bundle's service address (JSON).
// The choices write state files, the queues the event file: all inside the
// temporary folder.
#include "host/runtime/MainLoop.h"
#include "host/runtime/Paths.h"
#include "host/runtime/UserDefaults.h"
#include "sdk/account/VQAccount.h"
#include "sdk/account/VQItools.h"
#include "sdk/ads/VQAdChoiceStateFile.h"
#include "sdk/ads/VQAdNetworkChoice.h"
#include "sdk/ads/VQAdNetworkRegistry.h"
#include "sdk/ads/VQAdViewConfig.h"
#include "sdk/core/EventFile.h"
#include "sdk/core/VQAdEventManager.h"
#include "sdk/core/VQEventManager.h"
#include "tests/fuzz/FuzzSupport.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// Adapter classes of every type the kinds' tables name, in every kind, so
// that records resolve and the choices pick among them.
void registerAdapters()
{
    static std::vector<VQAdapterClass*> classes;
    if (!classes.empty()) {
        return;
    }
    auto none = [] { return std::shared_ptr<VQAdAdapter>(); };
    static const char* const kNames[] = {"AdMob", "GDT", "BaiduMobAd", "Unity", "AppLovin", "Vungle", "YouMi", "VQ"};
    for (int i = 0; i < 8; ++i) {
        auto* video = new VQAdapterClass(std::string("VQAdVideoAdapter") + kNames[i], i + 1, none);
        auto* instl = new VQAdapterClass(std::string("VQAdInstlAdapter") + kNames[i], i + 1, none);
        auto* banner = new VQAdapterClass(std::string("VQAdBannerAdapter") + kNames[i], i + 1, none);
        VQAdNetworkRegistry::sharedVideoRegistry().registerVideoClass(*video);
        VQAdNetworkRegistry::sharedInstlRegistry().registerInstlClass(*instl);
        VQAdNetworkRegistry::sharedBannerRegistry().registerBannerClass(*banner);
        classes.insert(classes.end(), {video, instl, banner});
    }
}

// A configuration of every network at a rank of its own, for the choice-state input.
const char kConfiguration[] = R"({"iosad": {"control": "adCustom",
  "config": [{"name": "AdMob", "type": 1}, {"name": "GDT", "type": 2}, {"name": "Unity", "type": 4},
             {"name": "AppLovin", "type": 5}, {"name": "VQ", "type": 8}],
  "rate": {"banner": [{"name": "AdMob", "rate": 5}], "instl": [{"name": "GDT", "rate": 5}],
           "video": [{"name": "Unity", "rate": 5}]},
  "adCustom": {"banner": [{"name": "AdMob", "priority": 1, "count": 2}, {"name": "GDT", "priority": 2, "count": 1}],
               "instl": [{"name": "AppLovin", "priority": 1, "count": 1}, {"name": "VQ", "priority": 2, "count": 3}],
               "video": [{"name": "Unity", "priority": 1, "count": 1}, {"name": "AppLovin", "priority": 2, "count": 1}]}}})";

std::string g_caches;
std::string g_bundle;

void writeFile(const std::string& path, const uint8_t* data, size_t size)
{
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, out);
        std::fclose(out);
    }
}

void removeFiles()
{
    for (const char* name : {"EventData.dat", "VQadconfig.plist", "currentAdConfig.dat", "account.dat", "user.dat",
                             "UserDefaults.plist"}) {
        std::remove((g_caches + name).c_str());
    }
    for (const char* name : {"VQSDK.bundle/vqad_config.json", "VQAccount.bundle/account.json"}) {
        std::remove((g_bundle + name).c_str());
    }
}

void makeChoices(bool priorityFirst)
{
    VQAdViewConfig& config = VQAdViewConfig::sharedAdViewConfig();
    for (VQAdKind kind : {VQAdKind::Banner, VQAdKind::Instl, VQAdKind::Video}) {
        VQAdNetworkChoice choice(kind);
        for (int round = 0; round < 3; ++round) {
            if (priorityFirst || round > 0) {
                choice.nextNetworkAdapterWinthPriority(config);
                choice.countSuccess();
                choice.isCurrAdapterLoadFail = round == 1;
            } else {
                choice.nextNetworkAdapter(config, [](const std::shared_ptr<VQAdNetworkConfig>&) {});
            }
        }
    }
    VQAdChoiceStateFile::waitUntilSaved();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::string& folder = e2d::fuzz::fuzzTempFolder();
    g_caches = folder + "caches/";
    g_bundle = folder + "bundle/";
    for (const std::string& made : {g_caches, g_bundle, g_bundle + "VQSDK.bundle", g_bundle + "VQAccount.bundle"}) {
        mkdir(made.c_str(), 0700);
    }
    host::paths::setCachesDirectory(g_caches);
    host::paths::setResourcePath(g_bundle);
    host::UserDefaults::resetStandard();
    host::MainLoop::main().bindToCurrentThread();
    VQAdNetworkChoice::seedDraws(1);
    registerAdapters();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const int file = data[0] % 8;
    ++data;
    --size;
    removeFiles();
    VQAdViewConfig::resetForTesting();
    VQAdNetworkChoice::resetForTesting();
    VQAdNetworkChoice::seedDraws(1);
    host::UserDefaults::resetStandard();

    switch (file) {
    case 0: {
        writeFile(g_caches + "EventData.dat", data, size);
        VQEventManager::checkOverData();
        VQEventManager::remove(VQEventManager::getPostData());
        VQAdEventManager::checkOverData();
        VQAdEventManager::remove(VQAdEventManager::getPostData());
        sdk::EventFile::append(e2d::Value(e2d::ValueMap{{"data", e2d::Value(1)}}));
        break;
    }
    case 1:
    case 3:
        writeFile(file == 1 ? g_caches + "VQadconfig.plist" : g_bundle + "VQSDK.bundle/vqad_config.json", data, size);
        VQAdViewConfig::sharedAdViewConfig().parseConfig();
        makeChoices(false);
        makeChoices(true);
        break;
    case 2: {
        const auto* config = reinterpret_cast<const uint8_t*>(kConfiguration);
        writeFile(g_bundle + "VQSDK.bundle/vqad_config.json", config, sizeof kConfiguration - 1);
        writeFile(g_caches + "currentAdConfig.dat", data, size);
        VQAdViewConfig::sharedAdViewConfig().parseConfig();
        makeChoices(true);
        break;
    }
    case 4:
        writeFile(g_caches + "account.dat", data, size);
        (void)VQItools::sharedItools().Accounts();
        break;
    case 5:
        writeFile(g_caches + "user.dat", data, size);
        VQAccount::sharedAccount().getUserParam();
        (void)VQAccount::sharedAccount().user();
        break;
    case 6: {
        writeFile(g_caches + "UserDefaults.plist", data, size);
        host::UserDefaults::resetStandard();
        host::UserDefaults& defaults = host::UserDefaults::standard();
        volatile int sum = defaults.integerForKey("sidindex") + defaults.boolForKey("userAotoLogin");
        (void)sum;
        (void)defaults.stringForKey("userName");
        (void)defaults.doubleForKey("AdControl");
        (void)VQAdViewConfig::isPriorityMode();
        sdk::EventCounter::advance();
        break;
    }
    default:
        writeFile(g_bundle + "VQAccount.bundle/account.json", data, size);
        (void)VQItools::getUserCenterPathWithIndex(3);
        (void)VQItools::sharedItools().UserCodeImg();
        break;
    }
    host::MainLoop::main().runPending();
    return 0;
}
