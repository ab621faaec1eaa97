// Atlas files of the skeleton kit ("puppet.atlas"): read, every region
// looked up by name, and the atlas used to read the kit tests' skeleton,
// whose attachments name regions of their own.
#include "host/skeleton/spAtlas.h"
#include "host/skeleton/spSkeletonJson.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

const char kSkeleton[] = R"({
  "bones": [ { "name": "root" }, { "name": "b", "parent": "root", "rotation": 30 } ],
  "slots": [ { "name": "s", "bone": "b", "attachment": "box" }, { "name": "t", "bone": "root", "attachment": "body" } ],
  "skins": { "default": { "s": { "box": { "x": 5 } }, "t": { "body": {} } } } })";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string error;
    spAtlas* atlas = spAtlas::createFromJson(reinterpret_cast<const char*>(data), size, "pages/", &error);
    if (!atlas) {
        return 0;
    }
    volatile size_t sum = atlas->getRegionCount();
    for (const char* name : {"box", "body", "head", ""}) {
        if (const spAtlasRegion* region = atlas->findRegion(name)) {
            const spAtlasPage& page = atlas->getPages().at(static_cast<size_t>(region->page));
            sum = sum + page.image.size() + static_cast<size_t>(region->x) + static_cast<size_t>(region->width);
        }
    }
    spSkeletonJson reader(atlas);
    if (spSkeletonData* skeleton = reader.readSkeletonData(kSkeleton, sizeof kSkeleton - 1)) {
        skeleton->release();
    }
    spAtlas::dispose(atlas);
    return 0;
}
