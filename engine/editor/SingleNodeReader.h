#pragma once
// SingleNodeReader: builds the plain nodes of class "SingleNode" of a
// flatbuffers scene file (CsbSingleNodeOptions: the common properties
// only). Singleton, registered as "SingleNodeReader". Main thread only.

#include "engine/core/Ref.h"
#include "engine/editor/NodeReaderProtocol.h"
#include "engine/editor/ReaderSingleton.h"

namespace editor {

class SingleNodeReader : public ReaderInstance<SingleNodeReader, e2d::Ref>, public NodeReaderProtocol {
public:
    flatbuffers::Offset<flatbuffers::Table> createOptionsWithFlatBuffers(
        const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) override;
    void setPropsWithFlatBuffers(e2d::Node* node, const flatbuffers::Table* options) override;
    // A plain node (autoreleased).
    e2d::Node* createNodeWithFlatBuffers(const flatbuffers::Table* options) override;

protected:
    SingleNodeReader() = default;
    template <class Reader>
    friend Reader* readerSingleton();
};

} // namespace editor
