#pragma once
// A small skeleton of the kit for the kit's tests, and helpers that read
// skeleton data from text.
//
// Bones: root at (10, 20); upper on root, turned 90 degrees (pointing up),
// length 10; lower on upper at 10 along it, turned back by -90, length 5.
// Slots: "top" on upper showing "box", "tip" on lower showing "dot" (half
// transparent red). Skins: default (box, dot, dot2) and "alt" (box from
// another region). Event "hit" (int 7, string "bang").
// Animations (1 s unless said): "turn" (upper rotates 0 -> 90), "lift"
// (lower translate stepped then linear, and scale), "flash" (tip's colour
// and attachment), "beat" (three hit events), "hold" (0 s, upper at 45).

#include "host/skeleton/spAtlas.h"
#include "host/skeleton/spSkeleton.h"
#include "host/skeleton/spSkeletonJson.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace e2d::test {

extern const char* const kKitAtlas;
extern const char* const kKitSkeleton;

struct ReleaseData {
    void operator()(spSkeletonData* data) const
    {
        if (data) {
            data->release();
        }
    }
};
using DataRef = std::unique_ptr<spSkeletonData, ReleaseData>;

struct DisposeAtlas {
    void operator()(spAtlas* atlas) const { spAtlas::dispose(atlas); }
};
using AtlasRef = std::unique_ptr<spAtlas, DisposeAtlas>;

// The kit atlas (pages under "img/").
AtlasRef kitAtlas();
// Skeleton data from text read against the kit atlas; null with *error set.
DataRef readSkeleton(const std::string& json, std::string* error = nullptr, float scale = 1.0f);

// The kit skeleton's data and one skeleton of it in the setup pose.
class KitSkeletonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        data = readSkeleton(kKitSkeleton);
        ASSERT_NE(data, nullptr);
        skeleton = std::make_unique<spSkeleton>(data.get());
    }

    spBone& bone(const char* name) { return *skeleton->findBone(name); }

    DataRef data;
    std::unique_ptr<spSkeleton> skeleton;
};

} // namespace e2d::test
