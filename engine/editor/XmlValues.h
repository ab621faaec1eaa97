#pragma once
// Attribute texts of the editor's XML scene documents read as values, the
// way the scene-file conversions read them. A null text reads as empty.

#include <tinyxml2.h>

namespace editor::xml {

// True exactly for "True".
bool isTrue(const char* text);
// Leading decimal integer (after white space and a sign), clamped to the
// int range; 0 when there is none.
int toInt(const char* text);
// Leading decimal number; 0 when there is none.
float toFloat(const char* text);
// Whether an attribute or element name is `expected`.
bool named(const char* name, const char* expected);

// An attribute of `element` read as a number, or `current` when the
// element has no such attribute.
float floatAttribute(const tinyxml2::XMLElement* element, const char* name, float current);
int intAttribute(const tinyxml2::XMLElement* element, const char* name, int current);

// Calls visit(name, value) for each attribute of `element` (null: none), in
// document order.
template <class Visit>
void forEachAttribute(const tinyxml2::XMLElement* element, Visit visit)
{
    for (const tinyxml2::XMLAttribute* attribute = element ? element->FirstAttribute() : nullptr; attribute;
         attribute = attribute->Next()) {
        visit(attribute->Name(), attribute->Value());
    }
}

// Calls visit(child) for each child element of `element` (null: none), in
// document order.
template <class Visit>
void forEachChildElement(const tinyxml2::XMLElement* element, Visit visit)
{
    for (const tinyxml2::XMLElement* child = element ? element->FirstChildElement() : nullptr; child;
         child = child->NextSiblingElement()) {
        visit(child);
    }
}

} // namespace editor::xml
