/*
 * Builds and draws the statistics overlay. createLabels decodes the compiled-in character map into
 * a texture stored under TEXTURE_KEY and makes three retained labels from it. show updates the
 * labels' texts from the renderer's counters and queues them for drawing each frame. The three
 * labels are created together and released together, so _fpsLabel alone stands for all of them.
 * calculateMPF keeps its own smoothed value, separate from the one show uses.
 */
#include "engine/scene/StatsOverlay.h"

#include "engine/core/Log.h"
#include "engine/core/Mat4.h"
#include "engine/core/StringUtils.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Image.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/StatsDigitsImage.h"
#include "engine/text/LabelAtlas.h"

namespace e2d {

const char* const StatsOverlay::TEXTURE_KEY = "/ge_fps_images";

namespace {

// Points between the labels' baselines, at a content scale factor of 1.
constexpr float kLineSpacing = 22.0f;
// The frame-rate text changes at most this often (seconds).
constexpr float kFpsRefreshInterval = 0.1f;

} // namespace

StatsOverlay::~StatsOverlay()
{
    releaseLabels();
}

void StatsOverlay::releaseLabels()
{
    E2D_SAFE_RELEASE_NULL(_fpsLabel);
    E2D_SAFE_RELEASE_NULL(_drawCallsLabel);
    E2D_SAFE_RELEASE_NULL(_drawnVerticesLabel);
}

void StatsOverlay::createLabels(TextureCache* textureCache, float contentScaleFactor, const Vec2& origin)
{
    std::string fpsText = "00.0";
    std::string drawCallsText = "000";
    std::string verticesText = "00000";
    if (_fpsLabel) {
        // Made again (a new design resolution): keep what they show.
        fpsText = _fpsLabel->getString();
        drawCallsText = _drawCallsLabel->getString();
        verticesText = _drawnVerticesLabel->getString();
        releaseLabels();
        // Dropping the old texture frees its key for the image decoded below.
        textureCache->removeTextureForKey(TEXTURE_KEY);
        FileUtils::getInstance()->purgeCachedEntries();
    }

    // The overlay needs little colour depth.
    const PixelFormat defaultFormat = Texture2D::getDefaultAlphaPixelFormat();
    // Changed only for the texture made here and restored on both ways out below, so other
    // textures keep the default format.
    Texture2D::setDefaultAlphaPixelFormat(PixelFormat::RGBA4444);

    auto* image = new Image();
    if (!image->initWithImageData(kStatsDigitsPng, static_cast<ssize_t>(kStatsDigitsPngSize))) {
        log("StatsOverlay: the statistics character map could not be decoded; no statistics shown");
        image->release();
        Texture2D::setDefaultAlphaPixelFormat(defaultFormat);
        return;
    }
    Texture2D* texture = textureCache->addImage(image, TEXTURE_KEY);
    image->release();

    auto makeLabel = [texture, contentScaleFactor](const std::string& text) -> LabelAtlas* {
        LabelAtlas* label = LabelAtlas::create();
        // create hands back an autoreleased label. The retain keeps it alive past this frame and
        // is balanced in releaseLabels.
        label->retain();
        label->setIgnoreContentScaleFactor(true);
        label->initWithString(text, texture, ITEM_WIDTH, ITEM_HEIGHT, FIRST_CHAR);
        // With the content scale factor ignored, the label is laid out in pixels. Scaling by
        // 1/factor brings it back to points, so a factor of 2 gives a scale of 0.5.
        label->setScale(1.0f / contentScaleFactor);
        return label;
    };
    if (texture) {
        _fpsLabel = makeLabel(fpsText);
        _drawCallsLabel = makeLabel(drawCallsText);
        _drawnVerticesLabel = makeLabel(verticesText);
    } else {
        log("StatsOverlay: no texture for the statistics character map; no statistics shown");
    }
    Texture2D::setDefaultAlphaPixelFormat(defaultFormat);
    // Also reached when decoding succeeded but no texture came back; labels released above on a
    // remake then stay null.
    if (!_fpsLabel) {
        return;
    }

    // Truncated to whole points: a factor of 1 gives 22, 2 gives 11, and 3 gives 7 (from 7.33).
    const float spacing = static_cast<float>(static_cast<int>(kLineSpacing / contentScaleFactor));
    _drawnVerticesLabel->setPosition(Vec2(0, spacing * 2) + origin);
    _drawCallsLabel->setPosition(Vec2(0, spacing) + origin);
    _fpsLabel->setPosition(origin);
}

void StatsOverlay::show(float deltaTime, bool displayStats, float secondsPerFrame, Renderer* renderer)
{
    // Accumulates even while statistics are hidden, so the first shown frame refreshes the
    // frame-rate text once more than 0.1 s has passed.
    _accumulatedDt += deltaTime;
    if (!displayStats || !_fpsLabel || !renderer) {
        return;
    }

    // Exponential average weighting the new step by 0.1. From 0.016, a 0.033 s step gives 0.0177,
    // a rate of about 56.5. It advances only while the overlay is shown.
    _smoothedFrameTime = deltaTime * 0.1f + _smoothedFrameTime * 0.9f;
    _frameRate = 1.0f / _smoothedFrameTime;
    if (_accumulatedDt > kFpsRefreshInterval) {
        _fpsLabel->setString(StringUtils::format("%.1f / %.3f", _frameRate, secondsPerFrame));
        _accumulatedDt = 0.0f;
    }

    const int64_t drawCalls = renderer->getDrawnBatches();
    const int64_t vertices = renderer->getDrawnVertices();
    // Both shown counts start at 0, so a first count of 0 leaves the label's existing text.
    if (drawCalls != _shownDrawCalls) {
        _drawCallsLabel->setString(StringUtils::format("GL calls:%6lu", static_cast<unsigned long>(drawCalls)));
        _shownDrawCalls = drawCalls;
    }
    if (vertices != _shownVertices) {
        _drawnVerticesLabel->setString(StringUtils::format("GL verts:%6lu", static_cast<unsigned long>(vertices)));
        _shownVertices = vertices;
    }

    // Visited with the identity matrix as parent transform, so only each label's own position and
    // scale place it.
    _drawnVerticesLabel->visit(renderer, Mat4::IDENTITY, 0);
    _drawCallsLabel->visit(renderer, Mat4::IDENTITY, 0);
    _fpsLabel->visit(renderer, Mat4::IDENTITY, 0);
}

float StatsOverlay::calculateMPF(float frameSeconds)
{
    // Same 0.1 weight but starting from 0, so early values read low: a first 0.02 s frame gives
    // 0.002.
    _smoothedSecondsPerFrame = _smoothedSecondsPerFrame * 0.9f + frameSeconds * 0.1f;
    return _smoothedSecondsPerFrame;
}

} // namespace e2d
