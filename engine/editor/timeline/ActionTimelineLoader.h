#pragma once
// ActionTimelineLoader: builds the ActionTimeline of a flatbuffers scene file
// (".csb") from the file's action record, its animation list and its
// timeline records. Every call builds a new action timeline: the loader keeps
// no cache and no state that affects loading.
//
// The records come from a root that getVerifiedCsbRoot accepted, so offsets
// are safe to follow; fields a file leaves out read as their defaults, a
// missing list as an empty one, and a frame record without the value the
// timeline's property selects adds no frame. Each timeline's key frames are
// put in ascending frame-index order (stable: frames of one index keep the
// file's order), as the key-frame searches need.
//
// Singleton, made on first use. Main thread only (the texture frames ask the
// file utilities whether their files exist).

#include "engine/editor/CsbSchema_generated.h"

namespace editor::timeline {

class ActionTimeline;
class Timeline;
class Frame;

class ActionTimelineLoader {
public:
    // Null only when memory runs out.
    static ActionTimelineLoader* getInstance();
    static void destroyInstance();

    // A new autoreleased action timeline (stopped at frame 0) from a
    // verified root; null for a null root.
    ActionTimeline* createActionWithFlatBuffers(const CsbRoot* root);
    // A new autoreleased timeline; null when the record names no property.
    // A property no frame kind serves gives a timeline without frames.
    Timeline* loadTimelineWithFlatBuffers(const CsbTimeline* record);

    // One loader per value kind: a new autoreleased frame with the record's
    // value, frame index and tween flag; null for a null record.
    Frame* loadVisibleFrame(const CsbBoolFrame* record);
    Frame* loadPositionFrame(const CsbPairFrame* record);
    Frame* loadScaleFrame(const CsbPairFrame* record);
    Frame* loadRotationSkewFrame(const CsbPairFrame* record);
    // The colour's alpha byte is not read: the frame keeps alpha 255.
    Frame* loadColorFrame(const CsbColorFrame* record);
    Frame* loadEventFrame(const CsbEventFrame* record);
    // The full path of an existing file (type 0), the frame name when its
    // atlas file exists (type 1), else "".
    Frame* loadTextureFrame(const CsbTextureFrame* record);
    // The low 8 bits of the int.
    Frame* loadAlphaFrame(const CsbIntFrame* record);
    Frame* loadAnchorPointFrame(const CsbPairFrame* record);
    Frame* loadZOrderFrame(const CsbIntFrame* record);
    // Plays the inner animation by name.
    Frame* loadInnerActionFrame(const CsbInnerActionFrame* record);

private:
    ActionTimelineLoader() = default;

    // The frame of one frame record for the timeline's property, or null.
    Frame* loadFrame(const std::string& property, const CsbTimelineFrame* record);
};

} // namespace editor::timeline
