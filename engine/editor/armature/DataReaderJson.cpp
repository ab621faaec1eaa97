// The editor's JSON form of armature data (".json", ".ExportJson"): angles in
// radians, y up, positions multiplied by the file's content scale, key
// frames timed by start index (durations before kVersionOffsetTransforms).
// Every field goes through the JSON field reader, so a missing, null or
// mistyped member reads as its default and a member that should be an array
// and is not reads as an empty one.

#include "engine/core/Value.h"
#include "engine/editor/JsonDocument.h"
#include "engine/editor/JsonFieldReader.h"
#include "engine/editor/armature/ArmatureDataManager.h"
#include "engine/editor/armature/DataReaderDetail.h"
#include "engine/editor/armature/DataReaderHelper.h"
#include "engine/editor/armature/ExportDecoder.h"
#include "engine/platform/FileUtils.h"

#include <new>

namespace editor {
namespace {

const char kByteOrderMark[] = "\xEF\xBB\xBF";

JsonFieldReader& fields()
{
    return *JsonFieldReader::getInstance();
}

// One value of a JSON export, as the shared decoders read it.
class JsonSource {
public:
    // A texture without a pivot member: 0.
    static constexpr float kAbsentPivot = 0.0f;

    explicit JsonSource(const rapidjson::Value& value) : _value(&value) {}

    float number(const char* key, float absent) const { return fields().getFloatValue(*_value, key, absent); }
    int integer(const char* key, int absent) const { return fields().getIntValue(*_value, key, absent); }
    // True only for JSON true.
    bool flag(const char* key, bool absent) const { return fields().getBooleanValue(*_value, key, absent); }
    std::string text(const char* key) const
    {
        const char* value = fields().getStringValue(*_value, key);
        return value ? value : "";
    }
    bool has(const char* key) const { return fields().checkObjectExist(*_value, key); }
    template <class Visit>
    void forEach(const char* key, Visit visit) const
    {
        const int count = fields().getArrayCount(*_value, key, 0);
        for (int i = 0; i < count; ++i) {
            visit(JsonSource(fields().getSubDictionaryAt(*_value, key, i)));
        }
    }
    // 0 for anything but a number.
    float asNumber() const { return _value->IsNumber() ? static_cast<float>(_value->GetDouble()) : 0.0f; }
    const rapidjson::Value& value() const { return *_value; }

    // From 1.1 on the "color" member; before it, element 0 of a node given
    // as an array.
    void readColor(BaseData& node, const DataReadContext& context) const
    {
        const rapidjson::Value* color = nullptr;
        if (context.armatureVersion >= kVersionColorMember) {
            if (has("color")) {
                color = &fields().getSubDictionary(*_value, "color");
            }
        } else if (fields().checkObjectExistAt(*_value, 0)) {
            color = &fields().getArrayElement(*_value, 0);
        }
        if (color) {
            const JsonSource source(*color);
            node.a = source.integer("a", 255);
            node.r = source.integer("r", 255);
            node.g = source.integer("g", 255);
            node.b = source.integer("b", 255);
            node.useColorInfo = true;
        }
    }

    DisplayData* decodeDisplay(const DataReadContext& context) const
    {
        const JsonSource skin(fields().getSubDictionaryAt(*_value, "skin_data", 0));
        // Files rely on a skin without skews reading as 1.0.
        return detail::makeDisplay(*this, integer("displayType", kDisplaySprite), text("name"),
                                   skin.value().IsNull() ? nullptr : &skin, 1.0f, context);
    }

    // "sc" counts only beside "dr".
    float movementScale() const { return has("dr") ? number("sc", 1.0f) : 1.0f; }

    // Stored last vertex first.
    void readVertices(ContourData& contour) const
    {
        for (int i = fields().getArrayCount(*_value, "vertex", 0) - 1; i >= 0; --i) {
            const JsonSource vertex(fields().getSubDictionaryAt(*_value, "vertex", i));
            contour.addVertex(e2d::Vec2(vertex.number("x", 0.0f), vertex.number("y", 0.0f)));
        }
    }

private:
    const rapidjson::Value* _value;
};

ArmatureData* decodeArmature(const JsonSource& object, DataReadContext& context)
{
    auto* armature = new (std::nothrow) ArmatureData();
    if (!armature) {
        return nullptr;
    }
    armature->init();
    armature->name = object.text("name");
    armature->dataVersion = object.number("version", 0.1f);
    context.armatureVersion = armature->dataVersion;
    object.forEach("bone_data", [&](const JsonSource& element) {
        if (BoneData* bone = detail::decodeBone(element, context)) {
            armature->addBoneData(bone);
            bone->release();
        }
    });
    return armature;
}

// The sprite sheets the file names, unless a property list is a particle
// definition; a null entry ends the list.
void loadSpriteSheets(const JsonSource& root, const DataReadContext& context)
{
    const int count = fields().getArrayCount(root.value(), "config_file_path", 0);
    for (int i = 0; i < count; ++i) {
        const char* entry = fields().getStringValueFromArray(root.value(), "config_file_path", i);
        if (!entry) {
            break;
        }
        const std::string name = detail::sheetBaseName(entry);
        const std::string plist = context.baseFilePath + name + ".plist";
        const e2d::ValueMap sheet = e2d::FileUtils::getInstance()->getValueMapFromFile(plist);
        if (sheet.find("particleLifespan") == sheet.end()) {
            ArmatureDataManager::getInstance()->addSpriteFrameFromFile(plist, context.baseFilePath + name + ".png",
                                                                       context.filename);
        }
    }
}

} // namespace

void DataReaderHelper::decodeJsonData(const std::string& content, DataReadContext& context)
{
    const char* text = content.data();
    size_t length = content.size();
    if (content.compare(0, sizeof kByteOrderMark - 1, kByteOrderMark) == 0) {
        text += sizeof kByteOrderMark - 1;
        length -= sizeof kByteOrderMark - 1;
    }
    rapidjson::Document document;
    if (!parseJsonDocument(text, length, document, context.filename)) {
        context.contentScale = 1.0f;
        return;
    }
    const JsonSource root(document);
    context.contentScale = root.number("content_scale", 1.0f);

    root.forEach("armature_data", [&](const JsonSource& element) {
        detail::registerArmature(decodeArmature(element, context), context);
    });
    root.forEach("animation_data", [&](const JsonSource& element) {
        detail::registerAnimation(detail::decodeAnimation(element, context), context);
    });
    root.forEach("texture_data",
                 [&](const JsonSource& element) { detail::registerTexture(detail::decodeTexture(element), context); });

    if (ArmatureDataManager::getInstance()->isAutoLoadSpriteFile()) {
        loadSpriteSheets(root, context);
    }
}

} // namespace editor
