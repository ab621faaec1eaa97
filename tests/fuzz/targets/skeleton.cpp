// Skeleton files of the skeleton kit ("puppet.json"), read against a fixed
// atlas holding the regions of the sample puppet and of the kit tests'
// skeleton; what reads is posed: every skin worn, every animation played on
// two tracks with mixes and queued entries, applied and world-transformed,
// and every shown region attachment's corners worked out, as the skeleton
// node does before it draws.
#include "host/skeleton/spAnimationState.h"
#include "host/skeleton/spAtlas.h"
#include "host/skeleton/spSkeleton.h"
#include "host/skeleton/spSkeletonJson.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

const char kAtlas[] = R"({ "pages": [
  { "image": "puppet.png",
    "regions": { "body": [0, 0, 24, 40], "head": [24, 0, 28, 28], "arm": [52, 0, 10, 28], "leg": [24, 28, 12, 34] } },
  { "image": "p.png", "regions": { "box": [0, 0, 10, 2], "box2": [0, 2, 10, 2], "dot": [10, 0, 4, 4] } } ] })";

const spAtlas* atlas()
{
    static const spAtlas* const shared = spAtlas::createFromJson(kAtlas, std::strlen(kAtlas), "", nullptr);
    return shared;
}

volatile float g_sink;

void pose(spSkeleton& skeleton)
{
    skeleton.updateWorldTransform();
    float corners[8];
    for (const spSlot* slot : skeleton.getDrawOrder()) {
        if (slot->attachment && slot->attachment->type == SP_ATTACHMENT_REGION) {
            static_cast<const spRegionAttachment*>(slot->attachment)->computeWorldVertices(*slot->bone, corners);
            g_sink = corners[0] + corners[7] + slot->r + slot->a;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    spSkeletonJson reader(atlas());
    spSkeletonData* skeletonData = reader.readSkeletonData(reinterpret_cast<const char*>(data), size);
    if (!skeletonData) {
        return 0;
    }
    {
        spSkeleton skeleton(skeletonData);
        skeleton.setToSetupPose();
        pose(skeleton);
        for (const auto& skin : skeletonData->skins) {
            skeleton.setSkin(skin->name);
            skeleton.setSlotsToSetupPose();
            pose(skeleton);
        }

        spAnimationState state(skeletonData);
        int events = 0;
        state.setListener([&events](int, spEventType, spTrackEntry*, const spEvent*, int) { ++events; });
        const auto& animations = skeletonData->animations;
        for (size_t i = 0; i < animations.size() && i < 8; ++i) {
            spAnimation* animation = animations[i].get();
            spAnimation* next = animations[(i + 1) % animations.size()].get();
            state.getData().setMix(animation, next, 0.2f);
            state.setAnimation(0, animation, true);
            state.addAnimation(0, next, false, 0.0f);
            state.setAnimation(1, next, false);
            for (int step = 0; step < 6; ++step) {
                state.update(step < 5 ? 1.0f / 30 : 0.75f);
                state.apply(skeleton);
                pose(skeleton);
            }
        }
        state.clearTracks();
    }
    skeletonData->release();
    return 0;
}
