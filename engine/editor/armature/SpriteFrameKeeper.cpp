/*
 * Pins the sprite frames of plist sheets with one extra reference each, grouped under the plist
 * path string as given. Adding a sheet loads it into the shared sprite-frame cache, then reads the
 * plist again for its frame names and retains what the cache returns for them. Removing takes the
 * sheet out of the cache first, then releases those references. The map is the only state, and an
 * entry exists just while its sheet is kept.
 */
#include "engine/editor/armature/SpriteFrameKeeper.h"

#include "engine/core/Value.h"
#include "engine/platform/FileUtils.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"

#include <new>

namespace editor {

SpriteFrameKeeper* SpriteFrameKeeper::getInstance()
{
    // The static is initialised once, so a failed allocation stays null on every later call too.
    static SpriteFrameKeeper* const instance = new (std::nothrow) SpriteFrameKeeper();
    return instance;
}

SpriteFrameKeeper::~SpriteFrameKeeper()
{
    for (auto& entry : _usingSpriteFrames) {
        for (e2d::SpriteFrame* frame : entry.second) {
            if (frame) {
                frame->release();
            }
        }
    }
}

void SpriteFrameKeeper::addSpriteFrameFromFile(const std::string& plistPath, const std::string& imagePath)
{
    e2d::SpriteFrameCache::getInstance()->addSpriteFramesWithFileAndTextureName(plistPath, imagePath);
    // The cache must hold the sheet before the lookup in retainSpriteFrames, or every kept entry
    // would be null.
    retainSpriteFrames(plistPath);
}

void SpriteFrameKeeper::retainSpriteFrames(const std::string& plistPath)
{
    // Keys are compared as plain strings, so "a.plist" and "./a.plist" are kept as two separate
    // sheets.
    if (_usingSpriteFrames.count(plistPath) != 0) {
        return;
    }
    e2d::FileUtils* files = e2d::FileUtils::getInstance();
    // The frame names come from the plist file itself, resolved through the search paths.
    const e2d::ValueMap sheet = files->getValueMapFromFile(files->fullPathForFilename(plistPath));
    std::vector<e2d::SpriteFrame*> frames;
    auto found = sheet.find("frames");
    if (found != sheet.end() && found->second.getType() == e2d::Value::Type::MAP) {
        e2d::SpriteFrameCache* cache = e2d::SpriteFrameCache::getInstance();
        for (const auto& entry : found->second.asValueMap()) {
            e2d::SpriteFrame* frame = cache->getSpriteFrameByName(entry.first);
            if (frame) {
                frame->retain();
            }
            frames.push_back(frame);
        }
    }
    // An entry is stored even when the plist has no "frames" map, so later retains for this path
    // add nothing until it is released.
    _usingSpriteFrames[plistPath] = std::move(frames);
}

void SpriteFrameKeeper::removeSpriteFrameFromFile(const std::string& plistPath)
{
    e2d::SpriteFrameCache::getInstance()->removeSpriteFramesFromFile(plistPath);
    releaseSpriteFrames(plistPath);
}

void SpriteFrameKeeper::releaseSpriteFrames(const std::string& plistPath)
{
    auto found = _usingSpriteFrames.find(plistPath);
    if (found == _usingSpriteFrames.end()) {
        return;
    }
    // The entry leaves the map before any release runs, so a frame destroyed by its release is
    // never reachable through getSpriteFrames.
    const std::vector<e2d::SpriteFrame*> frames = std::move(found->second);
    _usingSpriteFrames.erase(found);
    for (e2d::SpriteFrame* frame : frames) {
        if (frame) {
            frame->release();
        }
    }
}

const std::vector<e2d::SpriteFrame*>* SpriteFrameKeeper::getSpriteFrames(const std::string& plistPath) const
{
    auto found = _usingSpriteFrames.find(plistPath);
    return found != _usingSpriteFrames.end() ? &found->second : nullptr;
}

} // namespace editor
