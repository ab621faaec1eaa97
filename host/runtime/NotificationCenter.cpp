/*
 * Keeps every registration in one vector of shared pointers behind `_mutex`. Adding appends to the
 * vector. Removal first takes matches out under the lock, then waits on each one's `running` lock
 * and clears `active`. Posting copies the matching registrations under the lock and calls each
 * callback after releasing it, holding that registration's `running` lock and checking `active`.
 * The shared pointers keep a removed registration alive while a post already holding it finishes.
 */
#include "host/runtime/NotificationCenter.h"

#include <algorithm>

namespace host {

NotificationCenter& NotificationCenter::defaultCenter()
{
    // Function-local static initialisation is thread-safe, so the first concurrent callers still
    // get one centre.
    static NotificationCenter* center = new NotificationCenter(); // lives as long as the process
    return *center;
}

void NotificationCenter::addObserver(const void* observer, const std::string& name, Callback callback,
                                     const void* object)
{
    // Built before the lock is taken, so the critical section is only the push.
    auto registration = std::make_shared<Registration>();
    registration->observer = observer;
    registration->name = name;
    registration->object = object;
    registration->callback = std::move(callback);
    std::lock_guard<std::mutex> lock(_mutex);
    _registrations.push_back(std::move(registration));
}

template <class Match>
void NotificationCenter::removeWhere(Match match)
{
    std::vector<std::shared_ptr<Registration>> removed;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // The stable partition keeps the survivors in their original order, so later posts still
        // deliver in registration order; the matches end up after `split`.
        auto split = std::stable_partition(_registrations.begin(), _registrations.end(),
                                           [&](const auto& r) { return !match(*r); });
        // The removed pointers are kept so they can be waited on after `_mutex` is released.
        // Waiting while holding it could deadlock with a callback that holds `running` and then
        // adds, removes or posts.
        removed.assign(split, _registrations.end());
        _registrations.erase(split, _registrations.end());
    }
    // Wait for a delivery running on another thread, then switch it off.
    for (const auto& registration : removed) {
        // `running` is recursive, so a callback removing its own observer re-locks it on the same
        // thread instead of blocking.
        std::lock_guard<std::recursive_mutex> running(registration->running);
        registration->active = false;
    }
}

void NotificationCenter::removeObserver(const void* observer)
{
    removeWhere([observer](const Registration& r) { return r.observer == observer; });
}

void NotificationCenter::removeObserver(const void* observer, const std::string& name)
{
    removeWhere([&](const Registration& r) { return r.observer == observer && r.name == name; });
}

void NotificationCenter::post(const Notification& notification)
{
    // Deliver from a copy: callbacks may change the registrations.
    std::vector<std::shared_ptr<Registration>> receivers;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        for (const auto& r : _registrations) {
            // A registration with a null object matches any sender. For example, one made for
            // sender A is skipped when B posts the same name.
            if (r->name == notification.name && (!r->object || r->object == notification.object)) {
                receivers.push_back(r);
            }
        }
    }
    for (const auto& r : receivers) {
        // An observer removed by an earlier callback of this post hears nothing more.
        std::lock_guard<std::recursive_mutex> running(r->running);
        // An empty `std::function` is skipped rather than called.
        if (r->active && r->callback) {
            r->callback(notification);
        }
    }
}

void NotificationCenter::post(const std::string& name, const void* object, e2d::ValueMap userInfo)
{
    Notification notification;
    notification.name = name;
    notification.object = object;
    notification.userInfo = std::move(userInfo);
    post(notification);
}

size_t NotificationCenter::observerCount(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Duplicates count separately: an observer added twice for a name counts 2.
    return static_cast<size_t>(std::count_if(_registrations.begin(), _registrations.end(),
                                             [&](const auto& r) { return r->name == name; }));
}

size_t NotificationCenter::observerCount(const void* observer, const std::string& name) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return static_cast<size_t>(std::count_if(_registrations.begin(), _registrations.end(), [&](const auto& r) {
        return r->observer == observer && r->name == name;
    }));
}

} // namespace host
