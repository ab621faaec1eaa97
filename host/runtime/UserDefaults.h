#pragma once
// UserDefaults: the platform's user defaults, a typed key-value store kept in
// one property-list file. The standard instance's file is
// "UserDefaults.plist" in the caches folder; tests may point it elsewhere.
//
// Values are read from the file when an instance is made; writes change the
// instance at once and reach the file with synchronize(), which replaces it
// atomically (owner-only). Reads follow the platform's conversions: a flag or
// number stored as text reads as its number, so "1" is true and "12" is 12.
// Any thread (one mutex guards the store).

#include "engine/core/Value.h"

#include <memory>
#include <mutex>
#include <string>

namespace host {

class UserDefaults {
public:
    // The process's standard defaults, created on first use.
    static UserDefaults& standard();
    // Makes the standard defaults read `path` from now on (tests); with an
    // empty path, the default file in the caches folder.
    static void resetStandard(const std::string& path = std::string());

    explicit UserDefaults(std::string path);
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    void setBool(const std::string& key, bool value);
    void setInteger(const std::string& key, int value);
    void setDouble(const std::string& key, double value);
    void setString(const std::string& key, const std::string& value);
    // NONE removes the key.
    void setObject(const std::string& key, const e2d::Value& value);
    void removeObject(const std::string& key);

    bool hasKey(const std::string& key) const;
    // NONE when absent.
    e2d::Value objectForKey(const std::string& key) const;
    // false / 0 / 0.0 when absent or not convertible.
    bool boolForKey(const std::string& key) const;
    int integerForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    // The string stored under `key`; a number reads as its text; false when
    // absent (or a container).
    bool stringForKey(const std::string& key, std::string* value) const;
    // The string, or "" when absent.
    std::string stringForKey(const std::string& key) const;

    // Writes the store to its file; false (with a log line) when that failed.
    bool synchronize();
    // Reads the file again, dropping unsaved changes.
    void reload();
    const std::string& path() const { return _path; }

private:
    std::string _path;
    mutable std::mutex _mutex;
    std::mutex _writeMutex;
    e2d::ValueMap _values;
};

} // namespace host
