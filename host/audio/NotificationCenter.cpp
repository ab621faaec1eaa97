/*
 * Keeps named registrations as shared Entry objects in one list guarded by _mutex, and each entry
 * has its own recursive lock that is held while its handler runs. Posting copies the matching
 * entries under the list lock, then calls each one under its own lock if it is still active.
 * Removal takes entries out of the list and then takes each entry's lock to clear its flag, which
 * waits for any delivery running on another thread.
 */
#include "host/audio/NotificationCenter.h"

#include <algorithm>

namespace host {

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

void NotificationCenter::addObserver(const void* observer, const std::string& name, Handler handler)
{
    // The entry is built before the list lock is taken; shared ownership keeps it alive for a post
    // that copied it, even after it has been removed.
    auto entry = std::make_shared<Entry>();
    entry->observer = observer;
    entry->name = name;
    entry->handler = std::move(handler);
    std::lock_guard<std::mutex> lock(_mutex);
    _entries.push_back(std::move(entry));
}

void NotificationCenter::deactivate(const std::shared_ptr<Entry>& entry)
{
    std::lock_guard<std::recursive_mutex> running(entry->running);
    entry->active = false;
}

void NotificationCenter::removeObserver(const void* observer)
{
    std::vector<std::shared_ptr<Entry>> removed;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // stable_partition keeps the remaining entries in delivery order and moves the matching
        // ones to the end.
        auto split = std::stable_partition(_entries.begin(), _entries.end(),
                                           [observer](const auto& e) { return e->observer != observer; });
        removed.assign(split, _entries.end());
        _entries.erase(split, _entries.end());
    }
    // Done outside _mutex: waiting for an entry's running lock while holding the list lock could
    // deadlock with a handler that adds or removes observers.
    for (const auto& entry : removed) {
        deactivate(entry);
    }
}

void NotificationCenter::removeObserver(const void* observer, const std::string& name)
{
    std::vector<std::shared_ptr<Entry>> removed;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        auto split = std::stable_partition(_entries.begin(), _entries.end(), [&](const auto& e) {
            return e->observer != observer || e->name != name;
        });
        removed.assign(split, _entries.end());
        _entries.erase(split, _entries.end());
    }
    for (const auto& entry : removed) {
        deactivate(entry);
    }
}

void NotificationCenter::postNotification(const std::string& name, void* object)
{
    // Deliver from a copy: handlers may change the registrations.
    std::vector<std::shared_ptr<Entry>> receivers;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        for (const auto& entry : _entries) {
            if (entry->name == name) {
                receivers.push_back(entry);
            }
        }
    }
    for (const auto& entry : receivers) {
        std::lock_guard<std::recursive_mutex> running(entry->running);
        // A removal made after the copy was taken leaves active false, so that handler is skipped.
        if (entry->active && entry->handler) {
            entry->handler(name, object);
        }
    }
}

size_t NotificationCenter::observerCount(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Counts registrations, so an observer registered twice for the name counts twice.
    return static_cast<size_t>(
        std::count_if(_entries.begin(), _entries.end(), [&](const auto& e) { return e->name == name; }));
}

} // namespace host
