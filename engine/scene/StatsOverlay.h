#pragma once
// StatsOverlay: the director's statistics display -- frame rate and seconds
// per frame, draw calls, and vertices drawn -- as three character-map labels
// stacked in the lower left of the visible area (frame rate at the bottom).
// The labels draw from the character map compiled into the program
// (StatsDigitsImage.h), registered in the texture cache under TEXTURE_KEY.
//
// The director owns one: it creates the labels when it gets a GL view (and
// again when the design resolution changes), shows them every frame while
// statistics are on -- queued after the running scene, so they are drawn in
// the same render pass -- and feeds the seconds each frame took to produce.
// Main thread only.

#include "engine/core/Vec2.h"

#include <cstdint>
#include <string>

namespace e2d {

class LabelAtlas;
class Renderer;
class TextureCache;

class StatsOverlay {
public:
    // The texture cache key of the character map.
    static const char* const TEXTURE_KEY; // "/ge_fps_images"
    // Cells of the character map, pixels, from the character ".".
    static constexpr int ITEM_WIDTH = 12;
    static constexpr int ITEM_HEIGHT = 32;
    static constexpr int FIRST_CHAR = '.';

    StatsOverlay() = default;
    ~StatsOverlay();
    StatsOverlay(const StatsOverlay&) = delete;
    StatsOverlay& operator=(const StatsOverlay&) = delete;

    // Makes the three labels (keeping their texts when they exist already,
    // with the character map decoded again). `origin` is the visible
    // origin in points. Without a decodable map there are no labels and the
    // overlay draws nothing.
    void createLabels(TextureCache* textureCache, float contentScaleFactor, const Vec2& origin);
    // Releases the labels (the director's reset).
    void releaseLabels();
    bool hasLabels() const { return _fpsLabel != nullptr; }

    // One frame: accumulates the step and, when `displayStats` and the labels
    // exist, updates their texts (the frame rate at most ten times a second,
    // the counts when they change) from the renderer's counters and queues
    // them into the renderer. Seconds.
    void show(float deltaTime, bool displayStats, float secondsPerFrame, Renderer* renderer);
    // Smooths the seconds the frame took to produce; answers the new value.
    float calculateMPF(float frameSeconds);

    float getFrameRate() const { return _frameRate; }
    LabelAtlas* getFPSLabel() const { return _fpsLabel; }
    LabelAtlas* getDrawCallsLabel() const { return _drawCallsLabel; }
    LabelAtlas* getDrawnVerticesLabel() const { return _drawnVerticesLabel; }

private:
    LabelAtlas* _fpsLabel = nullptr;           // retained
    LabelAtlas* _drawCallsLabel = nullptr;     // retained
    LabelAtlas* _drawnVerticesLabel = nullptr; // retained

    float _accumulatedDt = 0.0f;
    float _frameRate = 0.0f;
    float _smoothedFrameTime = 0.016f;
    float _smoothedSecondsPerFrame = 0.0f;
    int64_t _shownDrawCalls = 0;
    int64_t _shownVertices = 0;
};

} // namespace e2d
