/*
 * Supplies the shared test data for the skeleton kit: an atlas in JSON text, a skeleton in JSON
 * text, and two readers. readSkeleton builds a fresh atlas with kitAtlas and reads skeleton text
 * against it with a chosen length scale. It copies the reader's error out for the caller.
 */
#include "tests/host/skeleton/SkeletonKitFixture.h"

#include <cstring>

namespace e2d::test {

// One page image and three regions, each given as [x, y, width, height]. The tests read "dot" back
// as x 10 and width 4.
const char* const kKitAtlas = R"({
  "pages": [ { "image": "p.png",
               "regions": { "box": [0, 0, 10, 2], "box2": [0, 2, 10, 2], "dot": [10, 0, 4, 4] } } ]
})";

const char* const kKitSkeleton = R"({
  "skeleton": { "width": 30, "height": 40 },
  "bones": [
    { "name": "root", "x": 10, "y": 20 },
    { "name": "upper", "parent": "root", "rotation": 90, "length": 10 },
    { "name": "lower", "parent": "upper", "x": 10, "rotation": -90, "length": 5 }
  ],
  "slots": [
    { "name": "top", "bone": "upper", "attachment": "box" },
    { "name": "tip", "bone": "lower", "color": "ff000080", "attachment": "dot" }
  ],
  "skins": {
    "default": {
      "top": { "box": { "x": 5, "width": 10, "height": 2 } },
      "tip": { "dot": {}, "dot2": { "region": "dot", "scaleX": 2 } }
    },
    "alt": { "top": { "box": { "region": "box2", "x": 5 } } }
  },
  "events": { "hit": { "int": 7, "string": "bang" } },
  "animations": {
    "turn": { "bones": { "upper": { "rotate": [ { "time": 0, "angle": 0 }, { "time": 1, "angle": 90 } ] } } },
    "lift": { "bones": { "lower": {
        "translate": [ { "time": 0 }, { "time": 0.5, "y": 10, "curve": "stepped" }, { "time": 1, "y": 20 } ],
        "scale": [ { "time": 0, "x": 1, "y": 1 }, { "time": 1, "x": 2, "y": 3 } ] } } },
    "flash": { "slots": { "tip": {
        "color": [ { "time": 0, "color": "ffffffff" }, { "time": 1, "color": "00000000" } ],
        "attachment": [ { "time": 0.5, "name": "dot2" }, { "time": 0.75, "name": null } ] } } },
    "beat": { "events": [ { "time": 0, "name": "hit" }, { "time": 0.5, "name": "hit", "int": 1 },
                          { "time": 1, "name": "hit", "string": "end" } ] },
    "hold": { "bones": { "upper": { "rotate": [ { "time": 0, "angle": 45 } ] } } }
  }
})";

// Creates the atlas with "img/" prepended to page image names, so the kit's regions report
// "img/p.png". A failure is recorded as a test failure together with the parser's message, and a
// null reference is returned.
AtlasRef kitAtlas()
{
    std::string error;
    AtlasRef atlas(spAtlas::createFromJson(kKitAtlas, std::strlen(kKitAtlas), "img/", &error));
    EXPECT_NE(atlas, nullptr) << error;
    return atlas;
}

// The atlas lives only for this call and is disposed on return. The reader's scale must be set
// before readSkeletonData, which applies it to lengths as it reads.
DataRef readSkeleton(const std::string& json, std::string* error, float scale)
{
    AtlasRef atlas = kitAtlas();
    spSkeletonJson reader(atlas.get());
    reader.scale = scale;
    DataRef data(reader.readSkeletonData(json.data(), json.size()));
    // The error is copied whether or not reading succeeded, so a successful read leaves *error as
    // the reader's (empty) message.
    if (error) {
        *error = reader.error;
    }
    return data;
}

} // namespace e2d::test
