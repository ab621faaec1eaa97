#pragma once
// Event: the base of everything the EventDispatcher delivers, and
// EventCustom, the named event that the director, scenes and game code send.
// Events are built by their senders, usually on the sender's stack for the
// length of one dispatch; a listener may stop the dispatch. Main thread only.

#include "engine/core/Ref.h"

#include <string>

namespace e2d {

class Node;

class Event : public Ref {
public:
    enum class Type {
        TOUCH,
        KEYBOARD,
        ACCELERATION,
        MOUSE,
        FOCUS,
        GAME_CONTROLLER,
        CUSTOM,
    };

    explicit Event(Type type);
    ~Event() override;

    Type getType() const { return _type; }
    // Ends the current dispatch after the listener that calls it.
    void stopPropagation() { _isStopped = true; }
    bool isStopped() const { return _isStopped; }
    // The node of the listener being called (null for fixed-priority
    // listeners); set by the dispatcher.
    Node* getCurrentTarget() const { return _currentTarget; }
    void setCurrentTarget(Node* target) { _currentTarget = target; }

protected:
    Type _type;
    bool _isStopped = false;
    Node* _currentTarget = nullptr;
};

// A named event; its name is also the listener id it is delivered to.
class EventCustom : public Event {
public:
    explicit EventCustom(const std::string& eventName);

    // Not owned.
    void setUserData(void* data) { _userData = data; }
    void* getUserData() const { return _userData; }
    const std::string& getEventName() const { return _eventName; }

protected:
    void* _userData = nullptr;
    std::string _eventName;
};

} // namespace e2d
