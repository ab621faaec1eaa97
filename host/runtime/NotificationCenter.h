#pragma once
// NotificationCenter: the process's notification centre, as the platform's
// default centre. Observers register a callback for a notification name
// (optionally only from one sender); post() calls every matching callback at
// once, on the posting thread, in registration order. Registering the same
// observer twice for a name delivers twice, as on the platform. Observers are
// identified by an address of their choice (usually `this`), never
// dereferenced.
//
// Any thread. Callbacks run without the centre's lock held, so they may post,
// add or remove observers. Once removeObserver returns, the observer's
// callbacks are not running on another thread and are never called again, so
// an observer may remove itself and then die (a callback may remove its own
// observer).

#include "engine/core/Value.h"

#include <functional>
#include <memory>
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

    // The process-wide centre.
    static NotificationCenter& defaultCenter();

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // `object` null: from any sender.
    void addObserver(const void* observer, const std::string& name, Callback callback,
                     const void* object = nullptr);
    // Every registration of `observer`, or only those for `name`.
    void removeObserver(const void* observer);
    void removeObserver(const void* observer, const std::string& name);

    void post(const Notification& notification);
    void post(const std::string& name, const void* object = nullptr, e2d::ValueMap userInfo = e2d::ValueMap());

    // Registrations for `name` (tests); of `observer` for `name`.
    size_t observerCount(const std::string& name) const;
    size_t observerCount(const void* observer, const std::string& name) const;

private:
    struct Registration {
        const void* observer;
        std::string name;
        const void* object;
        Callback callback;
        // Held while the callback runs; removal takes it to wait for a
        // delivery on another thread. Recursive: a callback may remove its
        // own observer.
        std::recursive_mutex running;
        bool active = true;
    };
    template <class Match>
    void removeWhere(Match match);

    mutable std::mutex _mutex;
    std::vector<std::shared_ptr<Registration>> _registrations;
};

} // namespace host
