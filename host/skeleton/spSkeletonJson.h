#pragma once
// spSkeletonJson: reads skeleton data from the kit's skeleton file
// (host/skeleton/SkeletonFormat.md) against an atlas, whose regions the
// file's region attachments name.
//
// A file is read whole or not at all: a missing or malformed file, a name
// that refers to no bone, slot, skin attachment, atlas region or event, a
// bone listed before its parent, keys out of time order or a value of the
// wrong kind gives null and a reason in `error`, never partial data.
// Lengths (positions, bone lengths, attachment sizes, translate keys and the
// skeleton's size) are multiplied by `scale`.
//
// The reader does not keep the atlas past a read. Main thread only.

#include "host/skeleton/spSkeletonData.h"

#include <cstddef>
#include <string>

class spAtlas;

class spSkeletonJson {
public:
    // `atlas` may be null for files without region attachments.
    explicit spSkeletonJson(const spAtlas* atlas) : _atlas(atlas) {}

    float scale = 1.0f;
    // Empty after a good read; the reason after a failed one.
    std::string error;

    // The data of a file found through the search paths (one reference, the
    // caller's), or null.
    spSkeletonData* readSkeletonDataFile(const std::string& path);
    // The same from JSON text.
    spSkeletonData* readSkeletonData(const char* text, size_t length);

private:
    const spAtlas* _atlas;
};
