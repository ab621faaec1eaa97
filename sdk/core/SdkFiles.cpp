#include "sdk/core/SdkFiles.h"

#include "host/runtime/Paths.h"
#include "host/runtime/PlistFile.h"

namespace sdk {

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

} // namespace sdk
