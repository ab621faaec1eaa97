/*
 * Creates, describes and searches object-group records. getProperty answers a copy of a property
 * found by key. getObject scans the objects in file order and answers a copy of the first one
 * whose "name" field is a string equal to the name asked for.
 */
#include "engine/tilemap/TMXObjectGroup.h"

#include "engine/core/StringUtils.h"

#include <new>

namespace e2d {

TMXObjectGroup* TMXObjectGroup::create()
{
    auto* group = new (std::nothrow) TMXObjectGroup();
    // Null when allocation fails; only a group that was created is autoreleased.
    if (group) {
        group->autorelease();
    }
    return group;
}

std::string TMXObjectGroup::getDescription() const
{
    return StringUtils::format("<TMXObjectGroup | Name = %s, Objects = %d>", _groupName.c_str(),
                               static_cast<int>(_objects.size()));
}

Value TMXObjectGroup::getProperty(const std::string& propertyName) const
{
    auto it = _properties.find(propertyName);
    return it != _properties.end() ? it->second : Value();
}

ValueMap TMXObjectGroup::getObject(const std::string& objectName) const
{
    for (const Value& object : _objects) {
        const ValueMap& fields = object.asValueMap();
        auto name = fields.find("name");
        // Objects without a name, or whose name is not a string, are skipped, so a numeric name
        // never matches.
        if (name != fields.end() && name->second.getType() == Value::Type::STRING
            && name->second.asString() == objectName) {
            return fields;
        }
    }
    return ValueMap();
}

} // namespace e2d
