/*
 * Converts a nested-scene element into a CsbProjectNodeOptions table. It also applies that table's
 * common properties to a node built elsewhere, and builds no node itself.
 */
#include "engine/editor/ProjectNodeReader.h"

#include "engine/editor/NodeReader.h"

#include <tinyxml2.h>

namespace editor {

std::string ProjectNodeReader::sceneFileName(const std::string& path)
{
    const size_t dot = path.find_last_of('.');
    // Example: "scenes/hud.csd" gives "scenes/hud.csb" and "hud" gives "hud.csb". The last dot
    // anywhere in the text counts, including a dot in a directory name.
    return (dot == std::string::npos ? path : path.substr(0, dot)) + ".csb";
}

flatbuffers::Offset<flatbuffers::Table> ProjectNodeReader::createOptionsWithFlatBuffers(
    const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder)
{
    auto nodeOptions = NodeReader::convertNodeOptions(objectData, builder, false);
    const tinyxml2::XMLElement* fileData = objectData ? objectData->FirstChildElement("FileData") : nullptr;
    const char* path = fileData ? fileData->Attribute("Path") : nullptr;
    // The name string is created before CreateCsbProjectNodeOptions opens the table. An absent
    // "FileData" or "Path" is converted as empty text.
    auto fileName = builder->CreateString(sceneFileName(path ? path : ""));
    return tableOffset(CreateCsbProjectNodeOptions(*builder, nodeOptions, fileName));
}

void ProjectNodeReader::setPropsWithFlatBuffers(e2d::Node* node, const flatbuffers::Table* options)
{
    const auto* projectNode = reinterpret_cast<const CsbProjectNodeOptions*>(options);
    NodeReader::applyNodeOptions(node, projectNode ? projectNode->nodeOptions() : nullptr);
}

e2d::Node* ProjectNodeReader::createNodeWithFlatBuffers(const flatbuffers::Table* options)
{
    return nullptr;
}

} // namespace editor
