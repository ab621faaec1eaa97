#pragma once
// SpriteReader: builds the sprites ("Sprite") of a flatbuffers scene file
// from CsbSpriteOptions: an image file or a sprite frame of an atlas, the
// common properties and the flips. A missing sprite frame gives an empty
// sprite with a placeholder label naming it; an image that cannot be loaded
// gives no sprite. Singleton, registered as "SpriteReader". Main thread only.

#include "engine/core/Ref.h"
#include "engine/editor/NodeReaderProtocol.h"
#include "engine/editor/ReaderSingleton.h"

namespace editor {

class SpriteReader : public ReaderInstance<SpriteReader, e2d::Ref>, public NodeReaderProtocol {
public:
    // The common properties, then "FileData" ("Path", "Type", "Plist").
    flatbuffers::Offset<flatbuffers::Table> createOptionsWithFlatBuffers(
        const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) override;
    // Gives an existing sprite the file's texture or the atlas's frame (a
    // placeholder label when neither is there), then the common properties
    // and the flips. Other nodes get the common properties only.
    void setPropsWithFlatBuffers(e2d::Node* node, const flatbuffers::Table* options) override;
    // A sprite (autoreleased), or null when the image cannot be loaded or the
    // resource type is unknown.
    e2d::Node* createNodeWithFlatBuffers(const flatbuffers::Table* options) override;

protected:
    SpriteReader() = default;
    template <class Reader>
    friend Reader* readerSingleton();
};

} // namespace editor
