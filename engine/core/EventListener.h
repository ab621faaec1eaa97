#pragma once
// EventListener: the base of the listeners that the EventDispatcher calls.
// A listener belongs to one listener id (a fixed id per built-in kind, the
// event name for custom listeners) and is registered either with a fixed
// non-zero priority or bound to a node (scene-graph priority, fixed priority
// 0), in which case it is paused while its node is off the running scene.
// Listeners are reference counted; the dispatcher holds one reference to each
// registered listener. create() factories answer autoreleased listeners.
// Main thread only.

#include "engine/core/Ref.h"

#include <functional>
#include <string>
#include <utility>

namespace e2d {

class Event;
class Node;

class EventListener : public Ref {
public:
    enum class Type {
        UNKNOWN,
        TOUCH_ONE_BY_ONE,
        TOUCH_ALL_AT_ONCE,
        KEYBOARD,
        MOUSE,
        ACCELERATION,
        FOCUS,
        GAME_CONTROLLER,
        CUSTOM,
    };

    using ListenerID = std::string;

    ~EventListener() override;

    // Whether the listener has what it needs to be registered.
    virtual bool checkAvailable();
    // A new autoreleased, unregistered listener of the same kind with copies
    // of the callbacks.
    virtual EventListener* clone() = 0;

    // A disabled listener stays registered but is skipped.
    void setEnabled(bool enabled) { _isEnabled = enabled; }
    bool isEnabled() const { return _isEnabled; }
    bool isPaused() const { return _paused; }
    bool isRegistered() const { return _isRegistered; }
    Type getType() const { return _type; }
    const ListenerID& getListenerID() const { return _listenerID; }
    // 0 for a listener bound to a node.
    int getFixedPriority() const { return _fixedPriority; }
    // The node of a scene-graph listener (not retained); null otherwise.
    Node* getAssociatedNode() const { return _node; }

protected:
    EventListener() = default;

    // Stores the kind, the id and the callback; the listener starts
    // unregistered, paused and enabled. Always true.
    bool init(Type type, const ListenerID& listenerID, const std::function<void(Event*)>& callback);

    void setPaused(bool paused) { _paused = paused; }
    void setRegistered(bool registered) { _isRegistered = registered; }
    void setFixedPriority(int fixedPriority) { _fixedPriority = fixedPriority; }
    void setAssociatedNode(Node* node) { _node = node; }

    // Called by the dispatcher for every kind but the two touch kinds.
    std::function<void(Event*)> _onEvent;
    Type _type = Type::UNKNOWN;
    ListenerID _listenerID;
    bool _isRegistered = false;
    int _fixedPriority = 0;
    Node* _node = nullptr;
    bool _paused = true;
    bool _isEnabled = true;

    friend class EventDispatcher;
};

// Allocates a listener, runs its init with the arguments and autoreleases
// it; null (the listener deleted) when init fails.
template <class Listener, class... Args>
Listener* createEventListener(Args&&... args)
{
    auto* listener = new Listener();
    if (listener->init(std::forward<Args>(args)...)) {
        listener->autorelease();
        return listener;
    }
    delete listener;
    return nullptr;
}

} // namespace e2d
