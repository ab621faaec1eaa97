#pragma once
// The decoding the JSON form of armature data and its binary tree share.
// Both store the editor's one export, so bones, key frames, movements,
// animations and textures are read by key the same way, through a Source:
// one object (or value) of the export, answering
//   float number(const char* key, float absent) const;
//   int integer(const char* key, int absent) const;
//   bool flag(const char* key, bool absent) const;
//   std::string text(const char* key) const;        // "" when absent
//   template <class Visit> void forEach(const char* key, Visit visit) const;
//                                                   // the elements of an array member
//   float asNumber() const;                          // the value itself
// and the rules in which the two forms differ:
//   static constexpr float kAbsentPivot;            // a texture without "pX" / "pY"
//   void readColor(BaseData& node, const DataReadContext& context) const;
//   DisplayData* decodeDisplay(const DataReadContext& context) const;
//                                                   // (through makeDisplay)
//   float movementScale() const;
//   void readVertices(ContourData& contour) const;
// Each decoder answers a new record holding one reference (null when memory
// runs out). Internal to the decoders. Main thread only.

#include "engine/editor/armature/ArmatureData.h"
#include "engine/editor/armature/DataReaderDetail.h"
#include "engine/editor/armature/DataReaderHelper.h"

#include <new>

namespace editor::detail {

// Position (times the content scale), z order, skews, scales and colour of a
// bone or key frame.
template <class Source>
void decodeNode(BaseData& node, const Source& object, const DataReadContext& context)
{
    node.x = object.number("x", 0.0f) * context.contentScale;
    node.y = object.number("y", 0.0f) * context.contentScale;
    node.zOrder = object.integer("z", 0);
    node.skewX = object.number("kX", 0.0f);
    node.skewY = object.number("kY", 0.0f);
    node.scaleX = object.number("cX", 1.0f);
    node.scaleY = object.number("cY", 1.0f);
    object.readColor(node, context);
}

// A sprite display's own transform; `absentSkew` for a skew it leaves out.
template <class Source>
void readSkin(BaseData& skin, const Source& object, const DataReadContext& context, float absentSkew)
{
    skin.x = object.number("x", 0.0f) * context.contentScale;
    skin.y = object.number("y", 0.0f) * context.contentScale;
    skin.scaleX = object.number("cX", 1.0f);
    skin.scaleY = object.number("cY", 1.0f);
    skin.skewX = object.number("kX", absentSkew);
    skin.skewY = object.number("kY", absentSkew);
}

// A display of the type: a sprite (also for unknown types) or armature
// named `name`, or a particle system whose "plist" member is taken from the
// data file's folder; a sprite's skin is read from `skin` when there is one,
// `absentSkew` for a skew it leaves out.
template <class Source>
DisplayData* makeDisplay(const Source& object, int type, const std::string& name, const Source* skin,
                         float absentSkew, const DataReadContext& context)
{
    DisplayData* display = newDisplayData(type);
    if (!display) {
        return nullptr;
    }
    if (type == kDisplayParticle) {
        display->displayName = context.baseFilePath + object.text("plist");
    } else if (type == kDisplaySprite || type == kDisplayArmature) {
        display->displayName = name;
    }
    if (type == kDisplaySprite && skin) {
        readSkin(static_cast<SpriteDisplayData*>(display)->skinData, *skin, context, absentSkew);
    }
    return display;
}

template <class Source>
BoneData* decodeBone(const Source& object, const DataReadContext& context)
{
    auto* bone = new (std::nothrow) BoneData();
    if (!bone) {
        return nullptr;
    }
    bone->init();
    decodeNode(*bone, object, context);
    bone->name = object.text("name");
    bone->parentName = object.text("parent");
    object.forEach("display_data", [&](const Source& element) {
        if (DisplayData* display = element.decodeDisplay(context)) {
            bone->addDisplayData(display);
            display->release();
        }
    });
    return bone;
}

template <class Source>
FrameData* decodeFrame(const Source& object, const DataReadContext& context)
{
    auto* frame = new (std::nothrow) FrameData();
    if (!frame) {
        return nullptr;
    }
    decodeNode(*frame, object, context);
    frame->tweenEasing = object.integer("twE", 0);
    frame->displayIndex = object.integer("dI", 0);
    frame->blendFunc.src = static_cast<GLenum>(object.integer("bd_src", GL_ONE));
    frame->blendFunc.dst = static_cast<GLenum>(object.integer("bd_dst", GL_ONE_MINUS_SRC_ALPHA));
    frame->tweenEnabled = object.flag("tweenFrame", true);
    frame->eventName = object.text("evt");
    if (context.armatureVersion < kVersionOffsetTransforms) {
        frame->duration = object.integer("dr", 1);
    } else {
        frame->frameIndex = object.integer("fi", 0);
    }
    object.forEach("twEP", [&](const Source& element) { frame->easingParams.push_back(element.asNumber()); });
    return frame;
}

template <class Source>
MovementBoneData* decodeMovementBone(const Source& object, const DataReadContext& context)
{
    auto* bone = new (std::nothrow) MovementBoneData();
    if (!bone) {
        return nullptr;
    }
    bone->init();
    bone->delay = object.number("dl", 0.0f);
    bone->name = object.text("name");
    object.forEach("frame_data", [&](const Source& element) {
        if (FrameData* frame = decodeFrame(element, context)) {
            appendKeyFrame(bone, frame, context.armatureVersion);
        }
    });
    finishKeyFrames(bone, context.armatureVersion < kVersionRotationRange,
                    context.armatureVersion < kVersionOffsetTransforms);
    return bone;
}

template <class Source>
MovementData* decodeMovement(const Source& object, const DataReadContext& context)
{
    auto* movement = new (std::nothrow) MovementData();
    if (!movement) {
        return nullptr;
    }
    movement->name = object.text("name");
    movement->loop = object.flag("lp", true);
    movement->durationTween = object.integer("drTW", 0);
    movement->durationTo = object.integer("to", 0);
    movement->duration = object.integer("dr", 0);
    movement->scale = object.movementScale();
    movement->tweenEasing = object.integer("twE", 0);
    object.forEach("mov_bone_data", [&](const Source& element) {
        if (MovementBoneData* bone = decodeMovementBone(element, context)) {
            movement->addMovementBoneData(bone);
            bone->release();
        }
    });
    return movement;
}

template <class Source>
AnimationData* decodeAnimation(const Source& object, const DataReadContext& context)
{
    auto* animation = new (std::nothrow) AnimationData();
    if (!animation) {
        return nullptr;
    }
    animation->name = object.text("name");
    object.forEach("mov_data", [&](const Source& element) {
        if (MovementData* movement = decodeMovement(element, context)) {
            animation->addMovement(movement);
            movement->release();
        }
    });
    return animation;
}

template <class Source>
TextureData* decodeTexture(const Source& object)
{
    auto* texture = new (std::nothrow) TextureData();
    if (!texture) {
        return nullptr;
    }
    texture->init();
    texture->name = object.text("name");
    texture->width = object.number("width", 0.0f);
    texture->height = object.number("height", 0.0f);
    texture->pivotX = object.number("pX", Source::kAbsentPivot);
    texture->pivotY = object.number("pY", Source::kAbsentPivot);
    object.forEach("contour_data", [&](const Source& element) {
        auto* contour = new (std::nothrow) ContourData();
        if (contour) {
            contour->init();
            element.readVertices(*contour);
            texture->addContourData(contour);
            contour->release();
        }
    });
    return texture;
}

} // namespace editor::detail
