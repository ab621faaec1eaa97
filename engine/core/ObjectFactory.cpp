#include "engine/core/ObjectFactory.h"

namespace e2d {

ObjectFactory::TypeEntry::TypeEntry(const std::string& className, Instance creator)
    : _class(className), _fun(creator)
{
    ObjectFactory::getInstance()->registerType(*this);
}

ObjectFactory::TypeEntry::TypeEntry(const TypeEntry& other) = default;

ObjectFactory::TypeEntry::~TypeEntry()
{
    _class.clear();
    _fun = nullptr;
}

ObjectFactory::ObjectFactory()
{
    _typeMap.max_load_factor(1.0f);
}

ObjectFactory* ObjectFactory::getInstance()
{
    // Deliberately never destroyed: entries register from static
    // initialisers of other files and may outlive any static here.
    static ObjectFactory* instance = new ObjectFactory();
    return instance;
}

void ObjectFactory::registerType(const TypeEntry& entry)
{
    _typeMap.emplace(entry._class, entry);
}

const ObjectFactory::TypeEntry* ObjectFactory::findType(const std::string& className) const
{
    auto it = _typeMap.find(className);
    return it != _typeMap.end() ? &it->second : nullptr;
}

} // namespace e2d
