#include "sdk/core/SdkFiles.h"

#include "host/runtime/Json.h"
#include "host/runtime/Log.h"
#include "host/runtime/Paths.h"
#include "host/runtime/PlistFile.h"
#include "host/runtime/RegularFile.h"

#include <algorithm>

namespace sdk {

namespace {

// The SDK's bundle files are small; anything larger is not one of them.
constexpr size_t kMaxJsonFileBytes = 1 << 20;

// The nesting depth of `value` (a scalar is 0), counted no further than
// `limit` + 1, and the bytes of its keys and strings added to `textBytes`.
int measure(const e2d::Value& value, int limit, size_t& textBytes)
{
    int deepest = 0;
    auto child = [&](const e2d::Value& inner) {
        if (deepest <= limit) {
            deepest = std::max(deepest, measure(inner, limit - 1, textBytes));
        }
    };
    switch (value.getType()) {
    case e2d::Value::Type::STRING:
        textBytes += value.asString().size();
        return 0;
    case e2d::Value::Type::MAP:
        for (const auto& entry : value.asValueMap()) {
            textBytes += entry.first.size();
            child(entry.second);
        }
        return deepest + 1;
    case e2d::Value::Type::VECTOR:
        for (const e2d::Value& element : value.asValueVector()) {
            child(element);
        }
        return deepest + 1;
    default:
        return 0;
    }
}

} // namespace

bool fitsSavedFile(const e2d::Value& result, const std::string& key, std::string* reason)
{
    auto refuse = [&](const std::string& why) {
        if (reason) {
            *reason = why;
        }
        return false;
    };
    // The walk stops at the depth bound, so a reply nested thousands deep
    // costs no more than one nested a little too deep.
    size_t textBytes = key.size();
    if (measure(result, kMaxSavedDepth - 1, textBytes) + 1 > kMaxSavedDepth) {
        return refuse("nested deeper than " + std::to_string(kMaxSavedDepth) + " levels");
    }
    const std::string tooLarge = "larger than " + std::to_string(kMaxSavedBytes) + " bytes";
    if (textBytes > kMaxSavedBytes) {
        return refuse(tooLarge);
    }
    if (host::plist::serialize(e2d::ValueMap{{key, result}}).size() > kMaxSavedBytes) {
        return refuse(tooLarge);
    }
    return true;
}

std::string cachesFilePath(const std::string& name)
{
    return host::paths::cachesFile(name);
}

bool saveOneKeyPlist(const e2d::Value& result, const std::string& path, const std::string& key)
{
    if (result.getType() == e2d::Value::Type::NONE) {
        return false;
    }
    std::string reason;
    if (!fitsSavedFile(result, key, &reason)) {
        host::sdkLog("%s not saved: its content is %s", path.c_str(), reason.c_str());
        return true;
    }
    e2d::ValueMap dict;
    dict[key] = result;
    host::plist::writeDictionary(path, dict);
    return true;
}

bool readPlistDictionary(const std::string& path, e2d::ValueMap& dict)
{
    return host::plist::readDictionary(path, dict);
}

bool readJsonFile(const std::string& path, e2d::Value& value, bool* exists)
{
    value = e2d::Value();
    std::string text;
    // Bundle files: the game ships them, so a link is taken as it is.
    const host::files::ReadStatus status =
        host::files::readRegularFile(path, kMaxJsonFileBytes, text, host::files::Links::Follow);
    if (exists) {
        *exists = status != host::files::ReadStatus::Missing;
    }
    if (status != host::files::ReadStatus::Read) {
        return false;
    }
    if (!host::json::parse(text, value)) {
        host::sdkLog("%s is not JSON", path.c_str());
        return false;
    }
    return true;
}

} // namespace sdk
