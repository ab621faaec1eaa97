#pragma once
// The node readers of flatbuffers scene files by class name: the classes a
// scene file's node tree may name, each with the reader that builds it.
// Nested scene files ("ProjectNode") are not among them: whoever loads a
// scene builds those itself (ProjectNodeReader applies their properties).
// The readers are the singletons, never destroyed. Main thread only.

#include <cstddef>

namespace editor {

class NodeReaderProtocol;

struct SceneReaderRow {
    const char* classname;
    NodeReaderProtocol* (*reader)(); // the reader singleton (null when out of memory)
};

// The rows, in the order scene loaders list them.
const SceneReaderRow* sceneReaderRows(size_t* count);
// The reader of a class name among the rows, or null.
NodeReaderProtocol* sceneReaderFor(const char* classname);

} // namespace editor
