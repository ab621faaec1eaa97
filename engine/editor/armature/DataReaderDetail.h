#pragma once
// What the three armature data decoders share: registering decoded records,
// finishing a bone's key-frame list, and the sprite-sheet names of a data
// file. Internal to the decoders. Main thread only.

#include "engine/editor/armature/ArmatureData.h"
#include "engine/editor/armature/DataReaderHelper.h"

#include <string>

namespace editor::detail {

// a + b held to the int range.
int saturatingAdd(int a, int b);

// Registers the decoded record under its name with the file as its config
// file, then drops the decoder's reference. Null records are skipped.
void registerArmature(ArmatureData* armature, const DataReadContext& context);
void registerAnimation(AnimationData* animation, const DataReadContext& context);
void registerTexture(TextureData* texture, const DataReadContext& context);

// Appends a decoded key frame (dropping the decoder's reference). Data older
// than kVersionOffsetTransforms stores durations only: the frame then starts
// where the bone's frames so far end, and the bone's duration grows by it.
void appendKeyFrame(MovementBoneData* bone, FrameData* frame, float version);

// After a bone's key frames are read: they are put in ascending frame-index
// order (stable, so a well-formed file keeps its order); the skews of
// successive frames are unwrapped when `unwrapAngles` (each step between
// neighbours kept within pi, walking back from the last frame); and, with
// `closingFrame`, a copy of the last frame is appended at the bone's
// duration.
void finishKeyFrames(MovementBoneData* bone, bool unwrapAngles, bool closingFrame);

// A display record for a display type: armature, particle, or a sprite
// display for any other type; the type is kept as given.
DisplayData* newDisplayData(int type);

// A sprite-sheet entry of a data file without its extension (cut at the last
// '.'; a name without one is used whole).
std::string sheetBaseName(const std::string& entry);

} // namespace editor::detail
