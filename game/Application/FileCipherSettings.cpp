#include "game/Application/FileCipherSettings.h"

#include "game/Application/GameLog.h"

namespace geFileCipher {
namespace {

// The built-in values: "KING" (the little-endian word 0x474E494B) and two
// 16-byte keys.
const char kDefaultSignature[] = "KING";
const char kDefaultResourceKey[] = "ge-resource-key!";
const char kDefaultSaveKey[] = "ge-savedata-key!";

static_assert(sizeof(kDefaultSignature) - 1 == kSignatureLength, "signature length");
static_assert(sizeof(kDefaultResourceKey) - 1 == kKeyLength, "resource key length");
static_assert(sizeof(kDefaultSaveKey) - 1 == kKeyLength, "save key length");

struct Settings {
    std::string signature = kDefaultSignature;
    std::string resourceKey = kDefaultResourceKey;
    std::string saveKey = kDefaultSaveKey;
};

Settings& settings()
{
    static Settings current;
    return current;
}

} // namespace

bool setResourceSignature(const std::string& signature)
{
    if (signature.size() != kSignatureLength) {
        logMessage("geFileCipher: a resource signature of %zu bytes refused (it must have %zu)", signature.size(),
                   kSignatureLength);
        return false;
    }
    settings().signature = signature;
    return true;
}

const std::string& getResourceSignature()
{
    return settings().signature;
}

void setResourceKey(const std::string& key)
{
    settings().resourceKey = key;
}

const std::string& getResourceKey()
{
    return settings().resourceKey;
}

void setSaveKey(const std::string& key)
{
    settings().saveKey = key;
}

const std::string& getSaveKey()
{
    return settings().saveKey;
}

void resetToDefaults()
{
    settings() = Settings();
}

} // namespace geFileCipher
