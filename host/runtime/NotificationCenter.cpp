#include "host/runtime/NotificationCenter.h"

#include <algorithm>

namespace host {

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter* center = new NotificationCenter();
    return *center;
}

void NotificationCenter::addObserver(const void* observer, const std::string& name, Callback callback,
                                     const void* object)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _registrations.push_back(Registration{_nextId++, observer, name, object, std::move(callback)});
}

void NotificationCenter::removeObserver(const void* observer)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _registrations.erase(std::remove_if(_registrations.begin(), _registrations.end(),
                                        [&](const Registration& r) { return r.observer == observer; }),
                         _registrations.end());
}

void NotificationCenter::removeObserver(const void* observer, const std::string& name)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _registrations.erase(
        std::remove_if(_registrations.begin(), _registrations.end(),
                       [&](const Registration& r) { return r.observer == observer && r.name == name; }),
        _registrations.end());
}

bool NotificationCenter::isRegistered(uint64_t id) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return std::any_of(_registrations.begin(), _registrations.end(),
                       [id](const Registration& r) { return r.id == id; });
}

void NotificationCenter::post(const Notification& notification)
{
    std::vector<std::pair<uint64_t, Callback>> matching;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        for (const Registration& r : _registrations) {
            if (r.name == notification.name && (!r.object || r.object == notification.object)) {
                matching.emplace_back(r.id, r.callback);
            }
        }
    }
    for (auto& entry : matching) {
        // An observer removed by an earlier callback of this post hears nothing more.
        if (isRegistered(entry.first) && entry.second) {
            entry.second(notification);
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

size_t NotificationCenter::observerCount(const void* observer, const std::string& name) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return static_cast<size_t>(std::count_if(_registrations.begin(), _registrations.end(), [&](const Registration& r) {
        return r.observer == observer && r.name == name;
    }));
}

} // namespace host
