#pragma once
// NotificationCenter: the in-process notification centre of the audio
// classes (and anything else that posts by name). An observer registers a
// handler for a name; every notification of that name posted afterwards is
// delivered synchronously, on the posting thread, to each handler in the
// order they were added.
//
// Any thread. Once removeObserver returns, the observer's handlers are not
// running on another thread and are never called again, so an observer may
// remove itself and then die. A handler may add or remove observers and post.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace host {

class NotificationCenter {
public:
    // Called with the notification's name and object (may be null).
    using Handler = std::function<void(const std::string& name, void* object)>;

    // The process-wide centre.
    static NotificationCenter& defaultCenter();

    // `observer` only identifies the registration (any address, not dereferenced).
    void addObserver(const void* observer, const std::string& name, Handler handler);
    // Every registration of the observer, or only those for one name.
    void removeObserver(const void* observer);
    void removeObserver(const void* observer, const std::string& name);

    void postNotification(const std::string& name, void* object = nullptr);

    // How many registrations exist for a name (tests).
    size_t observerCount(const std::string& name) const;

private:
    struct Entry {
        const void* observer;
        std::string name;
        Handler handler;
        // Held while the handler runs; removal takes it to wait for a delivery
        // on another thread. Recursive: a handler may remove its own observer.
        std::recursive_mutex running;
        bool active = true;
    };

    void deactivate(const std::shared_ptr<Entry>& entry);

    mutable std::mutex _mutex;
    std::vector<std::shared_ptr<Entry>> _entries;
};

} // namespace host
