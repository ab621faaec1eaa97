#include "engine/editor/PlaceholderLabel.h"

#include "engine/core/Log.h"
#include "engine/editor/NodeReaderProtocol.h"
#include "engine/scene/Node.h"

namespace editor {

std::string missingResourceText(const std::string& name)
{
    return name + " missed";
}

void addPlaceholderLabel(e2d::Node* node, const std::string& text)
{
    // The label itself comes with the text library's labels; until then the
    // log line is all that shows the missing resource.
    e2d::log("Editor reader: %s", text.c_str());
}

e2d::Node* createPlaceholderNode(NodeReaderProtocol* reader, const flatbuffers::Table* options,
                                 const std::string& text)
{
    e2d::Node* node = e2d::Node::create();
    reader->setPropsWithFlatBuffers(node, options);
    addPlaceholderLabel(node, text);
    return node;
}

} // namespace editor
