#pragma once
// What the readers put in place of a resource they cannot load, so that the
// scene still loads and shows what is missing: a label child reading the
// missing name followed by " missed" (or a reader's own message).
// Main thread only.

#include <string>

#include <flatbuffers/flatbuffers.h>

namespace e2d {
class Node;
}

namespace editor {

class NodeReaderProtocol;

// "<name> missed".
std::string missingResourceText(const std::string& name);
// Gives `node` a child label (system font) reading `text`, and logs the text.
void addPlaceholderLabel(e2d::Node* node, const std::string& text);
// A plain node (autoreleased) with the reader's options applied and a
// placeholder label reading `text`.
e2d::Node* createPlaceholderNode(NodeReaderProtocol* reader, const flatbuffers::Table* options,
                                 const std::string& text);

} // namespace editor
