// The editor's JSON exports: parsed, then every value walked through the
// field reader's getters, as the widget readers read them.
#include "engine/editor/JsonDocument.h"
#include "engine/editor/JsonFieldReader.h"

#include <rapidjson/document.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Every key is read with every getter, so each getter also meets fields of the wrong type, missing
// keys and nested objects or arrays.
const char* const kKeys[] = {"name", "classname", "options", "children", "widgetTree", "textures", "x", "y",
                             "width", "height", "visible", "tag", "colorR", "fileNameData", "path"};

// Sums what the getters return for one value, so that the results are used.
size_t readFields(const rapidjson::Value& value)
{
    const editor::JsonFieldReader* reader = editor::JsonFieldReader::getInstance();
    size_t sum = 0;
    for (const char* key : kKeys) {
        sum += static_cast<size_t>(reader->getIntValue(value, key));
        sum += static_cast<size_t>(reader->getFloatValue(value, key) != 0.0f);
        sum += reader->getBooleanValue(value, key);
        if (const char* text = reader->getStringValue(value, key)) {
            sum += std::string(text).size();
        }
        const int count = reader->getArrayCount(value, key);
        // Indexes run from -1 up to the array count, stopping before 4. For example, a count of 2
        // gives -1, 0, 1, 2, where both ends lie outside the array. A count of 10 gives -1 to 3.
        for (int i = -1; i <= count && i < 4; ++i) {
            sum += static_cast<size_t>(reader->getFloatValueFromArray(value, key, i) != 0.0f);
            if (const char* text = reader->getStringValueFromArray(value, key, i)) {
                sum += std::string(text).size();
            }
            sum += reader->isNotNull(reader->getSubDictionaryAt(value, key, i));
        }
        sum += reader->checkObjectExist(value, key);
        sum += reader->isNotNull(reader->getSubDictionary(value, key));
    }
    return sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    rapidjson::Document document;
    // Input that does not parse ends here; "export.json" is only the name passed with the text.
    if (!editor::parseJsonDocument(reinterpret_cast<const char*>(data), size, document, "export.json")) {
        return 0;
    }
    // Every value, without recursion (the parser allows deep nesting).
    std::vector<const rapidjson::Value*> pending{&document};
    // Volatile, so the sums cannot be dropped as unused.
    volatile size_t sum = 0;
    // Depth-first: each value is popped once, read, and its members or elements pushed.
    while (!pending.empty()) {
        const rapidjson::Value* value = pending.back();
        pending.pop_back();
        sum = sum + readFields(*value);
        if (value->IsObject()) {
            for (auto it = value->MemberBegin(); it != value->MemberEnd(); ++it) {
                pending.push_back(&it->value);
            }
        } else if (value->IsArray()) {
            for (rapidjson::SizeType i = 0; i < value->Size(); ++i) {
                pending.push_back(&(*value)[i]);
                // Array elements are also fetched by index through the reader, as well as pushed
                // for their own reading.
                sum = sum + editor::JsonFieldReader::getInstance()->isNotNull(
                                editor::JsonFieldReader::getInstance()->getArrayElement(*value, static_cast<int>(i)));
            }
        }
    }
    return 0;
}
