#pragma once
// EventFile: the one file in which the SDK keeps the events it reports to the
// maker's servers, "/EventData.dat" in the caches folder: a property list
// whose root is an array of entries, oldest first. Two queues share it: the
// house-ad queue (VQAdEventManager) appends entries {"data": record} and the
// SDK queue (VQEventManager) entries {"sid_index", "sid", "occur_time",
// "data": record}. Each queue batches, expires and removes only entries of
// its own shape, and removes exactly the entries it means (by their
// contents), never a count taken from the head.
//
// Every change reads the whole array, changes it and writes it back
// atomically, all under the file's one lock, which both queues take; the
// lock is recursive, so a queue may hold it across several steps.
//
// EventCounter: the counter behind the user default "sidindex" (decimal
// text), reset by the SDK start and advanced by every later SDK or house-ad
// event; its read-add-store runs under one lock of its own.
// Any thread.

#include "engine/core/Value.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace sdk {

class EventFile {
public:
    // Which entries a queue calls its own.
    using Owns = std::function<bool(const e2d::Value& entry)>;

    static std::string path();
    static std::recursive_mutex& lock();

    // The entries; an empty array when the file is missing or unreadable.
    static e2d::ValueVector read();
    // Replaces the file with `entries`; false (logged) when the write failed.
    static bool write(const e2d::ValueVector& entries);
    static void append(const e2d::Value& entry);

    // The "data" values of the first `limit` entries that `owns` accepts, in
    // file order; `entries` (when given) gets those entries whole.
    static e2d::ValueVector firstData(size_t limit, const Owns& owns, e2d::ValueVector* entries = nullptr);
    // Removes every entry that `owns` accepts and `expired` says is expired;
    // answers how many went.
    static size_t removeExpired(const Owns& owns, const std::function<bool(const e2d::Value& entry)>& expired);
    // For each value of `data`, removes one entry that `owns` accepts and
    // whose "data" equals it; values without such an entry remove nothing.
    // Answers how many entries went.
    static size_t removeData(const e2d::ValueVector& data, const Owns& owns);

    // The two entry shapes.
    static bool isSdkEntry(const e2d::Value& entry);
    static bool isHouseAdEntry(const e2d::Value& entry);
};

class EventCounter {
public:
    // The key in the standard user defaults.
    static const char* const kKey;

    // Stores 1; answers it.
    static int reset();
    // Stores the stored value (0 when absent) plus one; answers it.
    static int advance();
    // The stored text ("" when absent).
    static std::string stored();
};

} // namespace sdk
