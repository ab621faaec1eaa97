/*
 * Gathers the SDK's class-level helpers around the open server and the event queue.
 * getCustomParamAppid sends one blocking request and returns either the server's parameter object
 * or the bundle's default JSON file. savaEventDataAppid builds the start event from device queries
 * and hands it to VQEventManager, which it then starts. getCurrentDeviceModel and getNetWorkStates
 * turn raw host values into text through two static tables.
 */
#include "sdk/core/VQTool.h"

#include "host/device/DeviceInfo.h"
#include "host/runtime/Bundle.h"
#include "host/runtime/Json.h"
#include "host/runtime/Log.h"
#include "host/runtime/Paths.h"
#include "host/runtime/WallClock.h"
#include "sdk/core/EventFile.h"
#include "sdk/core/SdkFiles.h"
#include "sdk/core/SdkRequests.h"
#include "sdk/core/VQEventManager.h"

#include <cstring>

using e2d::Value;
using e2d::ValueMap;

// Sent as vqChannelId in the custom-parameter request and stored as channelid in the start event.
const char* const VQTool::kChannelId = "200";

namespace {

// Has three roles: the request's rqType value, the tag passed to sendAndRead, and the reply key
// that holds the parameters.
const char* const kRequestType = "iOSGamePersonal";
const char* const kBundleFolder = "VQSDK.bundle";
const char* const kDefaultParamFile = "ios_customParam.json";
const char* const kStartEventType = "1";

struct DeviceModel {
    const char* identifier;
    const char* name;
};

// Exact, case-sensitive identifiers; the names keep their trailing spaces.
const DeviceModel kDeviceModels[] = {
    {"iPhone1,1", "iPhone 2G (A1203)"},
    {"iPhone1,2", "iPhone 3G "},
    {"iPhone2,1", "iPhone 3GS "},
    {"iPhone3,1", "iPhone 4 (A1332)"},
    {"iPhone3,2", "iPhone 4 (A1332)"},
    {"iPhone3,3", "iPhone 4 (A1349)"},
    {"iPhone4,1", "iPhone 4S "},
    {"iPhone5,1", "iPhone 5 (A1428)"},
    {"iPhone5,2", "iPhone 5 "},
    {"iPhone5,3", "iPhone 5c "},
    {"iPhone5,4", "iPhone 5c "},
    {"iPhone6,1", "iPhone 5s "},
    {"iPhone6,2", "iPhone 5s "},
    {"iPhone7,1", "iPhone 6 Plus "},
    {"iPhone7,2", "iPhone 6"},
    {"iPod1,1", "iPod Touch 1G (A1213)"},
    {"iPod2,1", "iPod Touch 2G (A1288)"},
    {"iPod3,1", "iPod Touch 3G (A1318)"},
    {"iPod4,1", "iPod Touch 4G (A1367)"},
    {"iPod5,1", "iPod Touch 5G "},
    {"iPad1,1", "iPad 1G "},
    {"iPad2,1", "iPad 2 (A1395)"},
    {"iPad2,2", "iPad 2 (A1396)"},
    {"iPad2,3", "iPad 2 (A1397)"},
    {"iPad2,4", "iPad 2 "},
    {"iPad2,5", "iPad Mini 1G (A1432)"},
    {"iPad2,6", "iPad Mini 1G (A1454)"},
    {"iPad2,7", "iPad Mini 1G (A1455)"},
    {"iPad3,1", "iPad 3 (A1416)"},
    {"iPad3,2", "iPad 3 (A1403)"},
    {"iPad3,3", "iPad 3 (A1430)"},
    {"iPad3,4", "iPad 4 (A1458)"},
    {"iPad3,5", "iPad 4 (A1459)"},
    {"iPad3,6", "iPad 4 (A1460)"},
    {"iPad4,1", "iPad Air (A1474)"},
    {"iPad4,2", "iPad Air (A1475)"},
    {"iPad4,3", "iPad Air (A1476)"},
    {"iPad4,4", "iPad Mini 2G (A1489)"},
    {"iPad4,5", "iPad Mini 2G (A1490)"},
    {"iPad4,6", "iPad Mini 2G (A1491)"},
    {"i386", "iPhone Simulator"},
    {"x86_64", "iPhone Simulator"},
};

struct NetworkText {
    int code;
    const char* text;
};

// The status bar's data-network codes; 4 and every other code have no text.
const NetworkText kNetworkTexts[] = {{0, "NONET"}, {1, "2G"}, {2, "3G"}, {3, "4G"}, {5, "WIFI"}};

} // namespace

