/*
 * Implements the text object that travels as a Ref: create and clone hand out autoreleased copies,
 * createWithFormat fills an empty object through StringUtils::formatV, and a visitor is sent to
 * the DataVisitor overload for strings.
 */
#include "engine/core/String.h"

#include "engine/core/DataVisitor.h"
#include "engine/core/StringUtils.h"

#include <cstdarg>
#include <new>
#include <utility>

namespace e2d {

void DataVisitor::visit(const __String* string)
{
    visitObject(string);
}

__String::__String(std::string text) : _string(std::move(text)) {}

__String::~__String()
{
    _string.clear();
}

__String* __String::create(const std::string& text)
{
    // nothrow new gives null instead of throwing, so the result is tested before autorelease.
    auto* object = new (std::nothrow) __String(text);
    if (object) {
        object->autorelease();
    }
    return object;
}

__String* __String::createWithFormat(const char* format, ...)
{
    __String* object = create(std::string());
    if (object) {
        va_list args;
        va_start(args, format);
        // The result is ignored: when formatting fails, the object is still returned, empty or
        // unchanged.
        object->initWithFormatAndValist(format, args);
        va_end(args);
    }
    return object;
}

bool __String::initWithFormatAndValist(const char* format, va_list args)
{
    return StringUtils::formatV(_string, format, args);
}

bool __String::isEqual(const Ref* other) const
{
    const auto* string = dynamic_cast<const __String*>(other);
    return string && string->_string == _string;
}

void __String::acceptVisitor(DataVisitor& visitor) const
{
    visitor.visit(this);
}

__String* __String::clone() const
{
    return create(_string);
}

} // namespace e2d
