/*
 * Keeps one process-wide UserDefaults in a lazily made slot, and keeps each instance's values in a
 * map guarded by its own mutex. The constructor fills the map through reload. Every typed setter
 * funnels into setObject, and every typed getter goes through objectForKey, which copies the value
 * under the lock so the conversion runs outside it. synchronize copies the map under the value
 * lock and writes that copy while holding only the write lock, so setters and readers are not held
 * up by file I/O.
 */
#include "host/runtime/UserDefaults.h"

#include <vector>

#include "host/runtime/Json.h"
#include "host/runtime/Paths.h"
#include "host/runtime/PlistFile.h"

namespace host {

namespace {

const char* const kDefaultsFileName = "UserDefaults.plist";

struct Standard {
    std::mutex mutex;
    std::unique_ptr<UserDefaults> defaults;
    // Instances replaced by resetStandard: kept, since callers on other
    // threads may still hold a reference to one.
    std::vector<std::unique_ptr<UserDefaults>> retired;
};

Standard& standardSlot()
{
    // The slot is never deleted, so code that calls standard() while statics are being destroyed
    // at exit still finds its mutex and instance.
    static Standard* slot = new Standard();
    return *slot;
}

} // namespace

UserDefaults& UserDefaults::standard()
{
    Standard& slot = standardSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    // Creation happens under the slot's lock, so threads racing on first use all get the same
    // instance.
    if (!slot.defaults) {
        slot.defaults.reset(new UserDefaults(paths::cachesFile(kDefaultsFileName)));
    }
    return *slot.defaults;
}

void UserDefaults::resetStandard(const std::string& path)
{
    Standard& slot = standardSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    if (slot.defaults) {
        // The replaced instance stays alive in retired, so references handed out earlier stay
        // valid; retired grows by one entry per reset.
        slot.retired.push_back(std::move(slot.defaults));
    }
    slot.defaults.reset(new UserDefaults(path.empty() ? paths::cachesFile(kDefaultsFileName) : path));
}

UserDefaults::UserDefaults(std::string path) : _path(std::move(path))
{
    reload();
}

void UserDefaults::reload()
{
    e2d::ValueMap values;
    // The file is read before the lock is taken, and the whole map is swapped in at once, so
    // readers see either the old store or the new one.
    plist::readDictionary(_path, values);
    std::lock_guard<std::mutex> lock(_mutex);
    _values = std::move(values);
}

void UserDefaults::setBool(const std::string& key, bool value)
{
    setObject(key, e2d::Value(value));
}

void UserDefaults::setInteger(const std::string& key, int value)
{
    setObject(key, e2d::Value(value));
}

void UserDefaults::setDouble(const std::string& key, double value)
{
    setObject(key, e2d::Value(value));
}

void UserDefaults::setString(const std::string& key, const std::string& value)
{
    setObject(key, e2d::Value(value));
}

void UserDefaults::setObject(const std::string& key, const e2d::Value& value)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // A NONE value is never stored, so a NONE from objectForKey always means the key is absent.
    if (value.getType() == e2d::Value::Type::NONE) {
        _values.erase(key);
    } else {
        _values[key] = value;
    }
}

void UserDefaults::removeObject(const std::string& key)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _values.erase(key);
}

bool UserDefaults::hasKey(const std::string& key) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _values.count(key) != 0;
}

e2d::Value UserDefaults::objectForKey(const std::string& key) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    auto found = _values.find(key);
    // A copy is returned so the caller can use it after the lock is released.
    return found == _values.end() ? e2d::Value() : found->second;
}

bool UserDefaults::boolForKey(const std::string& key) const
{
    return boolValue(objectForKey(key));
}

int UserDefaults::integerForKey(const std::string& key) const
{
    return intValue(objectForKey(key));
}

double UserDefaults::doubleForKey(const std::string& key) const
{
    return doubleValue(objectForKey(key));
}

bool UserDefaults::stringForKey(const std::string& key, std::string* value) const
{
    e2d::Value stored = objectForKey(key);
    // Only strings and numbers answer true; anything else, including the NONE of an absent key,
    // answers false and leaves *value untouched.
    if (!isString(stored) && !isNumber(stored)) {
        return false;
    }
    if (value) {
        *value = stringValue(stored);
    }
    return true;
}

std::string UserDefaults::stringForKey(const std::string& key) const
{
    std::string value;
    // The result is ignored: on false, value keeps its empty initial state.
    stringForKey(key, &value);
    return value;
}

bool UserDefaults::synchronize()
{
    // One writer at a time, each taking its snapshot inside the turn, so a
    // later synchronize never loses to an earlier one.
    std::lock_guard<std::mutex> turn(_writeMutex);
    e2d::ValueMap snapshot;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Only the copy is made under the value lock; the file write that follows holds just
        // _writeMutex.
        snapshot = _values;
    }
    return plist::writeDictionary(_path, snapshot);
}

} // namespace host
