/*
 * Keeps the three cipher values in one function-local Settings object, starting at built-in
 * defaults. The setters overwrite single fields, and only the signature is checked for length;
 * resetToDefaults assigns a fresh Settings. loadFromFile reads a bounded regular file and parses
 * each line into a copy of the current settings. It assigns the copy back only when every line
 * passes, so a refused file leaves everything as it was.
 */
#include "game/Application/FileCipherSettings.h"

#include "game/Application/GameLog.h"

#include "engine/platform/linux/RegularFileOpen.h"

#include <cstddef>
#include <sstream>

namespace geFileCipher {
namespace {

// The built-in values: "KING" (the little-endian word 0x474E494B) and two
// 16-byte keys.
const char kDefaultSignature[] = "KING";
const char kDefaultResourceKey[] = "ge-resource-key!";
const char kDefaultSaveKey[] = "ge-savedata-key!";
// A settings file holds three short lines; one past this is no settings file.
constexpr size_t kMaxSettingsBytes = 1 << 20;

// These tie the built-in values to the lengths that setResourceSignature and loadFromFile enforce,
// so the defaults themselves would pass those checks.
static_assert(sizeof(kDefaultSignature) - 1 == kSignatureLength, "signature length");
static_assert(sizeof(kDefaultResourceKey) - 1 == kKeyLength, "resource key length");
static_assert(sizeof(kDefaultSaveKey) - 1 == kKeyLength, "save key length");

// The member initializers are the built-in values, so assigning a default-constructed Settings
// restores them.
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

// One line's value: as written, or the bytes of "hex:<digits>". False for
// bad hex.
bool decodeValue(const std::string& written, std::string* value)
{
    static const char kHexPrefix[] = "hex:";
    // A string shorter than the prefix compares unequal and is taken as written; the prefix is
    // case-sensitive.
    if (written.compare(0, sizeof(kHexPrefix) - 1, kHexPrefix) != 0) {
        *value = written;
        return true;
    }
    const std::string digits = written.substr(sizeof(kHexPrefix) - 1);
    // "hex:" alone and an odd digit count such as "hex:abc" are refused rather than padded.
    if (digits.empty() || digits.size() % 2 != 0) {
        return false;
    }
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    };
    value->clear();
    for (size_t i = 0; i < digits.size(); i += 2) {
        const int high = nibble(digits[i]);
        const int low = nibble(digits[i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        // Two digits make one byte, high digit first: "4f" gives 4 * 16 + 15 = 79.
        value->push_back(static_cast<char>(high * 16 + low));
    }
    return true;
}

std::string trimmed(const std::string& text)
{
    // Carriage returns are trimmed too, since getline strips only the newline of a CRLF line.
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return std::string();
    }
    const size_t last = text.find_last_not_of(" \t\r");
    // Example: "  ab \r" gives first 2 and last 3, so substr(2, 2) is "ab".
    return text.substr(first, last - first + 1);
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

bool loadFromFile(const std::string& path)
{
    // Only a regular file is read, within its bound: a FIFO or a device at
    // the name is refused, never waited on.
    std::string bytes;
    // A missing file counts as success with nothing changed; only a Read result falls through to
    // parsing.
    switch (e2d::regular_file::readFile(path, "geFileCipher", kMaxSettingsBytes, bytes)) {
    case e2d::regular_file::FileRead::Missing:
        return true;
    case e2d::regular_file::FileRead::Refused:
        return false;
    case e2d::regular_file::FileRead::Read:
        break;
    }
    std::istringstream in(bytes);
    // Parsing edits a copy of the current values, so names the file omits keep whatever was in
    // force.
    Settings loaded = settings();
    bool seen[3] = {false, false, false};
    std::string line;
    int lineNumber = 0;
    // Every fault returns through here, leaving settings() untouched because only `loaded` has
    // been changed.
    auto refuse = [&](const char* why) {
        logMessage("geFileCipher: %s line %d: %s; the settings are left as they were", path.c_str(), lineNumber,
                   why);
        return false;
    };
    while (std::getline(in, line)) {
        ++lineNumber;
        const std::string text = trimmed(line);
        if (text.empty() || text[0] == '#') {
            continue;
        }
        const size_t equals = text.find('=');
        if (equals == std::string::npos) {
            return refuse("not a \"name = value\" line");
        }
        const std::string name = trimmed(text.substr(0, equals));
        std::string value;
        if (!decodeValue(trimmed(text.substr(equals + 1)), &value)) {
            return refuse("bad hex digits");
        }
        // A line such as "save_key =" is refused rather than clearing the key.
        if (value.empty()) {
            return refuse("an empty value");
        }
        int slot = -1;
        if (name == "signature") {
            if (value.size() != kSignatureLength) {
                return refuse("the signature must have 4 bytes");
            }
            loaded.signature = value;
            slot = 0;
        } else if (name == "resource_key") {
            loaded.resourceKey = value;
            slot = 1;
        } else if (name == "save_key") {
            loaded.saveKey = value;
            slot = 2;
        } else {
            return refuse("unknown name (signature, resource_key and save_key are known)");
        }
        // A repeat is refused even when it repeats the same value.
        if (seen[slot]) {
            return refuse("a name given twice");
        }
        seen[slot] = true;
    }
    // Committed in one assignment, only after every line has passed.
    settings() = loaded;
    return true;
}

} // namespace geFileCipher
