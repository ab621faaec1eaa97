// The editor's XML form of armature data (".xml"): angles in degrees, y
// pointing down (negated on reading), key frames timed by durations and
// stored in the armature's space (re-expressed in the parent bone's frame),
// texture pivots in pixels.

#include "engine/core/Log.h"
#include "engine/core/MathUtil.h"
#include "engine/core/Utils.h"
#include "engine/editor/armature/ArmatureDataManager.h"
#include "engine/editor/armature/DataReaderDetail.h"
#include "engine/editor/armature/DataReaderHelper.h"
#include "engine/editor/armature/TransformMath.h"

#include <tinyxml2.h>

#include <cstring>
#include <new>
#include <vector>

namespace editor {
namespace {

using tinyxml2::XMLElement;

// From this root version on, positions and pivots carry the engine's names.
constexpr float kVersionEngineCoordinates = 2.0f;
// A colour multiplier is a percentage of 255.
constexpr double kColorPercent = 2.55;

// Typed attribute reads that leave the field alone when the attribute is
// missing or does not read as the type.
void readInt(const XMLElement* element, const char* name, int& field)
{
    element->QueryIntAttribute(name, &field);
}

void readFloat(const XMLElement* element, const char* name, float& field)
{
    element->QueryFloatAttribute(name, &field);
}

void readString(const XMLElement* element, const char* name, std::string& field)
{
    if (const char* text = element->Attribute(name)) {
        field = text;
    }
}

// "twE": "NaN" is linear, 2 is stored as 3.
void readTweenEasing(const XMLElement* element, int& field)
{
    // A missing attribute leaves the field as it was, and so does any text that is neither "NaN"
    // nor an integer. For example, twE="2" gives 3, twE="1" gives 1 and twE="abc" changes nothing.
    const char* text = element->Attribute("twE");
    if (!text) {
        return;
    }
    if (std::strcmp(text, "NaN") == 0) {
        field = 0;
        return;
    }
    int easing = 0;
    if (element->QueryIntAttribute("twE", &easing) == tinyxml2::XML_SUCCESS) {
        field = easing == 2 ? 3 : easing;
    }
}

const char* positionKeyX(const DataReadContext& context)
{
    // rootVersion is whatever the root's "version" set, or the context's earlier value (0 by
    // default) when the root has none, so an unversioned file reads plain "x" and "y".
    return context.rootVersion >= kVersionEngineCoordinates ? "e2d_x" : "x";
}

const char* positionKeyY(const DataReadContext& context)
{
    return context.rootVersion >= kVersionEngineCoordinates ? "e2d_y" : "y";
}

// Position and skews of a key frame (or a parent's key frame), converted.
void readFrameTransform(const XMLElement* element, const DataReadContext& context, BaseData& node)
{
    // The one scratch value serves all four queries; each field is assigned only on a successful
    // read, so an attribute the element lacks keeps the node's current value.
    float value = 0;
    if (element->QueryFloatAttribute(positionKeyX(context), &value) == tinyxml2::XML_SUCCESS) {
        node.x = value;
    }
    if (element->QueryFloatAttribute(positionKeyY(context), &value) == tinyxml2::XML_SUCCESS) {
        // The y axis is flipped on reading, so y="10" becomes -10.
        node.y = -value;
    }
    if (element->QueryFloatAttribute("kX", &value) == tinyxml2::XML_SUCCESS) {
        node.skewX = value * e2d::kDegreesToRadians;
    }
    if (element->QueryFloatAttribute("kY", &value) == tinyxml2::XML_SUCCESS) {
        // kY is negated along with y to match the flipped axis, so kY="90" gives -π/2 while
        // kX="90" gives +π/2.
        node.skewY = value * -e2d::kDegreesToRadians;
    }
}

e2d::BlendFunc blendFuncOf(int code)
{
    // Only codes 3, 5 and 8 give their own factor pairs; every other code, 0 included, gives
    // premultiplied-alpha blending.
    switch (code) {
    case 3: return {GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA};
    case 5: return {GL_ONE, GL_ONE_MINUS_SRC_COLOR};
    case 8: return {GL_SRC_ALPHA, GL_ONE};
    default: return e2d::BlendFunc::ALPHA_PREMULTIPLIED;
    }
}

// One channel of a "colorTransform": the multiplier as a percentage of 255
// plus the offset.
int colorChannel(const XMLElement* transform, const char* offsetName, const char* multiplierName)
{
    // The offset defaults to 100 and the multiplier to 0, so a channel with neither attribute
    // reads 100. With aM="100" and a="0" the channel is 255; with aM="50" and a="10" it is 127.5 +
    // 10, truncated to 137.
    int offset = 100;
    int multiplier = 0;
    transform->QueryIntAttribute(offsetName, &offset);
    transform->QueryIntAttribute(multiplierName, &multiplier);
    return e2d::utils::truncateToInt(multiplier * kColorPercent + offset);
}

DisplayData* decodeDisplay(const XMLElement* element)
{
    int isArmature = 0;
    // Only an integer "isArmature" other than 0 makes an armature display; a missing, zero or
    // non-integer value makes a sprite. The XML form reads no other display type, and it reads
    // only the name.
    const bool armature = element->QueryIntAttribute("isArmature", &isArmature) == tinyxml2::XML_SUCCESS &&
                          isArmature != 0;
    DisplayData* display = armature ? static_cast<DisplayData*>(new (std::nothrow) ArmatureDisplayData())
                                    : new (std::nothrow) SpriteDisplayData();
    if (display) {
        readString(element, "name", display->displayName);
    }
    return display;
}

BoneData* decodeBone(const XMLElement* element)
{
    auto* bone = new (std::nothrow) BoneData();
    if (!bone) {
        return nullptr;
    }
    bone->init();
    readString(element, "name", bone->name);
    readString(element, "parent", bone->parentName);
    readInt(element, "z", bone->zOrder);
    // Each "d" child becomes a display in document order. A failed allocation skips that one
    // display and keeps the rest, and the release balances the reference taken by new.
    for (const XMLElement* d = element->FirstChildElement("d"); d; d = d->NextSiblingElement("d")) {
        if (DisplayData* display = decodeDisplay(d)) {
            bone->addDisplayData(display);
            display->release();
        }
    }
    return bone;
}

ArmatureData* decodeArmature(const XMLElement* element)
{
    auto* armature = new (std::nothrow) ArmatureData();
    if (!armature) {
        return nullptr;
    }
    armature->init();
    readString(element, "name", armature->name);
    // Bones are added in document order; a bone's "parent" is kept only as a name here and is
    // resolved later by parentBoneElement.
    for (const XMLElement* b = element->FirstChildElement("b"); b; b = b->NextSiblingElement("b")) {
        if (BoneData* bone = decodeBone(b)) {
            armature->addBoneData(bone);
            bone->release();
        }
    }
    return armature;
}

FrameData* decodeFrame(const XMLElement* element, const XMLElement* parentFrame, const DataReadContext& context)
{
    auto* frame = new (std::nothrow) FrameData();
    if (!frame) {
        return nullptr;
    }
    readString(element, "mov", frame->movementName);
    readString(element, "evt", frame->eventName);
    readString(element, "sd", frame->soundName);
    readString(element, "sdE", frame->soundEffectName);
    // A missing or non-boolean "tweenFrame" leaves tweenEnabled at its default.
    element->QueryBoolAttribute("tweenFrame", &frame->tweenEnabled);
    readFrameTransform(element, context, *frame);
    readFloat(element, "cX", frame->scaleX);
    readFloat(element, "cY", frame->scaleY);
    // decodeMovementBone advances its running time by this duration, so a frame without "dr" adds
    // its default.
    readInt(element, "dr", frame->duration);
    readInt(element, "dI", frame->displayIndex);
    readInt(element, "z", frame->zOrder);
    readFloat(element, "twR", frame->tweenRotate);
    int blend = 0;
    // The blend function changes only when "bd" reads as an integer; otherwise the frame keeps its
    // default.
    if (element->QueryIntAttribute("bd", &blend) == tinyxml2::XML_SUCCESS) {
        frame->blendFunc = blendFuncOf(blend);
    }
    readTweenEasing(element, frame->tweenEasing);

    // Only the first "colorTransform" child counts. Its presence alone sets useColorInfo, even
    // with no attributes, and then every channel reads 100.
    if (const XMLElement* transform = element->FirstChildElement("colorTransform")) {
        frame->a = colorChannel(transform, "a", "aM");
        frame->r = colorChannel(transform, "r", "rM");
        frame->g = colorChannel(transform, "g", "gM");
        frame->b = colorChannel(transform, "b", "bM");
        frame->useColorInfo = true;
    }

    // This step must come after the frame's own position and skews are read, because
    // transformFromParent re-expresses them in the parent's frame. The parent is read into a fresh
    // BaseData, so attributes the parent frame lacks take BaseData's defaults.
    if (parentFrame) {
        BaseData parent;
        readFrameTransform(parentFrame, context, parent);
        TransformMath::transformFromParent(*frame, parent);
    }
    return frame;
}

MovementBoneData* decodeMovementBone(const XMLElement* element, const XMLElement* parentElement,
                                     const DataReadContext& context)
{
    auto* bone = new (std::nothrow) MovementBoneData();
    if (!bone) {
        return nullptr;
    }
    bone->init();
    readFloat(element, "sc", bone->scale);
    float delay = 0;
    // A positive delay is lowered by one, so dl="2" gives 1 and dl="0.5" gives -0.5; a zero or
    // negative delay is kept as read.
    if (element->QueryFloatAttribute("dl", &delay) == tinyxml2::XML_SUCCESS) {
        bone->delay = delay > 0 ? delay - 1 : delay;
    }
    readString(element, "name", bone->name);

    // The parent's key frames are collected first so the walk below can step through them by
    // index.
    std::vector<const XMLElement*> parentFrames;
    if (parentElement) {
        for (const XMLElement* f = parentElement->FirstChildElement("f"); f; f = f->NextSiblingElement("f")) {
            parentFrames.push_back(f);
        }
    }

    // The parent's key frame in force at each frame's start: the parent
    // frames are walked along with the bone's running time.
    size_t parentIndex = 0;
    int parentStart = 0;
    int parentDuration = 0;
    const XMLElement* parentFrame = nullptr;
    int time = 0;
    for (const XMLElement* f = element->FirstChildElement("f"); f; f = f->NextSiblingElement("f")) {
        // Example: the parent's frames last 10 and 5, and the bone's last 4, 8 and 6. At time 0
        // the first parent frame is taken, covering [0,10); it serves the frames at 0 and 4. At
        // time 12 the walk moves to the second parent frame, covering [10,15). Once the parent
        // frames run out, the last one stays in force.
        while (parentIndex < parentFrames.size() &&
               (!parentFrame || time < parentStart || time >= detail::saturatingAdd(parentStart, parentDuration))) {
            parentFrame = parentFrames[parentIndex];
            parentStart = detail::saturatingAdd(parentStart, parentDuration);
            // A parent frame without "dr" keeps the previous frame's duration.
            parentFrame->QueryIntAttribute("dr", &parentDuration);
            ++parentIndex;
        }
        FrameData* frame = decodeFrame(f, parentFrame, context);
        if (!frame) {
            // A frame that fails to allocate does not advance the time, so the next frame starts
            // where it would have.
            continue;
        }
        // frameIndex is the frame's start time, the sum of the durations before it. The bone's
        // duration is the running total after each frame.
        frame->frameIndex = time;
        time = detail::saturatingAdd(time, frame->duration);
        bone->duration = static_cast<float>(time);
        bone->addFrameData(frame);
        frame->release();
    }

    detail::finishKeyFrames(bone, true, true);
    return bone;
}

// The "b" child of the movement that animates the bone's parent, or null.
const XMLElement* parentBoneElement(const XMLElement* movement, const ArmatureData* armature,
                                    const std::string& boneName)
{
    const BoneData* bone = armature ? armature->getBoneData(boneName) : nullptr;
    if (!bone || bone->parentName.empty()) {
        return nullptr;
    }
    // Only the first "b" named after the parent counts. If the parent is not animated in this
    // movement, null is returned and the bone's frames are not converted.
    for (const XMLElement* b = movement->FirstChildElement("b"); b; b = b->NextSiblingElement("b")) {
        const char* name = b->Attribute("name");
        if (name && bone->parentName == name) {
            return b;
        }
    }
    return nullptr;
}

MovementData* decodeMovement(const XMLElement* element, const ArmatureData* armature, const DataReadContext& context)
{
    auto* movement = new (std::nothrow) MovementData();
    if (!movement) {
        return nullptr;
    }
    readString(element, "name", movement->name);
    readInt(element, "dr", movement->duration);
    readInt(element, "to", movement->durationTo);
    readInt(element, "drTW", movement->durationTween);
    int loop = 0;
    if (element->QueryIntAttribute("lp", &loop) == tinyxml2::XML_SUCCESS) {
        // Any "lp" integer other than 0 turns looping on; a missing one keeps the default.
        movement->loop = loop != 0;
    }
    readTweenEasing(element, movement->tweenEasing);

    for (const XMLElement* b = element->FirstChildElement("b"); b; b = b->NextSiblingElement("b")) {
        const char* name = b->Attribute("name");
        // A "b" without a name reads as the empty name, which still takes part in the duplicate
        // check, so only the first nameless bone is decoded.
        const std::string boneName = name ? name : "";
        if (movement->getMovementBoneData(boneName)) {
            continue; // a bone listed twice: the first counts
        }
        if (MovementBoneData* bone = decodeMovementBone(b, parentBoneElement(element, armature, boneName), context)) {
            movement->addMovementBoneData(bone);
            bone->release();
        }
    }
    return movement;
}

AnimationData* decodeAnimation(const XMLElement* element, const DataReadContext& context)
{
    auto* animation = new (std::nothrow) AnimationData();
    if (!animation) {
        return nullptr;
    }
    readString(element, "name", animation->name);
    // The armature is found by the animation's own name, so it must already be registered;
    // decodeXmlData registers a file's armatures before its animations. When none is found, no
    // frames are converted to the parent bone's frame.
    const ArmatureData* armature = ArmatureDataManager::getInstance()->getArmatureData(animation->name);
    for (const XMLElement* mov = element->FirstChildElement("mov"); mov; mov = mov->NextSiblingElement("mov")) {
        if (MovementData* movement = decodeMovement(mov, armature, context)) {
            animation->addMovement(movement);
            movement->release();
        }
    }
    return animation;
}

ContourData* decodeContour(const XMLElement* element)
{
    auto* contour = new (std::nothrow) ContourData();
    if (!contour) {
        return nullptr;
    }
    contour->init();
    for (const XMLElement* vertex = element->FirstChildElement("con_vt"); vertex;
         vertex = vertex->NextSiblingElement("con_vt")) {
        float x = 0;
        float y = 0;
        vertex->QueryFloatAttribute("x", &x);
        vertex->QueryFloatAttribute("y", &y);
        // Vertices are added in document order, with y negated like positions.
        contour->addVertex(e2d::Vec2(x, -y));
    }
    return contour;
}

TextureData* decodeTexture(const XMLElement* element, const DataReadContext& context)
{
    auto* texture = new (std::nothrow) TextureData();
    if (!texture) {
        return nullptr;
    }
    texture->init();
    readString(element, "name", texture->name);
    const bool engineNames = context.rootVersion >= kVersionEngineCoordinates;
    float pivotX = 0;
    float pivotY = 0;
    float width = 0;
    float height = 0;
    // A pivot is read in pixels and stored as a fraction of the size, with y measured from the
    // other edge. With width 100 and pX 25, pivotX is 0.25; with height 80 and pY 20, pivotY is
    // (80 - 20) / 80 = 0.75.
    element->QueryFloatAttribute(engineNames ? "e2d_pX" : "pX", &pivotX);
    element->QueryFloatAttribute(engineNames ? "e2d_pY" : "pY", &pivotY);
    element->QueryFloatAttribute("width", &width);
    element->QueryFloatAttribute("height", &height);
    // Without a size on an axis the pivot stays centred on it.
    if (width != 0) {
        texture->pivotX = pivotX / width;
    }
    if (height != 0) {
        texture->pivotY = (height - pivotY) / height;
    }
    for (const XMLElement* con = element->FirstChildElement("con"); con; con = con->NextSiblingElement("con")) {
        if (ContourData* contour = decodeContour(con)) {
            texture->addContourData(contour);
            contour->release();
        }
    }
    return texture;
}

} // namespace

void DataReaderHelper::decodeXmlData(const std::string& content, DataReadContext& context)
{
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    // The text ends at its first NUL byte.
    if (document.Parse(content.c_str()) != tinyxml2::XML_SUCCESS) {
        // A parse failure logs the error and registers nothing from the file.
        e2d::log("Armature data %s: not well-formed XML (%s)", context.filename.c_str(), document.ErrorStr());
        return;
    }
    const XMLElement* root = document.RootElement();
    if (!root) {
        return;
    }
    // This is read before any decoding because positionKeyX, positionKeyY and decodeTexture all
    // depend on rootVersion; a root without "version" leaves the context's value as it was.
    root->QueryFloatAttribute("version", &context.rootVersion);

    // Armatures are registered before animations so that decodeAnimation can find each animation's
    // armature and convert its frames relative to parent bones.
    if (const XMLElement* armatures = root->FirstChildElement("armatures")) {
        for (const XMLElement* e = armatures->FirstChildElement("armature"); e; e = e->NextSiblingElement("armature")) {
            detail::registerArmature(decodeArmature(e), context);
        }
    }
    if (const XMLElement* animations = root->FirstChildElement("animations")) {
        for (const XMLElement* e = animations->FirstChildElement("animation"); e;
             e = e->NextSiblingElement("animation")) {
            detail::registerAnimation(decodeAnimation(e, context), context);
        }
    }
    if (const XMLElement* atlas = root->FirstChildElement("TextureAtlas")) {
        for (const XMLElement* e = atlas->FirstChildElement("SubTexture"); e; e = e->NextSiblingElement("SubTexture")) {
            detail::registerTexture(decodeTexture(e, context), context);
        }
    }
}

} // namespace editor
