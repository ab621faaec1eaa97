/*
 * Keeps one process-wide, lazily created cache of sprite frames keyed by name, filled from
 * property-list sprite sheets. addSpriteFramesWithFile and its two variants get a texture and the
 * sheet's dictionary, then hand both to addSpriteFramesWithDictionary. That method picks the
 * sheet's format once, turns each entry into a frame through makeFrame, and records format 3
 * aliases as it goes. The set of loaded sheet names is what stops a sheet from being read twice;
 * the add paths fill it and the remove paths take names out of it again. Lookups try the frame map
 * first and the alias map second.
 */
#include "engine/scene/SpriteFrameCache.h"

#include "engine/core/Geometry.h"
#include "engine/core/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Director.h"
#include "engine/scene/SpriteFrame.h"

#include <cstdlib>
#include <vector>

namespace e2d {

namespace {

// Only a reserve hint for the frame and alias maps; both grow past it as sheets add frames.
constexpr size_t kInitialFrames = 20;

SpriteFrameCache* s_sharedSpriteFrameCache = nullptr;

// The entry's value under `key`, or a NONE value when it has none.
const Value& entryValue(const ValueMap& entry, const char* key)
{
    // A function-local static rather than a temporary, so the reference handed back for a missing
    // key stays valid after the call returns.
    static const Value kNone;
    auto it = entry.find(key);
    return it == entry.end() ? kNone : it->second;
}

float floatOf(const ValueMap& entry, const char* key)
{
    return entryValue(entry, key).asFloat();
}

std::string stringOf(const ValueMap& entry, const char* key)
{
    return entryValue(entry, key).asString();
}

// The texture of a sheet without "textureFileName": its name with ".png" in
// place of the extension ("ui/icons.plist" gives "ui/icons.png").
std::string defaultTexturePath(const std::string& sheet)
{
    // rfind takes the last dot, so only the final extension is replaced. A name with no dot just
    // gets ".png" appended ("icons" gives "icons.png").
    const size_t dot = sheet.rfind('.');
    return (dot == std::string::npos ? sheet : sheet.substr(0, dot)) + ".png";
}

} // namespace

SpriteFrameCache* SpriteFrameCache::getInstance()
{
    // Created and initialised on the first call. After destroyInstance the next call builds a
    // fresh, empty cache.
    if (!s_sharedSpriteFrameCache) {
        s_sharedSpriteFrameCache = new SpriteFrameCache();
        s_sharedSpriteFrameCache->init();
    }
    return s_sharedSpriteFrameCache;
}

void SpriteFrameCache::destroyInstance()
{
    // Releasing alone would leave a dangling pointer. Nulling it as well is what lets getInstance
    // create a new cache.
    E2D_SAFE_RELEASE_NULL(s_sharedSpriteFrameCache);
}

SpriteFrameCache::~SpriteFrameCache() = default;

bool SpriteFrameCache::init()
{
    _spriteFrames.reserve(kInitialFrames);
    _spriteFramesAliases.reserve(kInitialFrames);
    _loadedFileNames.clear();
    return true;
}

ValueMap SpriteFrameCache::readSheet(const std::string& sheet)
{
    FileUtils* files = FileUtils::getInstance();
    return files->getValueMapFromFile(files->fullPathForFilename(sheet));
}

void SpriteFrameCache::addSpriteFramesWithFile(const std::string& sheet)
{
    FileUtils* files = FileUtils::getInstance();
    const std::string fullPath = files->fullPathForFilename(sheet);
    // The path check runs before the loaded-set check, so a sheet that can no longer be found logs
    // even if it was loaded earlier.
    if (fullPath.empty()) {
        log("SpriteFrameCache: sprite sheet '%s' not found", sheet.c_str());
        return;
    }
    // Keyed by the name as the caller wrote it, not by the full path, so two spellings of one file
    // count as two sheets.
    if (isSpriteFramesWithFileLoaded(sheet)) {
        return;
    }

    const ValueMap dictionary = files->getValueMapFromFile(fullPath);

    std::string texturePath;
    auto metadata = dictionary.find("metadata");
    if (metadata != dictionary.end()) {
        const std::string name = stringOf(metadata->second.asValueMap(), "textureFileName");
        if (!name.empty()) {
            // The metadata name is resolved against the sheet's own location rather than the
            // search paths alone.
            texturePath = files->fullPathFromRelativeFile(name, sheet);
        }
    }
    // Also taken when metadata exists but has no texture name, or an empty one.
    if (texturePath.empty()) {
        texturePath = defaultTexturePath(sheet);
    }

    Texture2D* texture = Director::getInstance()->getTextureCache()->addImage(texturePath);
    if (!texture) {
        log("SpriteFrameCache: texture '%s' of sprite sheet '%s' could not be loaded", texturePath.c_str(),
            sheet.c_str());
        return;
    }
    addSpriteFramesWithDictionary(dictionary, texture);
    _loadedFileNames.insert(sheet);
}

void SpriteFrameCache::addSpriteFramesWithFileAndTexture(const std::string& sheet, Texture2D* texture)
{
    // There is no path check here. An unreadable sheet reaches addSpriteFramesWithDictionary as an
    // empty dictionary, which only logs, and the name is still recorded below.
    if (isSpriteFramesWithFileLoaded(sheet)) {
        return;
    }
    addSpriteFramesWithDictionary(readSheet(sheet), texture);
    _loadedFileNames.insert(sheet);
}

void SpriteFrameCache::addSpriteFramesWithFileAndTextureName(const std::string& sheet,
                                                             const std::string& textureFileName)
{
    // The image is loaded first, so the sheet is read and recorded only when the texture exists.
    if (Texture2D* texture = Director::getInstance()->getTextureCache()->addImage(textureFileName)) {
        addSpriteFramesWithFileAndTexture(sheet, texture);
    } else {
        log("SpriteFrameCache: texture '%s' for sprite sheet '%s' could not be loaded", textureFileName.c_str(),
            sheet.c_str());
    }
}

SpriteFrame* SpriteFrameCache::makeFrame(const ValueMap& entry, int format, Texture2D* texture)
{
    // The caller has already limited format to 0 to 3, so the default branch is not reached from
    // addSpriteFramesWithDictionary.
    switch (format) {
    case 0: {
        const Rect rect(floatOf(entry, "x"), floatOf(entry, "y"), floatOf(entry, "width"),
                        floatOf(entry, "height"));
        const Vec2 offset(floatOf(entry, "offsetX"), floatOf(entry, "offsetY"));
        // Some tools wrote negative original sizes; the size is their magnitude.
        const int originalWidth = std::abs(entryValue(entry, "originalWidth").asInt());
        const int originalHeight = std::abs(entryValue(entry, "originalHeight").asInt());
        return SpriteFrame::createWithTexture(texture, rect, false, offset,
                                              Size(static_cast<float>(originalWidth),
                                                   static_cast<float>(originalHeight)));
    }
    case 1:
    case 2: {
        const Rect rect = RectFromString(stringOf(entry, "frame"));
        // Format 1 entries never come out rotated, even when they have a "rotated" key; only
        // format 2 reads it.
        const bool rotated = format == 2 && entryValue(entry, "rotated").asBool();
        return SpriteFrame::createWithTexture(texture, rect, rotated, PointFromString(stringOf(entry, "offset")),
                                              SizeFromString(stringOf(entry, "sourceSize")));
    }
    case 3: {
        const Rect textureRect = RectFromString(stringOf(entry, "textureRect"));
        const Size spriteSize = SizeFromString(stringOf(entry, "spriteSize"));
        // The rectangle keeps its packed position from "textureRect" but takes its size from
        // "spriteSize".
        return SpriteFrame::createWithTexture(texture, Rect(textureRect.origin, spriteSize),
                                              entryValue(entry, "textureRotated").asBool(),
                                              PointFromString(stringOf(entry, "spriteOffset")),
                                              SizeFromString(stringOf(entry, "spriteSourceSize")));
    }
    default:
        return nullptr;
    }
}

void SpriteFrameCache::addSpriteFramesWithDictionary(const ValueMap& dictionary, Texture2D* texture)
{
    auto framesEntry = dictionary.find("frames");
    // A missing or non-dictionary "frames" adds nothing. Marking the sheet as loaded is left to
    // the callers.
    if (framesEntry == dictionary.end() || framesEntry->second.getType() != Value::Type::MAP) {
        log("SpriteFrameCache: sprite sheet has no \"frames\" dictionary");
        return;
    }

    // A sheet without metadata is read as format 0.
    int format = 0;
    auto metadata = dictionary.find("metadata");
    if (metadata != dictionary.end()) {
        format = entryValue(metadata->second.asValueMap(), "format").asInt();
    }
    // Checked once for the whole sheet, so an unsupported format adds none of its frames rather
    // than only some.
    if (format < 0 || format > 3) {
        log("SpriteFrameCache: sprite sheet format %d is not supported; no frames added", format);
        return;
    }

    for (const auto& [name, value] : framesEntry->second.asValueMap()) {
        // A name already cached keeps its earlier frame. Because this check comes first, the
        // entry's aliases are not recorded either.
        if (_spriteFrames.contains(name)) {
            continue;
        }
        if (value.getType() != Value::Type::MAP) {
            log("SpriteFrameCache: frame '%s' is not a dictionary; skipped", name.c_str());
            continue;
        }
        const ValueMap& entry = value.asValueMap();
        if (format == 3) {
            // Each alias names this frame; a later sheet's alias of the same name wins.
            for (const Value& alias : entryValue(entry, "aliases").asValueVector()) {
                // Stored as a Value holding the frame's name, which getSpriteFrameByName turns
                // back into a key.
                _spriteFramesAliases[alias.asString()] = Value(name);
            }
        }
        addSpriteFrame(makeFrame(entry, format, texture), name);
    }
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& frameName)
{
    // A null frame is ignored, so nothing is stored under the name.
    if (frame) {
        _spriteFrames.insert(frameName, frame);
    }
}

void SpriteFrameCache::removeSpriteFramesFromFile(const std::string& sheet)
{
    const ValueMap dictionary = readSheet(sheet);
    // An unreadable or empty sheet removes nothing and leaves the sheet marked as loaded.
    if (dictionary.empty()) {
        return;
    }
    removeSpriteFramesFromDictionary(dictionary);
    _loadedFileNames.erase(sheet);
}

void SpriteFrameCache::removeSpriteFramesFromDictionary(const ValueMap& dictionary)
{
    auto framesEntry = dictionary.find("frames");
    if (framesEntry == dictionary.end()) {
        return;
    }
    std::vector<std::string> names;
    // Only names present in the cache are collected, then erased in one call.
    for (const auto& frame : framesEntry->second.asValueMap()) {
        if (_spriteFrames.contains(frame.first)) {
            names.push_back(frame.first);
        }
    }
    _spriteFrames.erase(names);
}

void SpriteFrameCache::removeSpriteFrameByName(const std::string& name)
{
    // Aliases naming this frame stay. getSpriteFrameByName then follows such an alias to no frame
    // and answers null.
    _spriteFrames.erase(name);
}

void SpriteFrameCache::removeSpriteFrames()
{
    _spriteFrames.clear();
    // The only removal path that also drops aliases.
    _spriteFramesAliases.clear();
    _loadedFileNames.clear();
}

SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) const
{
    // Exact names win: an alias that equals a stored frame name is never consulted.
    if (SpriteFrame* frame = _spriteFrames.at(name)) {
        return frame;
    }
    auto alias = _spriteFramesAliases.find(name);
    if (alias == _spriteFramesAliases.end()) {
        return nullptr;
    }
    const std::string key = alias->second.asString();
    // Resolves one level only. The target is looked up in the frame map, not in the aliases again,
    // so an alias of an alias gives null.
    return key.empty() ? nullptr : _spriteFrames.at(key);
}

bool SpriteFrameCache::isSpriteFramesWithFileLoaded(const std::string& sheet) const
{
    return _loadedFileNames.count(sheet) != 0;
}

} // namespace e2d
