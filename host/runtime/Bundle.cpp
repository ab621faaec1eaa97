/*
 * Keeps one process-wide BundleInfo behind a mutex and fills it lazily. The first info() call
 * reads Info.plist from the resource folder. setInfo() and loadInfoFile() replace the information
 * outright and mark it loaded, so no later lazy read overwrites them. reset() clears the flag, so
 * the next info() reads the file again.
 */
#include "host/runtime/Bundle.h"

#include "host/runtime/Json.h"
#include "host/runtime/Paths.h"
#include "host/runtime/PlistFile.h"

#include <mutex>

namespace host {
namespace bundle {

namespace {

struct State {
    std::mutex mutex;
    bool loaded = false;
    BundleInfo info;
};

State& state()
{
    // Allocated once and never deleted, so the state outlives static destructors at exit.
    static State* s = new State();
    return *s;
}

// Fills only the fields whose keys hold strings, so the rest keep BundleInfo's defaults.
// CFBundleDisplayName is read after CFBundleName and wins when both are present.
bool readInfo(const std::string& path, BundleInfo& info)
{
    e2d::ValueMap dict;
    // The bundle's own file: the game ships it, so a link is taken as it is.
    if (!plist::readDictionary(path, dict, files::Links::Follow)) {
        return false;
    }
    e2d::Value root(dict);
    auto text = [&](const char* key, std::string& field) {
        const e2d::Value& v = member(root, key);
        if (isString(v)) {
            field = v.asString();
        }
    };
    text("CFBundleShortVersionString", info.shortVersion);
    text("CFBundleVersion", info.version);
    text("CFBundleName", info.displayName);
    text("CFBundleDisplayName", info.displayName);
    text("CFBundleIdentifier", info.identifier);
    for (const e2d::Value& type : member(root, "CFBundleURLTypes").asValueVector()) {
        for (const e2d::Value& scheme : member(type, "CFBundleURLSchemes").asValueVector()) {
            if (isString(scheme) && !scheme.asString().empty()) {
                info.urlSchemes.push_back(scheme.asString());
            }
        }
    }
    return true;
}

} // namespace

BundleInfo info()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.loaded) {
        // The flag is set before reading, so a missing or unreadable file is tried once and the
        // defaults stay until reset().
        s.loaded = true;
        BundleInfo read;
        if (readInfo(paths::resourceFile("Info.plist"), read)) {
            s.info = read;
        }
    }
    return s.info;
}

void setInfo(const BundleInfo& info)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.loaded = true;
    s.info = info;
}

bool loadInfoFile(const std::string& path)
{
    BundleInfo read;
    if (!readInfo(path, read)) {
        return false;
    }
    setInfo(read);
    return true;
}

void reset()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.loaded = false;
    s.info = BundleInfo();
}

} // namespace bundle
} // namespace host
