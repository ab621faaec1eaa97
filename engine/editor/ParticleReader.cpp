/*
 * Converts a particle element into a CsbParticleOptions table and turns such a table back into a
 * node. createNodeWithFlatBuffers reads the resource record first. A resource that is not an
 * existing file gives a placeholder node from PlaceholderLabel, which still gets the common
 * properties through setPropsWithFlatBuffers. An existing file is loaded as a ParticleSystemQuad,
 * which then receives the same properties.
 */
#include "engine/editor/ParticleReader.h"

#include "engine/core/Log.h"
#include "engine/core/ObjectFactory.h"
#include "engine/editor/CsbFlatBuffersBuilder.h"
#include "engine/editor/CsbSceneFile.h"
#include "engine/editor/NodeReader.h"
#include "engine/editor/PlaceholderLabel.h"
#include "engine/platform/FileUtils.h"
#include "engine/scene/ParticleSystemQuad.h"

#include <tinyxml2.h>

namespace editor {
namespace {

const e2d::ObjectFactory::TypeEntry s_registration("ParticleReader", &ParticleReader::createInstance);

} // namespace

flatbuffers::Offset<flatbuffers::Table> ParticleReader::createOptionsWithFlatBuffers(
    const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder)
{
    // Both sub-objects are written before CreateCsbParticleOptions opens the table, since
    // flatbuffers needs their finished offsets.
    auto nodeOptions = NodeReader::convertNodeOptions(objectData, builder, false);
    auto fileData = CsbFlatBuffersBuilder::getInstance()->createResourceData(
        objectData ? objectData->FirstChildElement("FileData") : nullptr, builder, false);
    return tableOffset(CreateCsbParticleOptions(*builder, nodeOptions, fileData));
}

void ParticleReader::setPropsWithFlatBuffers(e2d::Node* node, const flatbuffers::Table* options)
{
    const auto* particleOptions = reinterpret_cast<const CsbParticleOptions*>(options);
    // A null table passes null on, which NodeReader reads as every field absent.
    NodeReader::applyNodeOptions(node, particleOptions ? particleOptions->nodeOptions() : nullptr);
}

e2d::Node* ParticleReader::createNodeWithFlatBuffers(const flatbuffers::Table* options)
{
    const auto* particleOptions = reinterpret_cast<const CsbParticleOptions*>(options);
    const ResourceValues file = ResourceValues::read(particleOptions ? particleOptions->fileNameData() : nullptr);
    if (file.resourceType != 0) {
        // A resource that is not a file gives a placeholder whose label names no path, only the
        // suffix.
        return createPlaceholderNode(this, options, missingResourceText(""));
    }
    // Checking existence first lets a missing file show as a placeholder instead of the null that
    // a failed load returns.
    if (!e2d::FileUtils::getInstance()->isFileExist(file.path)) {
        return createPlaceholderNode(this, options, missingResourceText(file.path));
    }
    e2d::ParticleSystemQuad* particles = e2d::ParticleSystemQuad::create(file.path);
    if (!particles) {
        e2d::log("ParticleReader: cannot load the particle file '%s'", file.path.c_str());
        return nullptr;
    }
    setPropsWithFlatBuffers(particles, options);
    particles->setPositionType(e2d::ParticleSystem::PositionType::GROUPED);
    return particles;
}

} // namespace editor
