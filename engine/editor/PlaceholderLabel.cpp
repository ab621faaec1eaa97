/*
 * Decides whether a file or sprite-frame resource can be shown and, when not, what to name as
 * missing, and builds the placeholder label and node that readers return instead. checkResource
 * only queries the file system and the sprite-frame cache; for an atlas it reads the property list
 * for its texture name but does not load the atlas. createPlaceholderNode applies the reader's own
 * options to a plain node before adding the label, so any reader passed to it must accept a plain
 * node in setPropsWithFlatBuffers.
 */
#include "engine/editor/PlaceholderLabel.h"

#include "engine/core/Log.h"
#include "engine/core/Value.h"
#include "engine/editor/CsbSceneFile.h"
#include "engine/editor/NodeReaderProtocol.h"
#include "engine/platform/FileUtils.h"
#include "engine/scene/Node.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/text/Label.h"

namespace editor {
namespace {

// The texture an atlas property list names ("metadata" / "textureFileName"),
// or "" when it names none.
std::string atlasTextureName(const std::string& plistFile)
{
    e2d::ValueMap atlas = e2d::FileUtils::getInstance()->getValueMapFromFile(plistFile);
    auto metadata = atlas.find("metadata");
    // The type check comes before asValueMap, so a "metadata" entry that is not a map gives ""
    // instead of being read as one.
    if (metadata == atlas.end() || metadata->second.getType() != e2d::Value::Type::MAP) {
        return std::string();
    }
    const e2d::ValueMap& fields = metadata->second.asValueMap();
    auto texture = fields.find("textureFileName");
    return texture != fields.end() ? texture->second.asString() : std::string();
}

} // namespace

ResourceCheck checkResource(const ResourceValues& resource)
{
    e2d::FileUtils* files = e2d::FileUtils::getInstance();
    ResourceCheck check;
    if (resource.resourceType == 0) {
        check.ready = files->isFileExist(resource.path);
        if (!check.ready) {
            check.missing = resource.path;
        }
    } else if (resource.resourceType == 1) {
        // The resource path is used as the frame name.
        check.ready = e2d::SpriteFrameCache::getInstance()->getSpriteFrameByName(resource.path) != nullptr;
        if (!check.ready) {
            if (files->isFileExist(resource.plistFile)) {
                const std::string texture = atlasTextureName(resource.plistFile);
                // Example: ui.plist exists and names ui.png, which does not exist, so missing is
                // "ui.png".
                check.missing = files->isFileExist(texture) ? std::string() : texture;
            } else {
                check.missing = resource.plistFile;
            }
        }
    }
    return check;
}

std::string missingResourceText(const std::string& name)
{
    // Example: "bg.png" gives "bg.png missed".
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
