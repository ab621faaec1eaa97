/*
 * Turns a verified scene root into an ActionTimeline. createActionWithFlatBuffers copies the
 * action record's duration and speed, adds the animation infos, then adds one timeline per
 * timeline record through loadTimelineWithFlatBuffers. That method chooses a frame loader per
 * record by matching the timeline's property string in loadFrame. Each loader runs the shared
 * loadWith template, which creates the frame, sets its value, then its frame index and tween flag.
 * The frames are sorted before being added to the timeline, and the only shared state is the
 * lazily made singleton pointer.
 */
#include "engine/editor/timeline/ActionTimelineLoader.h"

#include "engine/core/Log.h"
#include "engine/editor/CsbSceneFile.h"
#include "engine/editor/timeline/ActionTimeline.h"
#include "engine/platform/FileUtils.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

namespace editor::timeline {
namespace {

// getInstance fills this on first use; destroyInstance deletes it and resets it, so a later
// getInstance builds a new loader.
ActionTimelineLoader* s_sharedLoader = nullptr;

// Resource types of a texture frame's record.
constexpr int kResourceFile = 0;
constexpr int kResourceAtlasFrame = 1;

// The shared part of every frame loader: the new frame (null when the record
// is absent or memory runs out) with its value set by `setValue`, then the
// record's frame index and tween flag.
template <class FrameType, class Record, class SetValue>
Frame* loadWith(const Record* record, SetValue setValue)
{
    // A missing value record yields no frame, and loadTimelineWithFlatBuffers then skips it, so a
    // timeline can have fewer frames than records.
    if (!record) {
        return nullptr;
    }
    FrameType* frame = FrameType::create();
    if (!frame) {
        return nullptr;
    }
    // The value is set first; the index and tween flag come from the record for every frame kind
    // alike.
    setValue(frame, record);
    frame->setFrameIndex(record->frameIndex());
    frame->setTween(record->tween());
    return frame;
}

// The texture name of a "FileData" frame.
std::string textureNameOf(const ResourceValues& resource)
{
    e2d::FileUtils* files = e2d::FileUtils::getInstance();
    switch (resource.resourceType) {
    case kResourceFile:
        return files->isFileExist(resource.path) ? files->fullPathForFilename(resource.path) : std::string();
    case kResourceAtlasFrame:
        // The frame is looked up in the sprite-frame cache when it is entered;
        // the atlas itself is not loaded here.
        return files->isFileExist(resource.plistFile) ? resource.path : std::string();
    default:
        return std::string();
    }
}

} // namespace

ActionTimelineLoader* ActionTimelineLoader::getInstance()
{
    if (!s_sharedLoader) {
        // The nothrow allocation leaves the pointer null on failure, so the next call tries again.
        s_sharedLoader = new (std::nothrow) ActionTimelineLoader();
    }
    return s_sharedLoader;
}

void ActionTimelineLoader::destroyInstance()
{
    // Deleting a null pointer does nothing, so calling destroyInstance twice is harmless.
    delete s_sharedLoader;
    s_sharedLoader = nullptr;
}

ActionTimeline* ActionTimelineLoader::createActionWithFlatBuffers(const CsbRoot* root)
{
    if (!root) {
        e2d::log("ActionTimelineLoader: no scene root to build a timeline action from");
        return nullptr;
    }
    ActionTimeline* action = ActionTimeline::create();
    if (!action) {
        return nullptr;
    }
    const CsbAction* record = root->action();
    // With no action record the duration is 0 frames and the time speed is 0.
    action->setDuration(record ? record->duration() : 0);
    action->setTimeSpeed(record ? record->speed() : 0.0f);

    // Animation infos go in before the timelines; null entries are skipped, and a repeated name
    // keeps the first info.
    if (const auto* animations = root->animationList()) {
        for (const CsbAnimationInfo* info : *animations) {
            if (info) {
                action->addAnimationInfo(AnimationInfo(csbString(info->name()), info->startIndex(), info->endIndex()));
            }
        }
    }
    if (const auto* timelines = record ? record->timelines() : nullptr) {
        // Timelines are added in file order, which is the order getTimelines later reports.
        for (const CsbTimeline* timelineRecord : *timelines) {
            action->addTimeline(loadTimelineWithFlatBuffers(timelineRecord));
        }
    }
    return action;
}

Timeline* ActionTimelineLoader::loadTimelineWithFlatBuffers(const CsbTimeline* record)
{
    // A null record and a record without a property both give an empty name, so both return null.
    const std::string property = record ? csbString(record->property()) : std::string();
    if (property.empty()) {
        return nullptr;
    }
    Timeline* timeline = Timeline::create();
    if (!timeline) {
        return nullptr;
    }
    // The action tag is what binding matches against each node's editor data to choose the node
    // this timeline drives.
    timeline->setActionTag(record->actionTag());

    std::vector<Frame*> frames;
    if (const auto* frameRecords = record->frames()) {
        frames.reserve(frameRecords->size());
        for (const CsbTimelineFrame* frameRecord : *frameRecords) {
            if (Frame* frame = frameRecord ? loadFrame(property, frameRecord) : nullptr) {
                frames.push_back(frame);
            }
        }
    }
    // The key-frame searches compare frame indices as unsigned numbers.
    std::stable_sort(frames.begin(), frames.end(), [](const Frame* a, const Frame* b) {
        return static_cast<uint32_t>(a->getFrameIndex()) < static_cast<uint32_t>(b->getFrameIndex());
    });
    // The frames are added only once sorted, so addFrame receives them in ascending index order.
    for (Frame* frame : frames) {
        timeline->addFrame(frame);
    }
    return timeline;
}

Frame* ActionTimelineLoader::loadFrame(const std::string& property, const CsbTimelineFrame* record)
{
    // The property names the loader knows, each with the value it reads.
    if (property == "VisibleForFrame") {
        return loadVisibleFrame(record->boolFrame());
    }
    if (property == "Position") {
        return loadPositionFrame(record->pointFrame());
    }
    if (property == "Scale") {
        return loadScaleFrame(record->scaleFrame());
    }
    if (property == "RotationSkew") {
        // Rotation-skew and anchor-point frames read the same pair field as scale frames.
        return loadRotationSkewFrame(record->scaleFrame());
    }
    if (property == "CColor") {
        return loadColorFrame(record->colorFrame());
    }
    if (property == "FrameEvent") {
        return loadEventFrame(record->eventFrame());
    }
    if (property == "FileData") {
        return loadTextureFrame(record->textureFrame());
    }
    if (property == "Alpha") {
        return loadAlphaFrame(record->intFrame());
    }
    if (property == "AnchorPoint") {
        return loadAnchorPointFrame(record->scaleFrame());
    }
    if (property == "ZOrder") {
        return loadZOrderFrame(record->intFrame());
    }
    if (property == "ActionValue") {
        return loadInnerActionFrame(record->innerActionFrame());
    }
    return nullptr;
}

Frame* ActionTimelineLoader::loadVisibleFrame(const CsbBoolFrame* record)
{
    return loadWith<VisibleFrame>(record, [](VisibleFrame* frame, const CsbBoolFrame* r) {
        frame->setVisible(r->value());
    });
}

Frame* ActionTimelineLoader::loadPositionFrame(const CsbPairFrame* record)
{
    return loadWith<PositionFrame>(record, [](PositionFrame* frame, const CsbPairFrame* r) {
        frame->setPosition(csbVec2(r->value(), frame->getPosition()));
    });
}

Frame* ActionTimelineLoader::loadScaleFrame(const CsbPairFrame* record)
{
    return loadWith<ScaleFrame>(record, [](ScaleFrame* frame, const CsbPairFrame* r) {
        const e2d::Vec2 scale = csbVec2(r->value(), e2d::Vec2(frame->getScaleX(), frame->getScaleY()));
        frame->setScaleX(scale.x);
        frame->setScaleY(scale.y);
    });
}

Frame* ActionTimelineLoader::loadRotationSkewFrame(const CsbPairFrame* record)
{
    return loadWith<RotationSkewFrame>(record, [](RotationSkewFrame* frame, const CsbPairFrame* r) {
        const e2d::Vec2 skew = csbVec2(r->value(), e2d::Vec2(frame->getSkewX(), frame->getSkewY()));
        frame->setSkewX(skew.x);
        frame->setSkewY(skew.y);
    });
}

Frame* ActionTimelineLoader::loadColorFrame(const CsbColorFrame* record)
{
    return loadWith<ColorFrame>(record, [](ColorFrame* frame, const CsbColorFrame* r) {
        // csbColor3B takes only the red, green and blue bytes.
        frame->setColor(csbColor3B(r->color()));
    });
}

Frame* ActionTimelineLoader::loadEventFrame(const CsbEventFrame* record)
{
    return loadWith<EventFrame>(record, [](EventFrame* frame, const CsbEventFrame* r) {
        const std::string event = csbString(r->value());
        // An empty event string leaves the frame's event as created.
        if (!event.empty()) {
            frame->setEvent(event);
        }
    });
}

Frame* ActionTimelineLoader::loadTextureFrame(const CsbTextureFrame* record)
{
    return loadWith<TextureFrame>(record, [](TextureFrame* frame, const CsbTextureFrame* r) {
        // The record's resource values are read first, then textureNameOf turns them into the name
        // the frame looks up on entry.
        frame->setTextureName(textureNameOf(ResourceValues::read(r->textureFile())));
    });
}

Frame* ActionTimelineLoader::loadAlphaFrame(const CsbIntFrame* record)
{
    return loadWith<AlphaFrame>(record, [](AlphaFrame* frame, const CsbIntFrame* r) {
        // Only the low byte is kept: 300 becomes 44 and -1 becomes 255.
        frame->setAlpha(static_cast<uint8_t>(r->value() & 0xff));
    });
}

Frame* ActionTimelineLoader::loadAnchorPointFrame(const CsbPairFrame* record)
{
    return loadWith<AnchorPointFrame>(record, [](AnchorPointFrame* frame, const CsbPairFrame* r) {
        frame->setAnchorPoint(csbVec2(r->value(), frame->getAnchorPoint()));
    });
}

Frame* ActionTimelineLoader::loadZOrderFrame(const CsbIntFrame* record)
{
    return loadWith<ZOrderFrame>(record, [](ZOrderFrame* frame, const CsbIntFrame* r) {
        frame->setZOrder(r->value());
    });
}

Frame* ActionTimelineLoader::loadInnerActionFrame(const CsbInnerActionFrame* record)
{
    return loadWith<InnerActionFrame>(record, [](InnerActionFrame* frame, const CsbInnerActionFrame* r) {
        // setEnterWithName(true) must come before setAnimationName, which throws std::logic_error
        // otherwise; it also makes the start and end setters throw, so a loaded inner-action frame
        // plays either a single frame or a named range.
        frame->setInnerActionType(r->innerActionType());
        frame->setSingleFrameIndex(r->singleFrameIndex());
        frame->setEnterWithName(true);
        frame->setAnimationName(csbString(r->currentAnimationName()));
    });
}

} // namespace editor::timeline
