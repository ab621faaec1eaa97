/*
 * Reads an audio component's record into a ComAudioRecord, from either the editor's JSON export or
 * a node of the binary tree; ComAudio then applies the result. Both readers fill the same fields
 * but require different things. JSON needs "classname" and "fileData"."path", while the binary
 * form needs enough children at fixed positions. Neither reader writes to `out` before its
 * required checks pass.
 */
#include "engine/editor/ComAudioRecord.h"

#include "engine/core/Log.h"
#include "engine/editor/CsbTreeLoader.h"
#include "engine/editor/JsonFieldReader.h"

#include <cstdlib>

namespace editor {
namespace {

// Positions of the binary record's fields among its node's children.
constexpr int kClassnameAt = 1;
// Name and resource type share index 2, but they index different arrays: the record's own children
// and the file record's children.
constexpr int kNameAt = 2;
constexpr int kFileAt = 4;
constexpr int kLoopAt = 5;
constexpr int kPathAt = 0;
constexpr int kResourceTypeAt = 2;

// Parses base-10 text. strtol stops at the first non-digit and gives 0 when no digit leads, so
// "12x" reads 12 and "abc" reads 0.
int decimal(const char* text)
{
    return static_cast<int>(std::strtol(text, nullptr, 10));
}

} // namespace

bool ComAudioRecord::readJson(const rapidjson::Value& record, ComAudioRecord* out)
{
    JsonFieldReader* json = JsonFieldReader::getInstance();
    const char* classname = json->getStringValue(record, "classname");
    if (!classname) {
        return false;
    }
    // The path is required. All outputs are written only after both required strings are found, so
    // a failed read leaves `out` unchanged.
    const rapidjson::Value& fileData = json->getSubDictionary(record, "fileData");
    const char* path = json->getStringValue(fileData, "path");
    if (!path) {
        return false;
    }
    out->classname = classname;
    const char* name = json->getStringValue(record, "name");
    out->name = name ? name : "";
    // hasName separates a missing key from an empty name, so ComAudio falls back to the classname
    // only when the key is missing.
    out->hasName = name != nullptr;
    out->path = path;
    // A missing resourceType gives -1, and ComAudio rejects that because it is not a local file
    // (0).
    out->resourceType = json->getIntValue(fileData, "resourceType", -1);
    out->loop = json->getIntValue(record, "loop") != 0;
    return true;
}

bool ComAudioRecord::readBinary(const CsbTreeLoader* loader, const CsbTreeNode* node, ComAudioRecord* out)
{
    // kLoopAt is the highest field index used, so this one check covers indices 1, 2, 4 and 5. For
    // example, a node with 6 children passes and one with 5 fails.
    if (!loader || !node || node->getChildNum() <= kLoopAt) {
        e2d::log("ComAudio: the binary record has %d fields, fewer than %d", node ? node->getChildNum() : 0,
                 kLoopAt + 1);
        return false;
    }
    const CsbTreeNode* fields = node->getChildArray(loader);
    const CsbTreeNode& file = fields[kFileAt];
    // The same rule applies to the file record: kResourceTypeAt is the highest of its indices
    // used.
    if (file.getChildNum() <= kResourceTypeAt) {
        e2d::log("ComAudio: the binary file record has %d fields, fewer than %d", file.getChildNum(),
                 kResourceTypeAt + 1);
        return false;
    }
    const CsbTreeNode* fileFields = file.getChildArray(loader);
    out->classname = fields[kClassnameAt].getValue(loader);
    out->name = fields[kNameAt].getValue(loader);
    // The binary form always carries a name, even an empty one, so the classname fallback never
    // applies to it.
    out->hasName = true;
    out->path = fileFields[kPathAt].getValue(loader);
    out->resourceType = decimal(fileFields[kResourceTypeAt].getValue(loader));
    out->loop = decimal(fields[kLoopAt].getValue(loader)) != 0;
    return true;
}

} // namespace editor
