#pragma once
// NotificationCenter: the platform's default notification centre. Observers
// register a callback for a notification name (optionally only from one
// sender); post() calls every matching callback at once, on the posting
// thread, in registration order. Registering the same observer twice for a
// name delivers twice, as on the platform. Observers are identified by an
// address of their choice (usually `this`) and must remove themselves before
// they go away.
// Any thread; callbacks run without the centre's lock held, so they may add
// or remove observers (a removal takes effect for the rest of that post).

#include "engine/core/Value.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace host {

struct Notification {
    std::string name;
    const void* object = nullptr; // the sender, compared by address only
    e2d::ValueMap userInfo;
};

class NotificationCenter {
public:
    using Callback = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    // `object` null: from any sender.
    void addObserver(const void* observer, const std::string& name, Callback callback,
                     const void* object = nullptr);
    // Every registration of `observer`.
    void removeObserver(const void* observer);
    // The registrations of `observer` for `name`.
    void removeObserver(const void* observer, const std::string& name);

    void post(const Notification& notification);
    void post(const std::string& name, const void* object = nullptr, e2d::ValueMap userInfo = e2d::ValueMap());

    // Registrations of `observer` for `name` (tests).
    size_t observerCount(const void* observer, const std::string& name) const;

private:
    struct Registration {
        uint64_t id;
        const void* observer;
        std::string name;
        const void* object;
        Callback callback;
    };
    bool isRegistered(uint64_t id) const;

    mutable std::mutex _mutex;
    std::vector<Registration> _registrations;
    uint64_t _nextId = 1;
};

} // namespace host
