#pragma once
// JsonFieldReader: typed fields out of the editor's JSON exports, parsed
// with rapidjson. Every getter takes a value (usually an object), a key and a
// default, and answers the default when the value is not an object, the key
// is absent, or the member is null or of another kind than asked for. Keys
// are looked up in document order (the first of duplicated keys wins).
// Index getters check the index and answer the null value or the default.
//
// A stateless singleton; any thread, as long as the document does not change.

#include <rapidjson/document.h>

#include <cstddef>

namespace editor {

class JsonFieldReader {
public:
    static JsonFieldReader* getInstance();

    // The member, or the shared null value when it is absent.
    const rapidjson::Value& getSubDictionary(const rapidjson::Value& root, const char* key) const;
    // Element `index` of the array under `key`, or the shared null value.
    const rapidjson::Value& getSubDictionaryAt(const rapidjson::Value& root, const char* key, int index) const;
    // Element `index` of the array, or the shared null value.
    const rapidjson::Value& getArrayElement(const rapidjson::Value& array, int index) const;

    // Any number, truncated toward zero and clamped to the int range.
    int getIntValue(const rapidjson::Value& root, const char* key, int def = 0) const;
    // Any number, as float.
    float getFloatValue(const rapidjson::Value& root, const char* key, float def = 0.0f) const;
    // True for JSON true, false for any other non-null member.
    bool getBooleanValue(const rapidjson::Value& root, const char* key, bool def = false) const;
    // The member's text (valid while the document lives).
    const char* getStringValue(const rapidjson::Value& root, const char* key, const char* def = nullptr) const;
    // The element count of the array under `key`.
    int getArrayCount(const rapidjson::Value& root, const char* key, int def = 0) const;
    // Element `index` of the array under `key`.
    float getFloatValueFromArray(const rapidjson::Value& root, const char* key, int index, float def = 0.0f) const;
    const char* getStringValueFromArray(const rapidjson::Value& root, const char* key, int index,
                                        const char* def = nullptr) const;

    bool isNotNull(const rapidjson::Value& value) const { return !value.IsNull(); }
    // The value is an object with the key (whatever the member holds).
    bool checkObjectExist(const rapidjson::Value& root, const char* key) const;
    // The value is an array and 0 <= index < its size.
    bool checkObjectExistAt(const rapidjson::Value& value, int index) const;

private:
    JsonFieldReader() = default;
};

} // namespace editor
