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
    return text ? static_cast<float>(std::strtod(text, nullptr)) : 0.0f;
}

} // namespace editor::xml
