/*
 * Reads nodes that carry only the common node properties. The XML-to-flatbuffers step builds a
 * CsbSingleNodeOptions table around the converted node options. The create path makes a plain node
 * and hands it to the setter, so both paths apply a table the same way.
 */
#include "engine/editor/SingleNodeReader.h"

#include "engine/core/ObjectFactory.h"
#include "engine/editor/NodeReader.h"
#include "engine/scene/Node.h"

namespace editor {
namespace {

// Registers createInstance under "SingleNodeReader" during static initialisation, so the reader
// can be made by name.
const e2d::ObjectFactory::TypeEntry s_registration("SingleNodeReader", &SingleNodeReader::createInstance);

} // namespace

flatbuffers::Offset<flatbuffers::Table> SingleNodeReader::createOptionsWithFlatBuffers(
    const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder)
{
    auto nodeOptions = NodeReader::convertNodeOptions(objectData, builder, false);
    return tableOffset(CreateCsbSingleNodeOptions(*builder, nodeOptions));
}

void SingleNodeReader::setPropsWithFlatBuffers(e2d::Node* node, const flatbuffers::Table* options)
{
    const auto* singleNode = reinterpret_cast<const CsbSingleNodeOptions*>(options);
    // A null table is not returned early: the common-options step is still called, with a null
    // node-options pointer.
    NodeReader::applyNodeOptions(node, singleNode ? singleNode->nodeOptions() : nullptr);
}

e2d::Node* SingleNodeReader::createNodeWithFlatBuffers(const flatbuffers::Table* options)
{
    e2d::Node* node = e2d::Node::create();
    setPropsWithFlatBuffers(node, options);
    return node;
}

} // namespace editor
