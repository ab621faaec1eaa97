#include "sdk/core/SdkFiles.h"

#include "host/runtime/Json.h"
#include "host/runtime/Log.h"
#include "host/runtime/Paths.h"
#include "host/runtime/PlistFile.h"
#include "host/runtime/RegularFile.h"

namespace sdk {

namespace {

// The SDK's bundle files are small; anything larger is not one of them.
constexpr size_t kMaxJsonFileBytes = 1 << 20;

} // namespace

std::string cachesFilePath(const std::string& name)
{
    return host::paths::cachesFile(name);
}

bool saveOneKeyPlist(const e2d::Value& result, const std::string& path, const std::string& key)
{
    if (result.getType() == e2d::Value::Type::NONE) {
        return false;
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
