/*
 * Exercises the static VQTool helpers against the loopback servers and faked device and bundle
 * state. It covers fetching custom parameters with a fallback to a bundled default file, the
 * one-key plist save, the device-model and network lookup tables, and the start event that opens
 * the SDK event queue. Each test sets fakes, calls VQTool, then checks the returned value together
 * with what the servers recorded or the files hold. TearDown undoes the fakes so one test's
 * machine, network or bundle settings cannot leak into the next.
 */
#include "EventFixture.h"

#include "host/device/DeviceInfo.h"
#include "host/runtime/Bundle.h"
#include "sdk/core/SdkFiles.h"
#include "sdk/core/VQTool.h"

#include <fstream>

namespace core_test {
namespace {

class VQToolTest : public EventFixture {
protected:
    // Resets every device and bundle fake these tests touch before the base teardown; network type
    // goes back to 5, which the network table below reads as "WIFI".
    void TearDown() override
    {
        host::device::setMachine("");
        host::device::setNetworkType(5);
        host::device::setSystem("", "");
        host::device::setLanguageCode("");
        host::bundle::reset();
        EventFixture::TearDown();
    }
    // Writes the bundle's default parameter file; an ASSERT failure here returns only from this
    // helper, not from the calling test.
    void writeDefaultParams(const std::string& text)
    {
        ASSERT_TRUE(temp.write("bundle/VQSDK.bundle/ios_customParam.json", text));
    }
    std::string paramPath() const { return "/vq/app/getCfgparam"; }
};

TEST_F(VQToolTest, CustomParametersComeFromTheServerOrTheDefaultFile)
{
    // The short version becomes the request's versionName, checked as "2.3" below.
    host::BundleInfo info;
    info.shortVersion = "2.3";
    host::bundle::setInfo(info);
    Value inner(ValueMap{{"resultCode", Value(0)}, {"skin", Value("blue")}});
    servers.scriptOnce(MakerServer::Open, paramPath(), MakerReply::json(Value(ValueMap{{"iOSGamePersonal", inner}})));
    Value result = VQTool::getCustomParamAppid("app9");
    // The inner object comes back whole, resultCode included, with no fallback.
    EXPECT_EQ(host::json::write(result), host::json::write(inner)); // unchanged
    std::vector<MakerRequest> seen = servers.requests(MakerServer::Open, paramPath());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].header("Content-Type"), "text/html");
    // A newline followed by two spaces and a quote shows that the body is sent pretty-printed, not
    // compact.
    EXPECT_NE(seen[0].body.find("\n  \""), std::string::npos);
    EXPECT_EQ(host::json::write(seen[0].json),
              host::json::write(Value(ValueMap{{"vqChannelId", Value("200")},
                                               {"vqAppId", Value("app9")},
                                               {"versionName", Value("2.3")},
                                               {"rqType", Value("iOSGamePersonal")}})));
    EXPECT_FALSE(logged("get default file"));

    writeDefaultParams(R"({"skin":"default"})");
    // The first three replies parse but give no usable object (non-zero resultCode, key absent,
    // wrong type), so the default file is used and the line is logged. The last three give no
    // parsed object at all and yield "{}" without the log.
    struct Case {
        const char* name;
        MakerReply reply;
        const char* expected; // JSON of the result
        bool defaultLine;
    } cases[] = {
        {"server has none", MakerReply::json(Value(ValueMap{{"iOSGamePersonal", Value(ValueMap{{"resultCode", Value(1)}})}})),
         R"({"skin":"default"})", true},
        {"no object", MakerReply::json(Value(ValueMap{{"other", Value(1)}})), R"({"skin":"default"})", true},
        {"not an object", MakerReply::json(Value(ValueMap{{"iOSGamePersonal", Value("x")}})), R"({"skin":"default"})",
         true},
        {"not json", MakerReply::notJson(), "{}", false},
        {"json but no object", MakerReply::json(Value(5)), "{}", false},
        {"dropped", MakerReply::dropped(), "{}", false},
    };
    // logCapture is cleared per case so the log check sees only this call's lines.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logCapture.clear();
        servers.scriptOnce(MakerServer::Open, paramPath(), c.reply);
        EXPECT_EQ(host::json::write(VQTool::getCustomParamAppid("app9")), c.expected);
        EXPECT_EQ(logged("== sever no configure, get default file"), c.defaultLine);
    }

    // Without the default file: the server's own object, or nothing.
    std::remove(temp.file("bundle/VQSDK.bundle/ios_customParam.json").c_str());
    // With no default file, a reply whose resultCode is 7 is returned as-is rather than dropped.
    servers.scriptOnce(MakerServer::Open, paramPath(),
                       MakerReply::json(Value(ValueMap{{"iOSGamePersonal", Value(ValueMap{{"resultCode", Value(7)}})}})));
    EXPECT_EQ(host::json::write(VQTool::getCustomParamAppid("app9")), R"({"resultCode":7})");
    servers.scriptOnce(MakerServer::Open, paramPath(), MakerReply::json(Value(ValueMap())));
    // An empty reply object and no default file give a null Value, not an empty map.
    EXPECT_EQ(VQTool::getCustomParamAppid("app9").getType(), Value::Type::NONE);
    // A default file that is not JSON gives nothing.
    writeDefaultParams("{oops");
    servers.scriptOnce(MakerServer::Open, paramPath(), MakerReply::json(Value(ValueMap())));
    EXPECT_EQ(VQTool::getCustomParamAppid("app9").getType(), Value::Type::NONE);
}

