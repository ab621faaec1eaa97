// Sprite sheets ("sheet.plist"): the property list's frames (in each of the
// four formats, with their rectangles, offsets and sizes written as text,
// and aliases) added to the sprite-frame cache against a texture, every
// frame and alias looked up, and the sheet's frames removed again.
#include "engine/render/Texture2D.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    e2d::fuzz::MemoryFiles* files = e2d::fuzz::MemoryFiles::install();
    files->clear();
    files->put("sheet.plist", data, size);

    // A texture object that was never uploaded: frames only keep it.
    auto* texture = new e2d::Texture2D();
    e2d::SpriteFrameCache* cache = e2d::SpriteFrameCache::getInstance();
    cache->addSpriteFramesWithFileAndTexture("sheet.plist", texture);

    const e2d::ValueMap sheet = files->getValueMapFromFile("sheet.plist");
    const auto frames = sheet.find("frames");
    volatile float sum = 0;
    if (frames != sheet.end()) {
        for (const auto& [name, entry] : frames->second.asValueMap()) {
            if (e2d::SpriteFrame* frame = cache->getSpriteFrameByName(name)) {
                sum = sum + frame->getRect().size.width + frame->getOffset().x + frame->getOriginalSize().height;
            }
            const auto aliases = entry.asValueMap().find("aliases");
            if (aliases != entry.asValueMap().end()) {
                for (const e2d::Value& alias : aliases->second.asValueVector()) {
                    (void)cache->getSpriteFrameByName(alias.asString());
                }
            }
        }
    }
    cache->removeSpriteFramesFromFile("sheet.plist");
    cache->removeSpriteFrames();
    texture->release();
    e2d::fuzz::drainPool();
    return 0;
}
