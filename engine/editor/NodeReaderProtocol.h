#pragma once
// NodeReaderProtocol: what every reader of flatbuffers scene files offers.
// A reader builds the node of its class from the node's options table (the
// table CsbNodeTreeOptions.data points at, whose type the node's class name
// decides), applies such a table to an existing node, and converts a node
// element of the editor's XML scene document into that table.
//
// Readers are singletons that live for the whole run; they keep no pointer
// into the file bytes after a call returns. Main thread only.

#include <flatbuffers/flatbuffers.h>

namespace tinyxml2 {
class XMLElement;
}

namespace e2d {
class Node;
}

namespace editor {

class NodeReaderProtocol {
public:
    virtual ~NodeReaderProtocol() = default;

    // Writes the options table of one node element into the builder and
    // answers its offset.
    virtual flatbuffers::Offset<flatbuffers::Table> createOptionsWithFlatBuffers(
        const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) = 0;
    // Applies a verified options table of this reader's class to the node.
    virtual void setPropsWithFlatBuffers(e2d::Node* node, const flatbuffers::Table* options) = 0;
    // A new node (autoreleased) with the options applied, or null when it
    // cannot be made. Children are the loader's business.
    virtual e2d::Node* createNodeWithFlatBuffers(const flatbuffers::Table* options) = 0;
};

// An options table's offset as the protocol answers it.
template <class Options>
flatbuffers::Offset<flatbuffers::Table> tableOffset(flatbuffers::Offset<Options> options)
{
    return flatbuffers::Offset<flatbuffers::Table>(options.o);
}

} // namespace editor
