/*
 * Drives the engine's director on a headless GL view for widget tests, with a clock the test
 * controls. SetUp installs the clock, creates the view and a running scene, and hooks the
 * after-draw event so each drawn frame's pixels are copied into _lastFrame. tick advances the
 * clock by 1/60 s and runs one main loop; frame returns the pixels that loop drew, and pixelIs and
 * expectPixels check them. Touches are sent through the view's handlers and tracked in _down, so
 * TearDown can cancel held ones before it destroys the director and caches.
 */
#include "tests/engine/widgets/WidgetStage.h"

#include "engine/core/AutoreleasePool.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListenerCustom.h"
#include "engine/platform/linux/E2DEAGLView.h"
#include "engine/render/GLProgramCache.h"
#include "engine/render/GLProgramState.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"
#include "tests/support/PngWriter.h"

#include <algorithm>
#include <cstdlib>

namespace e2d::test {

void WidgetStage::SetUp()
{
    // The director reads the time from here. For example, 100.0167 s splits into 100 seconds and
    // round(0.0167 × 1e6) = 16700 microseconds.
    Director::setClock([this](Director::TimeStamp* now) {
        now->seconds = static_cast<int64_t>(_clockSeconds);
        now->microseconds = static_cast<int64_t>((_clockSeconds - static_cast<double>(now->seconds)) * 1e6 + 0.5);
        return true;
    });
    // 8-bit RGBA, a 24-bit depth buffer and an 8-bit stencil buffer.
    GLContextAttrs attrs{8, 8, 8, 8, 24, 8};
    GLView::setGLContextAttrs(attrs);
    director = Director::getInstance();
    view = createView();
    ASSERT_NE(view, nullptr) << "no GL view";
    director->setOpenGLView(view);
    director->setProjection(Director::PROJECTION_2D);
    // After each draw, the view's pixels are read back; the frame is size x size, for example 128
    // x 128.
    director->getEventDispatcher()->addCustomEventListener(Director::EVENT_AFTER_DRAW, [this](EventCustom*) {
        _lastFrame.width = size;
        _lastFrame.height = size;
        _lastFrame.rgba = view->getPlatformView()->readPixels();
    });
    scene = Scene::create();
    director->runWithScene(scene);
    director->setNextScene();
}

GLViewImpl* WidgetStage::createView()
{
    // The view is size x size, 128 x 128 by default.
    const auto extent = static_cast<float>(size);
    return GLViewImpl::createHeadless("widgets", Rect(0, 0, extent, extent));
}

void WidgetStage::TearDown()
{
    // The GL view's touch table is shared by every view: leave it empty.
    for (intptr_t id : std::vector<intptr_t>(_down)) {
        // Iterates a copy, because touchCancel erases ids from _down.
        touchCancel(Vec2::ZERO, id);
    }
    // Drains the autorelease pool before the director is destroyed and again after, so objects
    // released during destruction are drained too.
    PoolManager::getInstance()->getCurrentPool()->clear();
    Director::destroyInstance();
    PoolManager::getInstance()->getCurrentPool()->clear();
    SpriteFrameCache::destroyInstance();
    // Programs belong to this test's GL context.
    GLProgramStateCache::destroyInstance();
    GLProgramCache::destroyInstance();
    // The next test's context must not rely on bindings cached from this one.
    GL::invalidateStateCache();
    // Removes this fixture's clock, which captures this.
    Director::setClock(nullptr);
}

void WidgetStage::tick()
{
    // Each tick is one sixtieth of a second of clock time.
    _clockSeconds += 1.0 / 60;
    director->mainLoop();
}

const Pixels& WidgetStage::frame()
{
    tick();
    return _lastFrame;
}

void WidgetStage::send(void (GLView::*handler)(int, intptr_t[], float[], float[]), const Vec2& point, intptr_t id)
{
    // The view's coordinates run down from the top.
    float x = point.x;
    // Flips y: with size 128, the point (10, 0) is sent as (10, 128).
    float y = static_cast<float>(size) - point.y;
    (view->*handler)(1, &id, &x, &y);
}

void WidgetStage::touchBegin(const Vec2& point, intptr_t id)
{
    // Remembered so TearDown can cancel it if it is never ended.
    _down.push_back(id);
    send(&GLView::handleTouchesBegin, point, id);
}

void WidgetStage::touchMove(const Vec2& point, intptr_t id)
{
    send(&GLView::handleTouchesMove, point, id);
}

void WidgetStage::touchEnd(const Vec2& point, intptr_t id)
{
    // Drops every entry with this id.
    _down.erase(std::remove(_down.begin(), _down.end(), id), _down.end());
    send(&GLView::handleTouchesEnd, point, id);
}

void WidgetStage::touchCancel(const Vec2& point, intptr_t id)
{
    _down.erase(std::remove(_down.begin(), _down.end(), id), _down.end());
    send(&GLView::handleTouchesCancel, point, id);
}

::testing::AssertionResult WidgetStage::pixelIs(int x, int y, Rgba expected, int tolerance) const
{
    // Empty until the first frame has been drawn.
    if (_lastFrame.rgba.empty()) {
        return ::testing::AssertionFailure() << "no frame drawn";
    }
    const Rgba actual = _lastFrame.at(x, y);
    // With the default tolerance of 2, any channel from 126 to 130 matches 128.
    auto near = [tolerance](int a, int b) { return std::abs(a - b) <= tolerance; };
    if (near(actual.r, expected.r) && near(actual.g, expected.g) && near(actual.b, expected.b)
        && near(actual.a, expected.a)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << actual << ", expected "
                                         << expected;
}

void WidgetStage::expectPixels(const std::vector<Probe>& probes, const std::string& context)
{
    for (const Probe& p : probes) {
        // The message is "context: what", or just what when context is empty.
        EXPECT_TRUE(pixelIs(p.x, p.y, p.expected)) << context << (context.empty() ? "" : ": ") << p.what;
    }
}

std::string WidgetStage::png(const std::string& name, int width, int height,
                             const std::function<Rgba(int x, int y)>& pixel)
{
    std::vector<uint8_t> rgba;
    // Four bytes per pixel, rows stored from the top.
    rgba.reserve(static_cast<size_t>(width * height * 4));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgba c = pixel(x, y);
            rgba.insert(rgba.end(), {c.r, c.g, c.b, c.a});
        }
    }
    const std::string path = folder.file(name);
    EXPECT_TRUE(writePng(path, rgba.data(), width, height)) << path;
    return path;
}

std::string WidgetStage::solidPng(const std::string& name, int width, int height, Rgba colour)
{
    return png(name, width, height, [colour](int, int) { return colour; });
}

void WidgetStage::solidFrame(const std::string& name, int width, int height, Rgba colour)
{
    // A unique file per call, such as frame1.png, frame2.png, so frames never overwrite each
    // other's images.
    const std::string file = "frame" + std::to_string(++_frameImages) + ".png";
    Texture2D* texture = director->getTextureCache()->addImage(solidPng(file, width, height, colour));
    ASSERT_NE(texture, nullptr) << name;
    const Rect rect(0, 0, static_cast<float>(width), static_cast<float>(height));
    // The frame covers the whole texture, unrotated, with no offset, and its original size equals
    // the rect.
    SpriteFrameCache::getInstance()->addSpriteFrame(
        SpriteFrame::createWithTexture(texture, rect, false, Vec2::ZERO, rect.size), name);
}

} // namespace e2d::test
