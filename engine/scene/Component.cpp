/*
 * Provides the base component: every life-cycle and update hook does nothing and serialize
 * succeeds. When init fails, create deletes the object instead of autoreleasing it.
 */
#include "engine/scene/Component.h"

namespace e2d {

Component* Component::create()
{
    auto* component = new Component();
    if (component->init()) {
        component->autorelease();
        return component;
    }
    delete component;
    return nullptr;
}

Component::~Component() = default;

bool Component::init()
{
    return true;
}

void Component::onEnter()
{
}

void Component::onExit()
{
}

void Component::update(float)
{
}

bool Component::serialize(void*)
{
    return true;
}

bool Component::isEnabled() const
{
    return _enabled;
}

void Component::setEnabled(bool enabled)
{
    _enabled = enabled;
}

} // namespace e2d
