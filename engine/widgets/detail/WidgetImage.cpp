/*
 * Loads widget images into nine-slice or plain sprites according to the resource kind, and fits a
 * renderer to a widget's size by scale or by preferred size. loadImage picks the texture cache or
 * the sprite-frame cache from the kind. On failure it logs through logMissing, with an outcome
 * text that depends on the renderer and the kind. fitImage takes the renderer's image size after a
 * load, and writes the chosen scale back when the caller asks for it.
 */
#include "engine/widgets/detail/WidgetImage.h"

#include "engine/core/Log.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Director.h"
#include "engine/scene/Node.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/widgets/Scale9Sprite.h"

namespace e2d {
namespace ui {
namespace detail {

namespace {

// One line per failure: the owner, "sprite frame" for PLIST and "image" for any other kind, the
// name, and what became of the renderer.
void logMissing(const char* owner, const std::string& name, Widget::TextureResType kind, const char* outcome)
{
    e2d::log("%s: %s '%s' could not be loaded; %s", owner,
             kind == Widget::TextureResType::PLIST ? "sprite frame" : "image", name.c_str(), outcome);
}

constexpr const char* kKept = "the current image stays";

} // namespace

bool loadImage(Scale9Sprite* renderer, const std::string& name, Widget::TextureResType kind, const char* owner)
{
    if (!renderer) {
        return false;
    }
    // Unlike the Sprite overload, a failed load of either kind reaches the same log line and
    // leaves the renderer as it was.
    switch (kind) {
    case Widget::TextureResType::LOCAL:
        // addImage is checked first, so initWithFile runs only for a file the cache could load.
        if (Director::getInstance()->getTextureCache()->addImage(name)) {
            renderer->initWithFile(name);
            return true;
        }
        break;
    case Widget::TextureResType::PLIST:
        if (SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(name)) {
            renderer->initWithSpriteFrame(frame);
            return true;
        }
        break;
    // Any other kind answers false without logging.
    default:
        return false;
    }
    logMissing(owner, name, kind, kKept);
    return false;
}

bool loadImage(Sprite* renderer, const std::string& name, Widget::TextureResType kind, const char* owner)
{
    if (!renderer) {
        return false;
    }
    switch (kind) {
    case Widget::TextureResType::LOCAL:
        if (Director::getInstance()->getTextureCache()->addImage(name)) {
            renderer->setTexture(name);
            return true;
        }
        break;
    case Widget::TextureResType::PLIST:
        if (SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(name)) {
            renderer->setSpriteFrame(frame);
            return true;
        }
        // An unknown frame name changes nothing.
        logMissing(owner, name, kind, kKept);
        return false;
    default:
        return false;
    }
    // A file the sprite cannot take leaves it on the white stand-in texture
    // over no area: nothing shows.
    logMissing(owner, name, kind, "that image stays blank");
    renderer->setTexture(static_cast<Texture2D*>(nullptr));
    renderer->setTextureRect(Rect::ZERO);
    return false;
}

bool fitImage(Node* renderer, const Size& imageSize, const Size& size, bool keepImageSize, bool scale9, Vec2* scale)
{
    if (!renderer) {
        return false;
    }
    // Both axes are always set together, and the caller's `scale` receives exactly what the
    // renderer got.
    auto setScale = [renderer, scale](float x, float y) {
        renderer->setScaleX(x);
        renderer->setScaleY(y);
        if (scale) {
            *scale = Vec2(x, y);
        }
    };
    if (keepImageSize) {
        // A nine-slice renderer here keeps whatever scale and preferred size it already had.
        if (!scale9) {
            setScale(1, 1);
        }
    } else if (scale9) {
        // With `scale9` but a renderer that is not a Scale9Sprite, the cast fails and the renderer
        // only gets scale 1.
        if (auto* nineSlice = dynamic_cast<Scale9Sprite*>(renderer)) {
            nineSlice->setPreferredSize(size);
        }
        setScale(1, 1);
    } else if (imageSize.width <= 0 || imageSize.height <= 0) {
        setScale(1, 1);
        return false;
    } else {
        // For example, a 50×20 image in a 200×40 widget gets scale (4, 2).
        setScale(size.width / imageSize.width, size.height / imageSize.height);
    }
    // Every branch except the zero-area one ends here; a 200×40 widget puts the renderer at (100,
    // 20).
    renderer->setPosition(Vec2(size.width / 2, size.height / 2));
    return true;
}

} // namespace detail
} // namespace ui
} // namespace e2d
