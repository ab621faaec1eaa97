#pragma once
// ComAudioRecord: the record by which the editor's JSON export and its
// binary-tree form describe an audio component: background music
// ("E2DBackgroundAudio") or a sound effect ("E2DComAudio"), the component's
// name, the sound file and whether music loops.
//
// JSON keys: "classname", "name" (optional), "fileData" with "path" and
// "resourceType", "loop" (an int). Binary tree: the record node's children
// by position, [1] classname, [2] name, [4] the file record (its children
// [0] path, [2] resource type), [5] loop; all values are text.
//
// Main thread only.

#include <rapidjson/document.h>

#include <string>

namespace editor {

class CsbTreeNode;
class CsbTreeLoader;

// What a component's serialize() gets: either a JSON object, or a
// binary-tree node with its loader.
struct ComponentSerializeData {
    const rapidjson::Value* jsonValue = nullptr;
    const CsbTreeNode* node = nullptr;
    const CsbTreeLoader* loader = nullptr;
};

struct ComAudioRecord {
    std::string classname;
    std::string name;
    bool hasName = false; // the JSON form may leave the name out
    std::string path;
    int resourceType = -1;
    bool loop = false;
    // The JSON form: false when "classname", "fileData" or its "path" is
    // missing. The binary form: false when the record has too few children.
    static bool readJson(const rapidjson::Value& record, ComAudioRecord* out);
    static bool readBinary(const CsbTreeLoader* loader, const CsbTreeNode* node, ComAudioRecord* out);
};

} // namespace editor
