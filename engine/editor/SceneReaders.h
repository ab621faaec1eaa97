#pragma once
// The node readers of flatbuffers scene files by class name: the classes a
// scene file's node tree may name, each with the reader that builds it; and
// how scene loaders attach the children they build.
// Nested scene files ("ProjectNode") are not among them: whoever loads a
// scene builds those itself (ProjectNodeReader applies their properties).
// The readers are the singletons, never destroyed. Main thread only.

#include <cstddef>

namespace e2d {
class Node;
}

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

// Attaches a node built from a scene file's child record to the node built
// from its parent record: a page view takes a layout as a page and a list
// view a widget as an item (they drop other children); any other node adds
// the child, which keeps its own z order and name.
void attachSceneChild(e2d::Node* parent, e2d::Node* child);

} // namespace editor
