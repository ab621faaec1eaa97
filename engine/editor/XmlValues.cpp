/*
 * Reads the attribute texts of the XML scene documents as values; each reader treats a null text
 * as absent and gives false, 0 or the caller's current value in its place.
 */
#include "engine/editor/XmlValues.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace editor::xml {

bool isTrue(const char* text)
{
    return text && std::strcmp(text, "True") == 0;
}

int toInt(const char* text)
{
    if (!text) {
        return 0;
    }
    // strtol itself saturates at the long range.
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

float toFloat(const char* text)
{
    // strtod also accepts exponents, so "1e3" reads as 1000, and a text with no leading number
    // reads as 0.
    return text ? static_cast<float>(std::strtod(text, nullptr)) : 0.0f;
}

bool named(const char* name, const char* expected)
{
    return name && std::strcmp(name, expected) == 0;
}

float floatAttribute(const tinyxml2::XMLElement* element, const char* name, float current)
{
    const char* text = element ? element->Attribute(name) : nullptr;
    return text ? toFloat(text) : current;
}

int intAttribute(const tinyxml2::XMLElement* element, const char* name, int current)
{
    const char* text = element ? element->Attribute(name) : nullptr;
    return text ? toInt(text) : current;
}

} // namespace editor::xml
