#include "engine/editor/PlaceholderLabel.h"

#include "engine/core/Log.h"
#include "engine/editor/NodeReaderProtocol.h"
#include "engine/scene/Node.h"
#include "engine/text/Label.h"

namespace editor {

std::string missingResourceText(const std::string& name)
{
    return name + " missed";
}

void addPlaceholderLabel(e2d::Node* node, const std::string& text)
{
    e2d::log("Editor reader: %s", text.c_str());
    // A system-font label, so that it shows whatever fonts are missing.
    e2d::Label* label = e2d::Label::create();
    label->setString(text);
    node->addChild(label);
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