Value VQTool::getCustomParamAppid(const std::string& appid)
{
    ValueMap body{{"vqChannelId", Value(kChannelId)},
                  {"vqAppId", Value(appid)},
                  {"versionName", Value(host::bundle::info().shortVersion)},
                  {"rqType", Value(kRequestType)}};
    // Blocks the calling thread; answer.parsed tells whether a JSON reply was obtained.
    sdk::Reply answer = sdk::sendAndRead(sdk::openServerConfigRequest(body, kCustomParamTimeout), kRequestType);
    const Value& reply = answer.json;
    // A failed request, or a reply that is not an object, yields an empty dictionary and never the
    // default file.
    if (!answer.parsed || !host::isDictionary(reply)) {
        return Value(ValueMap());
    }
    Value result = host::member(reply, kRequestType);
    const Value& code = host::member(result, "resultCode");
    // A missing resultCode counts as success, so {"iOSGamePersonal":{"x":1}} is returned as is. A
    // resultCode of 1, or a non-object under the key, takes the fallback path.
    bool serverHasNone = !host::isDictionary(result) ||
                         (code.getType() != Value::Type::NONE && host::intValue(code) != 0);
    if (!serverHasNone) {
        return result;
    }
    if (!host::isDictionary(result)) {
        // Reset so that a missing default file gives the caller NONE rather than the stray
        // non-object value.
        result = Value(); // not an object: counts as missing
    }
    Value defaults;
    bool exists = false;
    sdk::readJsonFile(host::paths::resourceFile(kBundleFolder, kDefaultParamFile), defaults, &exists);
    // Without the file, a server object with a nonzero resultCode is returned unchanged, code
    // included. With the file, the parsed file replaces the result.
    if (exists) {
        result = defaults;
    }
    host::sdkLog("== sever no configure, get default file");
    return result;
}

void VQTool::savaConfigWithResustl(const Value& value, const std::string& path, const std::string& key)
{
    sdk::saveOneKeyPlist(value, path, key);
}

void VQTool::savaEventDataAppid(const std::string& appid, const std::string& version)
{
    std::string model = getCurrentDeviceModel();
    std::string system = host::device::systemName() + " " + host::device::systemVersion();
    std::string network = getNetWorkStates();
    std::string language = host::device::languageCode();
    // Whole seconds, truncated; the same text becomes occur_time and the second half of the sid.
    std::string startTime = std::to_string(static_cast<unsigned long long>(host::wallclock::secondsSince1970()));
    std::string advertisingId = host::device::advertisingIdentifier();

    auto record = std::make_shared<VQEventParam>();
    // Joins the advertising identifier and the start time with "&&", e.g. "ID&&12345".
    record->sid = advertisingId + "&&" + startTime;
    record->sid_index = std::to_string(sdk::EventCounter::reset());
    record->type = kStartEventType;
    record->vqappid = appid;
    record->channelid = kChannelId;
    record->net_type = network;
    record->occur_time = startTime;
    record->version_name = version;
    record->phone_model = model;
    record->os_version = system;
    record->ios_id = advertisingId;
    record->lang = language;
    // The advertising identifier fills ios_id, imei and the sid prefix alike.
    record->imei = advertisingId;

    // The record becomes the manager's eventPm before it is saved, and the queue starts only after
    // the start event is appended.
    VQEventManager::sharedManager().setEventPm(record);
    VQEventManager::savaEventData(record);
    VQEventManager::start();
}

std::string VQTool::getCurrentDeviceModel()
{
    std::string machine = host::device::machine();
    for (const DeviceModel& row : kDeviceModels) {
        if (machine == row.identifier) {
            return row.name;
        }
    }
    // An identifier with no row is returned raw, not translated.
    return machine;
}

std::string VQTool::getNetWorkStates()
{
    int code = host::device::networkType();
    for (const NetworkText& row : kNetworkTexts) {
        if (row.code == code) {
            return row.text;
        }
    }
    // A code with no row gives an empty string, which the start event then carries as net_type.
    return std::string();
}
