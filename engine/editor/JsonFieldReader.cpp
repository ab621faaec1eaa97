/*
 * Reads typed fields from rapidjson values. It rests on two helpers, member and element, which
 * return a pointer to the value that was asked for, or null when the container has the wrong type,
 * the key is absent or the index is out of range. The public getters map that null either to the
 * caller's default or to one static null value that lives for the whole program. The returned
 * references and strings point into the caller's document or into that static value.
 */
#include "engine/editor/JsonFieldReader.h"

#include <climits>
#include <cmath>
#include <new>

namespace editor {
namespace {

const rapidjson::Value& nullValue()
{
    // A function-local static, so a returned reference stays valid after any document has been
    // destroyed.
    static const rapidjson::Value null;
    return null;
}

// The member under `key`, or null when `root` is not an object or has none.
const rapidjson::Value* member(const rapidjson::Value& root, const char* key)
{
    // A null key is treated as an absent member, and no lookup is done.
    if (!root.IsObject() || !key) {
        return nullptr;
    }
    auto found = root.FindMember(key);
    return found != root.MemberEnd() ? &found->value : nullptr;
}

// Element `index` of `array`, or null.
const rapidjson::Value* element(const rapidjson::Value* array, int index)
{
    // Negative indices are rejected before the cast to the unsigned SizeType, so the bounds test
    // only ever sees a non-negative index.
    if (!array || !array->IsArray() || index < 0 || static_cast<rapidjson::SizeType>(index) >= array->Size()) {
        return nullptr;
    }
    return &(*array)[static_cast<rapidjson::SizeType>(index)];
}

float toFloat(const rapidjson::Value* value, float def)
{
    // Integer and floating-point JSON numbers both go through GetDouble and are then narrowed to
    // float.
    return value && value->IsNumber() ? static_cast<float>(value->GetDouble()) : def;
}

const char* toString(const rapidjson::Value* value, const char* def)
{
    // The returned pointer refers to storage inside the document.
    return value && value->IsString() ? value->GetString() : def;
}

} // namespace

JsonFieldReader* JsonFieldReader::getInstance()
{
    // Built once, on the first call; with nothrow new the instance is null if the allocation
    // fails.
    static JsonFieldReader* const instance = new (std::nothrow) JsonFieldReader();
    return instance;
}

const rapidjson::Value& JsonFieldReader::getSubDictionary(const rapidjson::Value& root, const char* key) const
{
    const rapidjson::Value* value = member(root, key);
    return value ? *value : nullValue();
}

const rapidjson::Value& JsonFieldReader::getSubDictionaryAt(const rapidjson::Value& root, const char* key,
                                                            int index) const
{
    const rapidjson::Value* value = element(member(root, key), index);
    return value ? *value : nullValue();
}

const rapidjson::Value& JsonFieldReader::getArrayElement(const rapidjson::Value& array, int index) const
{
    const rapidjson::Value* value = element(&array, index);
    return value ? *value : nullValue();
}

int JsonFieldReader::getIntValue(const rapidjson::Value& root, const char* key, int def) const
{
    const rapidjson::Value* value = member(root, key);
    if (!value || !value->IsNumber()) {
        return def;
    }
    // Numbers that already fit an int are returned exactly, without going through double.
    if (value->IsInt()) {
        return value->GetInt();
    }
    // Other numbers are truncated toward zero: 3.9 gives 3 and -3.9 gives -3.
    const double number = std::trunc(value->GetDouble());
    if (std::isnan(number)) {
        return def;
    }
    // Out-of-range values clamp, so 1e12 gives INT_MAX and -1e12 gives INT_MIN.
    return number >= INT_MAX ? INT_MAX : number <= INT_MIN ? INT_MIN : static_cast<int>(number);
}

float JsonFieldReader::getFloatValue(const rapidjson::Value& root, const char* key, float def) const
{
    return toFloat(member(root, key), def);
}

bool JsonFieldReader::getBooleanValue(const rapidjson::Value& root, const char* key, bool def) const
{
    const rapidjson::Value* value = member(root, key);
    // Only an absent or null member gives the default; a member of 1 or "true" gives false.
    if (!value || value->IsNull()) {
        return def;
    }
    return value->IsTrue();
}

const char* JsonFieldReader::getStringValue(const rapidjson::Value& root, const char* key, const char* def) const
{
    return toString(member(root, key), def);
}

int JsonFieldReader::getArrayCount(const rapidjson::Value& root, const char* key, int def) const
{
    const rapidjson::Value* value = member(root, key);
    // The element count is cast to int; a member that is not an array gives the default.
    return value && value->IsArray() ? static_cast<int>(value->Size()) : def;
}

float JsonFieldReader::getFloatValueFromArray(const rapidjson::Value& root, const char* key, int index,
                                              float def) const
{
    return toFloat(element(member(root, key), index), def);
}

const char* JsonFieldReader::getStringValueFromArray(const rapidjson::Value& root, const char* key, int index,
                                                     const char* def) const
{
    return toString(element(member(root, key), index), def);
}

bool JsonFieldReader::checkObjectExist(const rapidjson::Value& root, const char* key) const
{
    // A member whose value is JSON null still counts as present here.
    return member(root, key) != nullptr;
}

bool JsonFieldReader::checkObjectExistAt(const rapidjson::Value& value, int index) const
{
    // This gives the same answer as a null check on getArrayElement, without returning the
    // element.
    return element(&value, index) != nullptr;
}

} // namespace editor
