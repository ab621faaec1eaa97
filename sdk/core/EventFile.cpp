/*
 * Stores both event queues' entries in one property-list array, and gives them the counter behind
 * "sidindex". Every change takes the recursive file lock, reads the whole array, edits a copy in
 * memory and writes it back. The queues' Owns callbacks keep each edit to one entry shape.
 * removeData matches entries by canonical JSON text, so the same event posted twice is told apart
 * by count, not by position. The counter keeps its own lock, so counting never waits on file work.
 */
#include "sdk/core/EventFile.h"

#include "host/runtime/Json.h"
#include "host/runtime/PlistFile.h"
#include "host/runtime/UserDefaults.h"
#include "sdk/core/SdkFiles.h"

#include <limits>
#include <unordered_map>

using e2d::Value;
using e2d::ValueMap;
using e2d::ValueVector;

namespace sdk {

namespace {

const char* const kFileName = "/EventData.dat";

bool hasMember(const Value& value, const char* key)
{
    // A key counts as present only when the value host::member gives for it has a type other than
    // NONE.
    return host::member(value, key).getType() != Value::Type::NONE;
}

// Two records are the same event when their contents are: the JSON text of a
// value is canonical (keys sorted).
std::string identity(const Value& data)
{
    return host::json::write(data);
}

} // namespace

std::string EventFile::path()
{
    return cachesFilePath(kFileName);
}

std::recursive_mutex& EventFile::lock()
{
    // The mutex is created once and never deleted, so it stays usable even while other statics are
    // being destroyed.
    static std::recursive_mutex* mutex = new std::recursive_mutex();
    return *mutex;
}

ValueVector EventFile::read()
{
    std::lock_guard<std::recursive_mutex> guard(lock());
    ValueVector entries;
    host::plist::readArray(path(), entries);
    return entries;
}

bool EventFile::write(const ValueVector& entries)
{
    std::lock_guard<std::recursive_mutex> guard(lock());
    return host::plist::writeArray(path(), entries);
}

void EventFile::append(const Value& entry)
{
    std::lock_guard<std::recursive_mutex> guard(lock());
    // read and write take the same recursive lock again, which is allowed because this thread
    // already holds it, and no other change can slip in between them.
    ValueVector entries = read();
    entries.push_back(entry);
    write(entries);
}

ValueVector EventFile::firstData(size_t limit, const Owns& owns, ValueVector* taken)
{
    std::lock_guard<std::recursive_mutex> guard(lock());
    ValueVector data;
    if (taken) {
        taken->clear();
    }
    for (const Value& entry : read()) {
        // The limit is checked before the ownership test, so a limit of 0 returns an empty batch,
        // and the scan stops as soon as enough owned entries are taken.
        if (data.size() >= limit) {
            break;
        }
        if (!owns(entry)) {
            continue;
        }
        data.push_back(host::member(entry, "data"));
        if (taken) {
            taken->push_back(entry);
        }
    }
    return data;
}

size_t EventFile::removeExpired(const Owns& owns, const std::function<bool(const Value&)>& expired)
{
    std::lock_guard<std::recursive_mutex> guard(lock());
    ValueVector entries = read();
    ValueVector kept;
    kept.reserve(entries.size());
    for (Value& entry : entries) {
        // An entry goes only when it is both owned and expired; entries of the other queue always
        // survive, whatever their age.
        if (!(owns(entry) && expired(entry))) {
            kept.push_back(std::move(entry));
        }
    }
    size_t removed = entries.size() - kept.size();
    // The file is rewritten only when something was removed, so a pass that finds nothing leaves
    // it untouched.
    if (removed) {
        write(kept);
    }
    return removed;
}

size_t EventFile::removeData(const ValueVector& data, const Owns& owns)
{
    if (data.empty()) {
        return 0;
    }
    std::lock_guard<std::recursive_mutex> guard(lock());
    // Counts how many times each value is wanted, so duplicates are removed exactly as often as
    // they appear in `data`.
    std::unordered_map<std::string, int> wanted;
    for (const Value& value : data) {
        ++wanted[identity(value)];
    }
    ValueVector entries = read();
    ValueVector kept;
    kept.reserve(entries.size());
    for (Value& entry : entries) {
        // For example, with data [A, A, B] and a file holding A three times and no B, the first
        // two owned A entries go, the third stays, B removes nothing, and the answer is 2.
        if (owns(entry)) {
            auto found = wanted.find(identity(host::member(entry, "data")));
            if (found != wanted.end() && found->second > 0) {
                --found->second;
                continue;
            }
        }
        kept.push_back(std::move(entry));
    }
    size_t removed = entries.size() - kept.size();
    if (removed) {
        write(kept);
    }
    return removed;
}

bool EventFile::isSdkEntry(const Value& entry)
{
    // SDK entries carry "sid_index" or "occur_time" besides "data"; either key alone is enough.
    return host::isDictionary(entry) && hasMember(entry, "data") &&
           (hasMember(entry, "sid_index") || hasMember(entry, "occur_time"));
}

bool EventFile::isHouseAdEntry(const Value& entry)
{
    // A house-ad entry is any dictionary with "data" that fails the SDK test, so the two shapes
    // never overlap.
    return host::isDictionary(entry) && hasMember(entry, "data") && !isSdkEntry(entry);
}

// --- Event counter ---------------------------------------------------------

const char* const EventCounter::kKey = "sidindex";

namespace {

std::mutex& counterLock()
{
    static std::mutex* mutex = new std::mutex();
    return *mutex;
}

int storeCounter(int value)
{
    host::UserDefaults& defaults = host::UserDefaults::standard();
    defaults.setString(EventCounter::kKey, std::to_string(value));
    // The value is flushed at once, so the next read sees it even if the app ends soon after.
    defaults.synchronize();
    return value;
}

} // namespace

int EventCounter::reset()
{
    std::lock_guard<std::mutex> guard(counterLock());
    return storeCounter(1);
}

int EventCounter::advance()
{
    std::lock_guard<std::mutex> guard(counterLock());
    int current = host::UserDefaults::standard().integerForKey(kKey);
    // The counter stops at INT_MAX and stays there instead of overflowing.
    return storeCounter(current < std::numeric_limits<int>::max() ? current + 1 : current);
}

std::string EventCounter::stored()
{
    std::lock_guard<std::mutex> guard(counterLock());
    return host::UserDefaults::standard().stringForKey(kKey);
}

} // namespace sdk
