#pragma once
// Component: a named, switchable piece of behaviour attached to a node. It is
// told when it is attached (onEnter) and detached (onExit) and receives its
// owner's per-frame update while the owner's update is scheduled. The owner's
// ComponentContainer holds one reference to it; the owner itself is not
// retained. Main thread only.

#include "engine/core/Ref.h"

#include <string>

namespace e2d {

class Node;

class Component : public Ref {
public:
    // Autoreleased; null when init fails.
    static Component* create();

    ~Component() override;

    virtual bool init();
    // Called when the component is attached to (detached from) its owner.
    virtual void onEnter();
    virtual void onExit();
    // The owner's time step, in seconds.
    virtual void update(float delta);
    // Writes the component's settings through an opaque reader; true in the base.
    virtual bool serialize(void* reader);
    // Stored only: the container steps disabled components too.
    virtual bool isEnabled() const;
    virtual void setEnabled(bool enabled);

    // The key under which the owner's container files the component; renaming
    // an attached component does not move it.
    const std::string& getName() const { return _name; }
    void setName(const std::string& name) { _name = name; }
    Node* getOwner() const { return _owner; }
    void setOwner(Node* owner) { _owner = owner; }

protected:
    Component() = default;

    Node* _owner = nullptr;
    std::string _name;
    bool _enabled = true;
};

} // namespace e2d
