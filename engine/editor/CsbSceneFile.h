#pragma once
// The flatbuffers scene file (".csb"): checking a file's bytes before any
// reader touches them, and the neutral values readers use for fields a file
// leaves out.
//
// A scene file is untrusted input. getVerifiedCsbRoot runs the flatbuffers
// verifier over everything the root reaches -- and checks each node's options
// table against the type its class name selects -- so that the readers can
// then follow offsets without further checks. Nothing here keeps a pointer
// into the bytes. Any thread.

#include "engine/core/Color.h"
#include "engine/core/Geometry.h"
#include "engine/core/Vec2.h"
#include "engine/editor/CsbSchema_generated.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace editor {

// Deepest nesting of tables the verifier accepts; a node-tree level costs one.
constexpr int kMaxSceneFileDepth = 256;

// The largest scene file read: a node takes a few hundred bytes, its
// animation frames tens each, so an editor's scene of thousands of nodes
// takes a few megabytes.
constexpr size_t kMaxSceneFileBytes = size_t(64) << 20;

// The root table of a scene file's bytes, or null (with a log line naming
// `fileName`) when the bytes are not a well-formed scene file. The answer
// points into `bytes`, which the caller keeps alive while it is in use.
const CsbRoot* getVerifiedCsbRoot(const uint8_t* bytes, size_t size, const std::string& fileName);

// The options table of a node (the type its class name selects), or null.
const flatbuffers::Table* getNodeOptionsTable(const CsbNodeTree* nodeTree);

// --- values of absent fields ------------------------------------------------------
// The text, or "" when the string is absent.
std::string csbString(const flatbuffers::String* text);
// The vector, or `absent` when the struct is absent.
e2d::Vec2 csbVec2(const CsbVec2* value, const e2d::Vec2& absent = e2d::Vec2::ZERO);
// The size, or zero.
e2d::Size csbSize(const CsbSize* value);
// The red, green and blue bytes, or white.
e2d::Color3B csbColor3B(const CsbColor* value);
// The cap insets as a rectangle, or zero.
e2d::Rect csbCapInsets(const CsbCapInsets* value);

// The fields of a resource record; an absent record reads as a file with an
// empty name.
struct ResourceValues {
    std::string path;
    std::string plistFile;
    int resourceType = 0;

    static ResourceValues read(const CsbResourceData* resource);
};

} // namespace editor
