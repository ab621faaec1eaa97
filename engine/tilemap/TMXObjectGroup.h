#pragma once
// TMXObjectGroup: one object group of a TMX map as the map file describes it:
// its name, the pixel offset of all its objects, its properties and its
// objects. Each object is a Value holding a ValueMap ("name", "type", "id",
// "x", "y", "width", "height", "rotation", "gid", "points" or
// "polylinePoints", and the object's own properties); TMXMapInfo fills it
// while reading the file. A plain record: reference counted, owns its
// values. Main thread only.

#include "engine/core/Ref.h"
#include "engine/core/Value.h"
#include "engine/core/Vec2.h"

#include <string>

namespace e2d {

class TMXObjectGroup : public Ref {
public:
    // Autoreleased, empty.
    static TMXObjectGroup* create();

    // "<TMXObjectGroup | Name = %s, Objects = %d>"
    std::string getDescription() const;

    const std::string& getGroupName() const { return _groupName; }
    void setGroupName(const std::string& groupName) { _groupName = groupName; }

    // Pixels; added to every object's position when the file is read.
    const Vec2& getPositionOffset() const { return _positionOffset; }
    void setPositionOffset(const Vec2& offset) { _positionOffset = offset; }

    ValueMap& getProperties() { return _properties; }
    const ValueMap& getProperties() const { return _properties; }
    void setProperties(const ValueMap& properties) { _properties = properties; }
    // A copy of the named property, or a Value of type NONE.
    Value getProperty(const std::string& propertyName) const;

    // In file order.
    ValueVector& getObjects() { return _objects; }
    const ValueVector& getObjects() const { return _objects; }
    void setObjects(const ValueVector& objects) { _objects = objects; }
    // The first object whose "name" is `objectName`, or an empty map.
    ValueMap getObject(const std::string& objectName) const;

    TMXObjectGroup() = default;

private:
    std::string _groupName;
    Vec2 _positionOffset;
    ValueMap _properties;
    ValueVector _objects;
};

} // namespace e2d
