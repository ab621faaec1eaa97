#pragma once
// ComponentContainer: the components of one node, by name. The node creates
// it on its first addComponent and deletes it when the node dies; it is not
// reference counted. The name map is created on the first add and retains
// the components it holds; its iteration order is unspecified. Main thread
// only.

#include "engine/core/Map.h"

#include <string>

namespace e2d {

class Component;
class Node;

class ComponentContainer {
public:
    explicit ComponentContainer(Node* owner);
    // Releases the components without calling their onExit (the owner calls
    // removeAllComponents first).
    virtual ~ComponentContainer();
    ComponentContainer(const ComponentContainer&) = delete;
    ComponentContainer& operator=(const ComponentContainer&) = delete;

    // The component filed under the name, or null.
    virtual Component* get(const std::string& name) const;
    // Attaches the component under its name and calls its onEnter; false
    // (nothing changed) when the name is taken or the component is null.
    virtual bool add(Component* component);
    // Detaches the component filed under the name: onExit, owner cleared,
    // released. False when there is none.
    virtual bool remove(const std::string& name);
    // Detaches the component wherever it is filed. False only when nothing
    // was ever added; true whether or not it was found.
    virtual bool remove(Component* component);
    // Detaches every component, drops the map and unschedules the owner's
    // update.
    virtual void removeAll();
    // Updates every component with the owner's time step (seconds); the
    // owner is kept alive meanwhile.
    virtual void visit(float delta);

    bool isEmpty() const;

private:
    // onExit, owner cleared, then erased (released).
    void detach(Map<std::string, Component*>::const_iterator position);

    Map<std::string, Component*>* _components = nullptr;
    Node* _owner = nullptr;
};

} // namespace e2d