TEST_F(VQToolTest, OneKeySaveReplacesTheFile)
{
    std::string path = sdk::cachesFilePath("/currentAdConfig.dat");
    // Three saves to one path leave only the last key, so each save writes a one-key file and
    // keeps no earlier keys.
    VQTool::savaConfigWithResustl(Value(ValueMap{{"x", Value(1)}}), path, "old");
    VQTool::savaConfigWithResustl(Value(), path, "ignored");
    VQTool::savaConfigWithResustl(Value("V"), path, "K");
    ValueMap back;
    ASSERT_TRUE(sdk::readPlistDictionary(path, back));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back["K"].asString(), "V");
}

TEST_F(VQToolTest, DeviceModelAndNetworkTables)
{
    // The lookup is an exact, case-sensitive match: "iphone6,2" and the unlisted "iPhone8,1" pass
    // through unchanged. Some names keep a trailing space, and both classes must agree.
    struct ModelCase {
        const char* machine;
        const char* name;
    } models[] = {
        {"iPhone6,2", "iPhone 5s "}, {"iPhone8,1", "iPhone8,1"}, {"x86_64", "iPhone Simulator"},
        {"i386", "iPhone Simulator"}, {"iPhone7,2", "iPhone 6"},   {"iPad4,6", "iPad Mini 2G (A1491)"},
        {"iphone6,2", "iphone6,2"},   {"iPod5,1", "iPod Touch 5G "},
    };
    for (const ModelCase& c : models) {
        host::device::setMachine(c.machine);
        EXPECT_EQ(VQTool::getCurrentDeviceModel(), c.name) << c.machine;
        EXPECT_EQ(VQAdEventManager::getCurrentDeviceModel(), c.name) << c.machine;
    }
    struct NetworkCase {
        int code;
        const char* text;
        const char* status;
    } networks[] = {
        {0, "NONET", "NOTREACHABLE"}, {1, "2G", "WWAN"}, {2, "3G", "WWAN"}, {3, "4G", "WWAN"},
        {4, "", "WIFI"}, {5, "WIFI", "WIFI"}, {host::device::kNoNetworkItem, "", "NOTREACHABLE"},
    };
    for (const NetworkCase& c : networks) {
        host::device::setNetworkType(c.code);
        EXPECT_EQ(VQTool::getNetWorkStates(), c.text) << c.code;
        EXPECT_EQ(VQAdEventManager::internetStatus(), c.status) << c.code;
    }
}

TEST_F(VQToolTest, TheStartEventOpensTheRunOfTheSdkQueue)
{
    // These fakes feed the event fields, e.g. machine iPhone7,1 gives "iPhone 6 Plus " and network
    // 3 gives "4G".
    host::device::setMachine("iPhone7,1");
    host::device::setSystem("iPhone OS", "9.3");
    host::device::setLanguageCode("zh");
    host::device::setNetworkType(3);
    host::UserDefaults::standard().setString("sidindex", "57");
    writeEntries({sdkEntry(30)}); // an older event goes with the start event
    VQTool::savaEventDataAppid("app9", "1.5");

    // The stored index 57 is replaced by "1", so the start event always opens a new run at index
    // 1.
    EXPECT_EQ(host::UserDefaults::standard().stringForKey("sidindex"), "1");
    std::shared_ptr<VQEventParam> start = VQEventManager::sharedManager().eventPm();
    ASSERT_NE(start, nullptr);
    std::string id = host::device::advertisingIdentifier();
    std::string time = std::to_string(kNow);
    // The session id is the advertising identifier, "&&", then the clock value kNow, the same
    // value as occur_time.
    EXPECT_EQ(start->sid, id + "&&" + time);
    EXPECT_EQ(start->sid_index, "1");
    EXPECT_EQ(start->type, "1");
    EXPECT_EQ(start->vqappid, "app9");
    EXPECT_EQ(start->channelid, "200");
    EXPECT_EQ(start->net_type, "4G");
    EXPECT_EQ(start->occur_time, time);
    EXPECT_EQ(start->version_name, "1.5");
    EXPECT_EQ(start->phone_model, "iPhone 6 Plus ");
    EXPECT_EQ(start->os_version, "iPhone OS 9.3");
    EXPECT_EQ(start->lang, "zh");
    EXPECT_EQ(start->imei, id);
    EXPECT_EQ(start->ios_id, id);
    EXPECT_EQ(start->pay_code, "");

    // The older entry stays first and the start event is appended after it.
    ValueVector entries = sdk::EventFile::read();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(host::member(entries[1], "sid_index").asString(), "1");
    EXPECT_EQ(host::member(entries[1], "data", "phone_model").asString(), "iPhone 6 Plus ");

    // The queue started: both events posted at once, and removed once confirmed.
    ASSERT_TRUE(waitForPosts(1, false));
    EXPECT_EQ(idsPosted(sdkPosts()[0]), (std::vector<std::string>{"s30", "s1"}));
    EXPECT_TRUE(sdk::EventFile::read().empty());
}

} // namespace
} // namespace core_test
