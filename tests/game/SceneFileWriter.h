#pragma once
// Scene files (".csb") of our own for the script tests, written with the
// flatbuffers builder from a small description: a node tree whose nodes
// carry a class, a name, a custom class name, an action tag, a position and
// a file (a sprite's image or sprite frame, a nested scene's file), and the
// timeline action with its key frames and named animations.

#include <string>
#include <vector>

namespace e2d::test {

struct SceneNode {
    std::string classname = "Node";
    std::string name;
    std::string customClassName;
    int actionTag = 0;
    float x = 0;
    float y = 0;
    // A sprite's image (or, with `plist`, its sprite frame); a widget's
    // first image; a nested scene's file ("ProjectNode").
    std::string file;
    std::string plist;
    std::vector<SceneNode> children;
};

// One key frame: a position (x, y) for "Position" timelines, a texture
// (file, with plist a sprite frame) for "FileData" timelines.
struct SceneFrame {
    int index = 0;
    float x = 0;
    float y = 0;
    std::string file;
    std::string plist;
};

struct SceneTimeline {
    std::string property = "Position";
    int actionTag = 0;
    std::vector<SceneFrame> frames;
};

struct SceneAnimation {
    std::string name;
    int start = 0;
    int end = 0;
};

struct SceneFile {
    SceneNode root;
    int duration = 0; // frames; no action record when 0 and there are no timelines
    std::vector<SceneTimeline> timelines;
    std::vector<SceneAnimation> animations;
};

// The bytes of the scene file.
std::string sceneFileBytes(const SceneFile& scene);

} // namespace e2d::test
