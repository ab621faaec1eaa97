#include "sdk/core/SdkFiles.h"

#include "host/runtime/Json.h"
#include "host/runtime/Log.h"
#include "host/runtime/Paths.h"
#include "host/runtime/PlistFile.h"

#include <fstream>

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
    std::ifstream in(path, std::ios::binary);
    if (exists) {
        *exists = static_cast<bool>(in);
    }
    if (!in) {
        return false;
    }
    std::string text;
    char chunk[4096];
    while (in.read(chunk, sizeof(chunk)) || in.gcount() > 0) {
        text.append(chunk, static_cast<size_t>(in.gcount()));
        if (text.size() > kMaxJsonFileBytes) {
            host::sdkLog("%s is too large to be read", path.c_str());
            return false;
        }
    }
    if (!host::json::parse(text, value)) {
        host::sdkLog("%s is not JSON", path.c_str());
        return false;
    }
    return true;
}

} // namespace sdk
