#pragma once
// VQTool: the SDK's class-level tools: the game's custom parameters from the
// open server (with the bundle's default file), the one-key property-list
// save the ad managers and the facade keep their state with, the SDK-start
// event that opens each run of the SDK event queue, and the device-model and
// network-type texts that event carries.
// Any thread; getCustomParamAppid blocks its caller for up to 20 s.

#include "engine/core/Value.h"

#include <string>

class VQTool {
public:
    // Seconds the custom-parameter request may take.
    static constexpr double kCustomParamTimeout = 20.0;
    // The channel id every request and event names.
    static const char* const kChannelId;

    // The custom parameters: the reply's "iOSGamePersonal" object; the
    // bundle's "VQSDK.bundle/ios_customParam.json" when the server has none
    // for the app (no such object, or a "resultCode" other than 0); an empty
    // dictionary when no usable reply came. NONE where the default file is
    // wanted but does not parse, or is wanted and missing while the server
    // gave no object. Blocks the calling thread.
    static e2d::Value getCustomParamAppid(const std::string& appid);
    // {key: value} as the whole new content of `path`; nothing for NONE.
    static void savaConfigWithResustl(const e2d::Value& value, const std::string& path, const std::string& key);
    // Records the SDK-start event (the counter back to 1, the record kept as
    // the queue's eventPm, appended) and starts the SDK event queue.
    static void savaEventDataAppid(const std::string& appid, const std::string& version);
    // The device's model name, or its machine identifier when the table has
    // no row for it.
    static std::string getCurrentDeviceModel();
    // "NONET", "2G", "3G", "4G", "WIFI", or "" when the network item gives no text.
    static std::string getNetWorkStates();
};
