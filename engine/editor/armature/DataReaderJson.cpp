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
#include "engine/platform/FileUtils.h"

#include <new>

namespace editor {
namespace {

using rapidjson::Value;

const char kByteOrderMark[] = "\xEF\xBB\xBF";

JsonFieldReader& fields()
{
    return *JsonFieldReader::getInstance();
}

std::string stringOf(const Value& object, const char* key)
{
    const char* text = fields().getStringValue(object, key);
    return text ? text : "";
}

// Calls `read` with each element of the array under `key`.
template <class Read>
void forEachElement(const Value& object, const char* key, Read read)
{
    const int count = fields().getArrayCount(object, key, 0);
    for (int i = 0; i < count; ++i) {
        read(fields().getSubDictionaryAt(object, key, i));
    }
}

// Position, z order, skews, scales and colour of a bone or key frame.
void decodeNode(BaseData& node, const Value& json, const DataReadContext& context)
{
    node.x = fields().getFloatValue(json, "x", 0.0f) * context.contentScale;
    node.y = fields().getFloatValue(json, "y", 0.0f) * context.contentScale;
    node.zOrder = fields().getIntValue(json, "z", 0);
    node.skewX = fields().getFloatValue(json, "kX", 0.0f);
    node.skewY = fields().getFloatValue(json, "kY", 0.0f);
    node.scaleX = fields().getFloatValue(json, "cX", 1.0f);
    node.scaleY = fields().getFloatValue(json, "cY", 1.0f);

    const Value* color = nullptr;
    if (context.armatureVersion >= kVersionColorMember) {
        if (fields().checkObjectExist(json, "color")) {
            color = &fields().getSubDictionary(json, "color");
        }
    } else if (fields().checkObjectExistAt(json, 0)) {
        color = &fields().getArrayElement(json, 0);
    }
    if (color) {
        node.a = fields().getIntValue(*color, "a", 255);
        node.r = fields().getIntValue(*color, "r", 255);
        node.g = fields().getIntValue(*color, "g", 255);
        node.b = fields().getIntValue(*color, "b", 255);
        node.useColorInfo = true;
    }
}

DisplayData* decodeDisplay(const Value& json, const DataReadContext& context)
{
    const int type = fields().getIntValue(json, "displayType", kDisplaySprite);
    DisplayData* display = nullptr;
    switch (type) {
    case kDisplaySprite: {
        auto* sprite = new (std::nothrow) SpriteDisplayData();
        if (!sprite) {
            return nullptr;
        }
        sprite->displayName = stringOf(json, "name");
        const Value& skin = fields().getSubDictionaryAt(json, "skin_data", 0);
        if (!skin.IsNull()) {
            BaseData& data = sprite->skinData;
            data.x = fields().getFloatValue(skin, "x", 0.0f) * context.contentScale;
            data.y = fields().getFloatValue(skin, "y", 0.0f) * context.contentScale;
            data.scaleX = fields().getFloatValue(skin, "cX", 1.0f);
            data.scaleY = fields().getFloatValue(skin, "cY", 1.0f);
            // Files rely on a skin without skews reading as 1.0.
            data.skewX = fields().getFloatValue(skin, "kX", 1.0f);
            data.skewY = fields().getFloatValue(skin, "kY", 1.0f);
        }
        display = sprite;
        break;
    }
    case kDisplayArmature:
        display = new (std::nothrow) ArmatureDisplayData();
        if (display) {
            display->displayName = stringOf(json, "name");
        }
        break;
    case kDisplayParticle:
        display = new (std::nothrow) ParticleDisplayData();
        if (display) {
            display->displayName = context.baseFilePath + stringOf(json, "plist");
        }
        break;
    default:
        display = new (std::nothrow) SpriteDisplayData();
        break;
    }
    if (display) {
        display->displayType = type;
    }
    return display;
}

BoneData* decodeBone(const Value& json, const DataReadContext& context)
{
    auto* bone = new (std::nothrow) BoneData();
    if (!bone) {
        return nullptr;
    }
    bone->init();
    decodeNode(*bone, json, context);
    bone->name = stringOf(json, "name");
    bone->parentName = stringOf(json, "parent");
    forEachElement(json, "display_data", [&](const Value& element) {
        if (DisplayData* display = decodeDisplay(element, context)) {
            bone->addDisplayData(display);
            display->release();
        }
    });
    return bone;
}

ArmatureData* decodeArmature(const Value& json, DataReadContext& context)
{
    auto* armature = new (std::nothrow) ArmatureData();
    if (!armature) {
        return nullptr;
    }
    armature->init();
    armature->name = stringOf(json, "name");
    armature->dataVersion = fields().getFloatValue(json, "version", 0.1f);
    context.armatureVersion = armature->dataVersion;
    forEachElement(json, "bone_data", [&](const Value& element) {
        if (BoneData* bone = decodeBone(element, context)) {
            armature->addBoneData(bone);
            bone->release();
        }
    });
    return armature;
}

FrameData* decodeFrame(const Value& json, const DataReadContext& context)
{
    auto* frame = new (std::nothrow) FrameData();
    if (!frame) {
        return nullptr;
    }
    decodeNode(*frame, json, context);
    frame->tweenEasing = fields().getIntValue(json, "twE", 0);
    frame->displayIndex = fields().getIntValue(json, "dI", 0);
    frame->blendFunc.src = static_cast<GLenum>(fields().getIntValue(json, "bd_src", GL_ONE));
    frame->blendFunc.dst = static_cast<GLenum>(fields().getIntValue(json, "bd_dst", GL_ONE_MINUS_SRC_ALPHA));
    frame->tweenEnabled = fields().getBooleanValue(json, "tweenFrame", true);
    frame->eventName = stringOf(json, "evt");
    if (context.armatureVersion < kVersionOffsetTransforms) {
        frame->duration = fields().getIntValue(json, "dr", 1);
    } else {
        frame->frameIndex = fields().getIntValue(json, "fi", 0);
    }
    const int count = fields().getArrayCount(json, "twEP", 0);
    for (int i = 0; i < count; ++i) {
        frame->easingParams.push_back(fields().getFloatValueFromArray(json, "twEP", i, 0.0f));
    }
    return frame;
}

MovementBoneData* decodeMovementBone(const Value& json, const DataReadContext& context)
{
    auto* bone = new (std::nothrow) MovementBoneData();
    if (!bone) {
        return nullptr;
    }
    bone->init();
    bone->delay = fields().getFloatValue(json, "dl", 0.0f);
    bone->name = stringOf(json, "name");
    forEachElement(json, "frame_data", [&](const Value& element) {
        if (FrameData* frame = decodeFrame(element, context)) {
            detail::appendKeyFrame(bone, frame, context.armatureVersion);
        }
    });
    detail::finishKeyFrames(bone, context.armatureVersion < kVersionRotationRange,
                            context.armatureVersion < kVersionOffsetTransforms);
    return bone;
}

MovementData* decodeMovement(const Value& json, const DataReadContext& context)
{
    auto* movement = new (std::nothrow) MovementData();
    if (!movement) {
        return nullptr;
    }
    movement->loop = fields().getBooleanValue(json, "lp", true);
    movement->durationTween = fields().getIntValue(json, "drTW", 0);
    movement->durationTo = fields().getIntValue(json, "to", 0);
    movement->duration = fields().getIntValue(json, "dr", 0);
    movement->scale = fields().checkObjectExist(json, "dr") ? fields().getFloatValue(json, "sc", 1.0f) : 1.0f;
    movement->tweenEasing = fields().getIntValue(json, "twE", 0);
    movement->name = stringOf(json, "name");
    forEachElement(json, "mov_bone_data", [&](const Value& element) {
        if (MovementBoneData* bone = decodeMovementBone(element, context)) {
            movement->addMovementBoneData(bone);
            bone->release();
        }
    });
    return movement;
}

AnimationData* decodeAnimation(const Value& json, const DataReadContext& context)
{
    auto* animation = new (std::nothrow) AnimationData();
    if (!animation) {
        return nullptr;
    }
    animation->name = stringOf(json, "name");
    forEachElement(json, "mov_data", [&](const Value& element) {
        if (MovementData* movement = decodeMovement(element, context)) {
            animation->addMovement(movement);
            movement->release();
        }
    });
    return animation;
}

ContourData* decodeContour(const Value& json)
{
    auto* contour = new (std::nothrow) ContourData();
    if (!contour) {
        return nullptr;
    }
    contour->init();
    // Stored last vertex first.
    for (int i = fields().getArrayCount(json, "vertex", 0) - 1; i >= 0; --i) {
        const Value& vertex = fields().getSubDictionaryAt(json, "vertex", i);
        contour->addVertex(e2d::Vec2(fields().getFloatValue(vertex, "x", 0.0f), fields().getFloatValue(vertex, "y", 0.0f)));
    }
    return contour;
}

TextureData* decodeTexture(const Value& json)
{
    auto* texture = new (std::nothrow) TextureData();
    if (!texture) {
        return nullptr;
    }
    texture->init();
    texture->name = stringOf(json, "name");
    texture->width = fields().getFloatValue(json, "width", 0.0f);
    texture->height = fields().getFloatValue(json, "height", 0.0f);
    texture->pivotX = fields().getFloatValue(json, "pX", 0.0f);
    texture->pivotY = fields().getFloatValue(json, "pY", 0.0f);
    forEachElement(json, "contour_data", [&](const Value& element) {
        if (ContourData* contour = decodeContour(element)) {
            texture->addContourData(contour);
            contour->release();
        }
    });
    return texture;
}

// The sprite sheets the file names, unless a property list is a particle
// definition.
void loadSpriteSheets(const Value& root, const DataReadContext& context)
{
    const int count = fields().getArrayCount(root, "config_file_path", 0);
    for (int i = 0; i < count; ++i) {
        const char* entry = fields().getStringValueFromArray(root, "config_file_path", i);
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
    context.contentScale = fields().getFloatValue(document, "content_scale", 1.0f);

    forEachElement(document, "armature_data",
                   [&](const Value& element) { detail::registerArmature(decodeArmature(element, context), context); });
    forEachElement(document, "animation_data", [&](const Value& element) {
        detail::registerAnimation(decodeAnimation(element, context), context);
    });
    forEachElement(document, "texture_data",
                   [&](const Value& element) { detail::registerTexture(decodeTexture(element), context); });

    if (ArmatureDataManager::getInstance()->isAutoLoadSpriteFile()) {
        loadSpriteSheets(document, context);
    }
}

} // namespace editor
