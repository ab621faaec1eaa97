#pragma once
// What the readers put in place of a resource they cannot load, so that the
// scene still loads and shows what is missing: a label child reading the
// missing name followed by " missed" (or a reader's own message); and the
// check that tells whether a file or sprite-frame resource can be shown, and
// if not, what is missing. Main thread only.

#include <string>

#include <flatbuffers/flatbuffers.h>

namespace e2d {
class Node;
}

namespace editor {

class NodeReaderProtocol;
struct ResourceValues;

// Whether a resource can be shown and, when not, the name of what is absent.
struct ResourceCheck {
    bool ready = false;
    std::string missing;
};
// A file (type 0) is ready when it exists; `missing` is its path. A sprite
// frame (type 1) is ready when the frame cache has it; otherwise `missing`
// is the atlas's texture (its "metadata" / "textureFileName") when the atlas
// exists and that texture does not, "" when both exist, or the atlas itself
// when it does not exist. The atlas is never loaded here. Any other type is
// never ready and names nothing.
ResourceCheck checkResource(const ResourceValues& resource);

// "<name> missed".
std::string missingResourceText(const std::string& name);
// Gives `node` a child label (system font) reading `text`, and logs the text.
void addPlaceholderLabel(e2d::Node* node, const std::string& text);
// A plain node (autoreleased) with the reader's options applied and a
// placeholder label reading `text`.
e2d::Node* createPlaceholderNode(NodeReaderProtocol* reader, const flatbuffers::Table* options,
                                 const std::string& text);

} // namespace editor
