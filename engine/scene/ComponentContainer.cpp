/*
 * Holds a node's components in a map keyed by name; the map is created on the first add and
 * deleted by removeAll or the destructor. Attaching sets the owner before onEnter, and detaching
 * calls onExit before clearing the owner and erasing the entry. visit steps each attached
 * component with the owner's time step.
 */
#include "engine/scene/ComponentContainer.h"

#include "engine/scene/Component.h"
#include "engine/scene/Node.h"

#include <vector>

namespace e2d {

ComponentContainer::ComponentContainer(Node* owner) : _owner(owner)
{
}

ComponentContainer::~ComponentContainer()
{
    E2D_SAFE_DELETE(_components);
}

Component* ComponentContainer::get(const std::string& name) const
{
    // Null both when the map was never made and when no component has the name.
    return _components ? _components->at(name) : nullptr;
}

bool ComponentContainer::add(Component* component)
{
    if (!component) {
        return false;
    }
    if (!_components) {
        _components = new Map<std::string, Component*>();
        _components->reserve(10);
    }
    // A name already in use rejects the new component without touching it, so it stays unowned.
    if (_components->at(component->getName())) {
        return false;
    }
    // The owner and the map entry are set first, so onEnter already finds the component attached.
    component->setOwner(_owner);
    _components->insert(component->getName(), component);
    component->onEnter();
    return true;
}

void ComponentContainer::detach(Map<std::string, Component*>::const_iterator position)
{
    Component* component = position->second;
    component->onExit();
    component->setOwner(nullptr);
    _components->erase(position);
}

bool ComponentContainer::remove(const std::string& name)
{
    if (!_components) {
        return false;
    }
    auto position = _components->find(name);
    if (position == _components->end()) {
        return false;
    }
    detach(position);
    return true;
}

bool ComponentContainer::remove(Component* component)
{
    if (!_components) {
        return false;
    }
    for (auto position = _components->begin(); position != _components->end(); ++position) {
        if (position->second == component) {
            detach(position);
            break;
        }
    }
    return true;
}

void ComponentContainer::removeAll()
{
    if (!_components) {
        return;
    }
    for (auto& entry : *_components) {
        entry.second->onExit();
        entry.second->setOwner(nullptr);
    }
    _components->clear();
    E2D_SAFE_DELETE(_components);
    // The owner's update is unscheduled along with the map.
    _owner->unscheduleUpdate();
}

void ComponentContainer::visit(float delta)
{
    if (!_components) {
        return;
    }
    // A component's update may attach or detach components, or take the
    // owner out of the tree: walk a retained snapshot, keep the owner alive
    // until every component has run, and skip components detached meanwhile.
    std::vector<Component*> snapshot;
    snapshot.reserve(static_cast<size_t>(_components->size()));
    for (auto& entry : *_components) {
        entry.second->retain();
        snapshot.push_back(entry.second);
    }
    Node* owner = _owner;
    E2D_SAFE_RETAIN(owner);
    for (Component* component : snapshot) {
        // A component detached by an earlier update no longer has this owner and is skipped, but
        // its snapshot reference is still released.
        if (component->getOwner() == owner) {
            component->update(delta);
        }
        component->release();
    }
    E2D_SAFE_RELEASE(owner);
}

bool ComponentContainer::isEmpty() const
{
    return !_components || _components->empty();
}

} // namespace e2d
