#pragma once
// RenderHost: what the renderer, the GL programs and the render commands need
// from the frame driver: the matrix-stack tops, the frame clock, the renderer
// of the frame, the window size, the visiting camera, the scene's lights and
// the content scale factor.
// In the running engine the director is the host and installs itself; without
// one, a built-in BasicRenderHost answers (identity matrices, time 0, no
// renderer until one is set), so the renderer and its tests work on their own.
// Main thread only.

#include "engine/core/Geometry.h"
#include "engine/core/Mat4.h"
#include "engine/render/MatrixStack.h"
#include "engine/render/SceneLight.h"

#include <cstdint>
#include <vector>

namespace e2d {

class Renderer;

class RenderHost {
public:
    // The installed host, or the built-in BasicRenderHost when none is.
    // Never null.
    static RenderHost* get();
    // Makes `host` the one answered by get(); null goes back to the built-in
    // host. The caller keeps ownership and uninstalls before destroying it.
    static void install(RenderHost* host);
    // The built-in host (also while another is installed).
    static class BasicRenderHost* builtIn();

    virtual ~RenderHost() = default;

    // Top of a matrix stack (any type other than PROJECTION and TEXTURE
    // answers the model-view top).
    virtual const Mat4& getMatrix(MatrixStackType type) const = 0;
    // Resets the matrix stacks to one identity matrix each.
    virtual void resetMatrixStack() = 0;
    // Frames drawn since start and the animation interval (seconds); the GL
    // programs' time uniforms use their product.
    virtual uint32_t getTotalFrames() const = 0;
    virtual double getAnimationInterval() const = 0;
    // The renderer commands are queued in; null when there is none yet.
    virtual Renderer* getRenderer() const = 0;
    // Window size in points.
    virtual const Size& getWinSize() const = 0;
    // True when a camera other than the running scene's default camera is
    // visiting (culling against the window is then off).
    virtual bool isVisitingNonDefaultCamera() const = 0;
    // Depth of a model-view's translation in the visiting camera's view space.
    virtual float getDepthInView(const Mat4& transform) const = 0;
    // Lights of the running scene.
    virtual const std::vector<SceneLight>& getSceneLights() const = 0;
    // Pixels per point (textures convert their pixel sizes to points with it).
    virtual float getContentScaleFactor() const = 0;

private:
    static inline RenderHost* s_installed = nullptr;
};

// The host used when no director is installed, and by tools, tests and
// benchmarks that drive a renderer directly. Everything is settable.
class BasicRenderHost : public RenderHost {
public:
    const Mat4& getMatrix(MatrixStackType type) const override { return _matrices.top(type); }
    void resetMatrixStack() override { _matrices.reset(); }
    uint32_t getTotalFrames() const override { return _totalFrames; }
    double getAnimationInterval() const override { return _animationInterval; }
    Renderer* getRenderer() const override { return _renderer; }
    const Size& getWinSize() const override { return _winSize; }
    bool isVisitingNonDefaultCamera() const override { return _nonDefaultCamera; }
    // The camera is at the origin looking down −z: depth = −translation z.
    float getDepthInView(const Mat4& transform) const override { return -transform.m[14]; }
    const std::vector<SceneLight>& getSceneLights() const override { return _lights; }
    float getContentScaleFactor() const override { return _contentScaleFactor; }

    MatrixStack& matrices() { return _matrices; }
    void setTotalFrames(uint32_t frames) { _totalFrames = frames; }
    void setAnimationInterval(double seconds) { _animationInterval = seconds; }
    // Not retained; the caller clears it before destroying the renderer.
    void setRenderer(Renderer* renderer) { _renderer = renderer; }
    void setWinSize(const Size& size) { _winSize = size; }
    void setVisitingNonDefaultCamera(bool nonDefault) { _nonDefaultCamera = nonDefault; }
    void setContentScaleFactor(float factor) { _contentScaleFactor = factor; }
    std::vector<SceneLight>& lights() { return _lights; }

    // Everything back to the values at start: identity stacks, time 0, no
    // renderer, window 0 × 0, default camera, no lights, scale factor 1.
    void reset();

private:
    MatrixStack _matrices;
    uint32_t _totalFrames = 0;
    double _animationInterval = 1.0 / 60.0;
    Renderer* _renderer = nullptr;
    Size _winSize;
    bool _nonDefaultCamera = false;
    std::vector<SceneLight> _lights;
    float _contentScaleFactor = 1.0f;
};

inline RenderHost* RenderHost::get()
{
    if (s_installed) {
        return s_installed;
    }
    return builtIn();
}

} // namespace e2d
