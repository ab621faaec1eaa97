/*
 * Reads sprites from a flatbuffers scene file. The XML step stores the common node options and a
 * "FileData" resource in a CsbSpriteOptions table. The setter and the creator both read that
 * resource. Resource type 0 is an image file, and in the creator type 1 is a frame name in the
 * sprite-frame cache. Both end with the common properties and the flips. They differ on failure:
 * the setter puts a placeholder label on the existing sprite, while the creator may return null.
 */
#include "engine/editor/SpriteReader.h"

#include "engine/core/Log.h"
#include "engine/core/ObjectFactory.h"
#include "engine/editor/CsbFlatBuffersBuilder.h"
#include "engine/editor/CsbSceneFile.h"
#include "engine/editor/NodeReader.h"
#include "engine/editor/PlaceholderLabel.h"
#include "engine/editor/ReaderSingleton.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"

#include <tinyxml2.h>

namespace editor {
namespace {

const e2d::ObjectFactory::TypeEntry s_registration("SpriteReader", &SpriteReader::createInstance);

// The common properties, then the flips (only ever turned on).
void applySpriteOptions(e2d::Sprite* sprite, const CsbNodeOptions* nodeOptions)
{
    NodeReader::applyNodeOptions(sprite, nodeOptions);
    if (nodeOptions && nodeOptions->flipX()) {
        sprite->setFlippedX(true);
    }
    if (nodeOptions && nodeOptions->flipY()) {
        sprite->setFlippedY(true);
    }
}

} // namespace

// Returns the one shared reader made by readerSingleton.
SpriteReader* SpriteReader::getInstance()
{
    return readerSingleton<SpriteReader>();
}

// The factory function registered above; it hands out the shared reader instead of a new one.
e2d::Ref* SpriteReader::createInstance()
{
    return getInstance();
}

flatbuffers::Offset<flatbuffers::Table> SpriteReader::createOptionsWithFlatBuffers(
    const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder)
{
    auto nodeOptions = NodeReader::convertNodeOptions(objectData, builder, false);
    auto fileData = CsbFlatBuffersBuilder::getInstance()->createResourceData(
        objectData ? objectData->FirstChildElement("FileData") : nullptr, builder, true);
    return tableOffset(CreateCsbSpriteOptions(*builder, nodeOptions, fileData));
}

void SpriteReader::setPropsWithFlatBuffers(e2d::Node* node, const flatbuffers::Table* options)
{
    const auto* spriteOptions = reinterpret_cast<const CsbSpriteOptions*>(options);
    const CsbNodeOptions* nodeOptions = spriteOptions ? spriteOptions->nodeOptions() : nullptr;
    auto* sprite = dynamic_cast<e2d::Sprite*>(node);
    if (!sprite) {
        NodeReader::applyNodeOptions(node, nodeOptions);
        return;
    }

    const ResourceValues file = ResourceValues::read(spriteOptions ? spriteOptions->fileNameData() : nullptr);
    // When the check fails, the sprite gets a placeholder label naming what is missing, and the
    // common options and flips are still applied below.
    const ResourceCheck check = checkResource(file);
    if (!check.ready) {
        addPlaceholderLabel(sprite, missingResourceText(check.missing));
    } else if (file.resourceType == 0) {
        sprite->setTexture(file.path);
    } else {
        sprite->setSpriteFrame(e2d::SpriteFrameCache::getInstance()->getSpriteFrameByName(file.path));
    }
    applySpriteOptions(sprite, nodeOptions);
}

e2d::Node* SpriteReader::createNodeWithFlatBuffers(const flatbuffers::Table* options)
{
    const auto* spriteOptions = reinterpret_cast<const CsbSpriteOptions*>(options);
    const ResourceValues file = ResourceValues::read(spriteOptions ? spriteOptions->fileNameData() : nullptr);

    e2d::Sprite* sprite = nullptr;
    // A frame missing from the cache still gives a sprite: an empty one with a label naming the
    // frame.
    if (file.resourceType == 1) {
        if (e2d::SpriteFrame* frame = e2d::SpriteFrameCache::getInstance()->getSpriteFrameByName(file.path)) {
            sprite = e2d::Sprite::createWithSpriteFrame(frame);
        } else if ((sprite = e2d::Sprite::create())) {
            addPlaceholderLabel(sprite, missingResourceText(file.path));
        }
    } else if (file.resourceType == 0) {
        // A file image that fails to load is logged, and the function returns null.
        sprite = e2d::Sprite::create(file.path);
        if (!sprite) {
            e2d::log("SpriteReader: cannot load the image '%s'", file.path.c_str());
        }
    } else {
        e2d::log("SpriteReader: unknown resource type %d for '%s'", file.resourceType, file.path.c_str());
    }
    // No sprite means no options are applied and the caller gets null.
    if (!sprite) {
        return nullptr;
    }
    applySpriteOptions(sprite, spriteOptions ? spriteOptions->nodeOptions() : nullptr);
    return sprite;
}

} // namespace editor
