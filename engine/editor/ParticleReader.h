#pragma once
// ParticleReader: builds the particle systems ("Particle") of a flatbuffers
// scene file from CsbParticleOptions: a particle property-list file and the
// common properties. The particles stay in the emitter's own space. A
// missing file gives a plain node with a placeholder label naming it; a file
// that cannot be loaded gives no node. Singleton, registered as
// "ParticleReader". Main thread only.

#include "engine/core/Ref.h"
#include "engine/editor/NodeReaderProtocol.h"
#include "engine/editor/ReaderSingleton.h"

namespace editor {

class ParticleReader : public ReaderInstance<ParticleReader, e2d::Ref>, public NodeReaderProtocol {
public:
    // The common properties, then "FileData" ("Path", "Plist"; always a file).
    flatbuffers::Offset<flatbuffers::Table> createOptionsWithFlatBuffers(
        const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) override;
    // The common properties only.
    void setPropsWithFlatBuffers(e2d::Node* node, const flatbuffers::Table* options) override;
    // A particle system or a placeholder node (autoreleased), or null.
    e2d::Node* createNodeWithFlatBuffers(const flatbuffers::Table* options) override;

protected:
    ParticleReader() = default;
    template <class Reader>
    friend Reader* readerSingleton();
};

} // namespace editor
