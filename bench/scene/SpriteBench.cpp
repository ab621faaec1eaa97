// Sprite throughput in the manner of the classic "bunnymark": N sprites
// (1,000 and 10,000; 2 and 32 pixels square) cut from one texture fall,
// bounce off the floor and walls of a 1136 x 640 window, moved every frame
// by one scheduled update, and are drawn into a headless surface. The same
// quads are drawn four ways, frame by frame in turn, the engine in a GL
// context of its own and each of the others in its own:
//
//   engine  sprites under the director's running scene on a headless GL
//           view: each frame is the director's main loop (its scheduler moves
//           them, the scene is rendered and presented; colour is cleared
//           first, and depth only when something drew with it since its
//           last clear), with the frame clock stepped 1/60 s a frame. It
//           runs twice, in its default 3D projection and in the 2D one (what
//           "e2d.gl.projection" = "2d" chooses), each with a herd of its own;
//   floor   a plain GLES2 loop written here: the same motion on plain
//           arrays, the quads written into one client array, uploaded into a
//           buffer made once, and drawn with a single draw call (colour and
//           depth cleared first, like the engine);
//   peer    SDL2's 2D renderer on its GLES2 driver over SDL's offscreen
//           video driver, checked to draw with OpenGL ES through EGL, one
//           SDL_RenderCopyF per sprite (SDL clears colour only).
//
// Every frame ends with glFinish, so a frame time is the time to get the
// sprites onto the surface. After a warm-up, 100 frames of each are timed;
// the figures are the mean, median and maximum frame time, the mean cost per
// sprite, and the mean CPU time per sprite of the main thread and of the
// whole process (which takes in the software rasteriser's threads, and moves
// less than wall time on a loaded machine). Ratios compare mean frame times. The 2-pixel sprites leave the rasteriser almost no pixels to fill,
// so their ratios carry the targets; the 32-pixel figures are reported only.

#include "bench/support/BenchMain.h"
#include "bench/support/FrameLoops.h"
#include "bench/support/PlainQuadProgram.h"

#include "engine/core/AutoreleasePool.h"
#include "engine/core/Log.h"
#include "engine/core/Scheduler.h"
#include "engine/platform/linux/GLViewImpl.h"
#include "engine/platform/linux/HeadlessSurface.h"
#include "engine/render/QuadVertex.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace e2d::bench {
namespace {

constexpr int kWidth = 1136;
constexpr int kHeight = 640;
constexpr int kTextureSide = 32;
constexpr float kStep = 1.0f / 60.0f;
constexpr int kWarmUpFrames = 30;
constexpr int kMeasuredFrames = 100;
// The targets hold for the small sprites, which leave the rasteriser little to do.
constexpr int kTargetSize = 2;
constexpr double kFloorRatio = 1.3;
constexpr double kPeerRatio = 1.0;
// In the 2D projection the engine draws flat, as the floor does.
constexpr double kFlatFloorRatio = 1.2;

// --- the motion shared by the three loops ---------------------------------------------

struct Bunny {
    float x, y, vx, vy;
};

// Falling, bouncing sprites (positions are their centres). Every loop
// owns one, started from the same seed, so all draw the same quads.
class Herd {
public:
    Herd(int count, float size) : _half(size / 2), _bunnies(static_cast<size_t>(count))
    {
        for (Bunny& b : _bunnies) {
            b = {random() * kWidth, random() * kHeight, random() * 240 - 120, random() * 120 - 60};
        }
    }

    void step(float dt)
    {
        constexpr float kGravity = 750.0f;
        const float right = kWidth - _half;
        const float top = kHeight - _half;
        for (Bunny& b : _bunnies) {
            b.x += b.vx * dt;
            b.y += b.vy * dt;
            b.vy -= kGravity * dt;
            if (b.x > right) {
                b.vx = -b.vx;
                b.x = right;
            } else if (b.x < _half) {
                b.vx = -b.vx;
                b.x = _half;
            }
            if (b.y < _half) {
                b.vy = -b.vy * 0.85f;
                b.y = _half;
                if (random() > 0.5f) {
                    b.vy += random() * 360;
                }
            } else if (b.y > top) {
                b.vy = 0;
                b.y = top;
            }
        }
    }

    const std::vector<Bunny>& bunnies() const { return _bunnies; }

private:
    float random()
    {
        _seed = _seed * 1664525u + 1013904223u;
        return static_cast<float>(_seed >> 8) / static_cast<float>(1u << 24);
    }

    float _half;
    std::vector<Bunny> _bunnies;
    uint32_t _seed = 20240611u;
};

// The sprite image: a rounded, shaded blob on transparency, not premultiplied.
std::vector<uint8_t> bunnyPixels()
{
    std::vector<uint8_t> rgba(kTextureSide * kTextureSide * 4);
    for (int y = 0; y < kTextureSide; ++y) {
        for (int x = 0; x < kTextureSide; ++x) {
            const float dx = (x + 0.5f) / kTextureSide - 0.5f;
            const float dy = (y + 0.5f) / kTextureSide - 0.5f;
            const bool inside = dx * dx + dy * dy < 0.24f;
            uint8_t* p = &rgba[static_cast<size_t>((y * kTextureSide + x) * 4)];
            p[0] = static_cast<uint8_t>(150 + x * 3);
            p[1] = static_cast<uint8_t>(120 + y * 4);
            p[2] = 230;
            p[3] = inside ? 255 : 0;
        }
    }
    return rgba;
}

// The part of the texture a sprite of `size` pixels shows: the whole image,
// or a piece of its opaque middle.
Rect spriteRegion(float size)
{
    const float origin = (kTextureSide - size) / 2;
    return Rect(origin, origin, size, size);
}

// --- the engine ------------------------------------------------------------------------

class EngineLoop {
public:
    EngineLoop(int count, float size, Texture2D* texture, GLViewImpl* view)
        : _herds{Herd(count, size), Herd(count, size)}, _view(view)
    {
        Director* director = Director::getInstance();
        Scene* scene = Scene::create();
        for (const Bunny& b : _herds[0].bunnies()) {
            Sprite* sprite = Sprite::createWithTextureRect(texture, spriteRegion(size));
            sprite->setPosition(b.x, b.y);
            scene->addChild(sprite);
            _sprites.push_back(sprite);
        }
        // One update moves the whole herd, as a game's scene does.
        scene->scheduleCallback(
            [this](float dt) {
                Herd& herd = _herds[_active];
                herd.step(dt);
                const std::vector<Bunny>& bunnies = herd.bunnies();
                for (size_t i = 0; i < bunnies.size(); ++i) {
                    _sprites[i]->setPosition(bunnies[i].x, bunnies[i].y);
                }
            },
            0.0f, Scheduler::REPEAT_FOREVER, 0.0f, "bunnies");
        // The scene runs from the next frame (a warm-up frame).
        director->replaceScene(scene);
    }

    // Makes the view current and draws the next frames in `projection`
    // (what "e2d.gl.projection" chooses at start-up), moving that
    // projection's own herd: each projection's frames see the same motion as
    // the other loops'.
    void makeCurrent(Director::Projection projection)
    {
        _view->makeCurrent();
        Director* director = Director::getInstance();
        if (director->getProjection() != projection) {
            director->setProjection(projection);
        }
        _active = projection == Director::PROJECTION_2D ? 1 : 0;
    }

    // The director's frame: time step, scheduler, clear, visit, render, present.
    void frame()
    {
        // One fixed step per frame, so that all the loops move their sprites alike.
        SteppedClock::step(kStep);
        Director::getInstance()->mainLoop();
        glFinish();
    }

private:
    Herd _herds[2]; // the default projection's, the 2D projection's
    size_t _active = 0;
    GLViewImpl* _view;
    std::vector<Sprite*> _sprites; // held by the scene
};

// The engine's frames in one projection.
class ProjectedEngineLoop {
public:
    ProjectedEngineLoop(EngineLoop* engine, Director::Projection projection)
        : _engine(engine), _projection(projection)
    {
    }

    void makeCurrent() { _engine->makeCurrent(_projection); }
    void frame() { _engine->frame(); }

private:
    EngineLoop* _engine;
    Director::Projection _projection;
};

// --- the floor: a plain GLES2 single-batch loop ----------------------------------------

class RawGLLoop : public RawQuadLoop {
public:
    RawGLLoop(int count, float size, const std::vector<uint8_t>& pixels, HeadlessSurface* surface)
        : RawQuadLoop(surface, pixels.data(), kTextureSide, kTextureSide, GL_LINEAR, kWidth, kHeight),
          _herd(count, size), _half(size / 2)
    {
        const Rect region = spriteRegion(size);
        _u1 = region.origin.x / kTextureSide;
        _v1 = region.origin.y / kTextureSide;
        _u2 = (region.origin.x + region.size.width) / kTextureSide;
        _v2 = (region.origin.y + region.size.height) / kTextureSide;

        std::vector<uint16_t> indices(static_cast<size_t>(count) * 6);
        fillQuadIndices(indices.data(), static_cast<size_t>(count));
        specifyIndices(indices.size() * sizeof(uint16_t), indices.data(), GL_STATIC_DRAW);
        _quads.resize(static_cast<size_t>(count));
        // The vertex storage is made once; each frame replaces its contents.
        specifyVertices(_quads.size() * sizeof(VertexQuad), nullptr, GL_DYNAMIC_DRAW);
    }

    void frame()
    {
        _herd.step(kStep);
        // Write every quad into one array: the least a batcher must do.
        const Color4B white(255, 255, 255, 255);
        const std::vector<Bunny>& bunnies = _herd.bunnies();
        for (size_t i = 0; i < bunnies.size(); ++i) {
            const float x1 = bunnies[i].x - _half, x2 = bunnies[i].x + _half;
            const float y1 = bunnies[i].y - _half, y2 = bunnies[i].y + _half;
            VertexQuad& q = _quads[i];
            q.tl = {Vec3(x1, y2, 0), white, Tex2F(_u1, _v1)};
            q.bl = {Vec3(x1, y1, 0), white, Tex2F(_u1, _v2)};
            q.tr = {Vec3(x2, y2, 0), white, Tex2F(_u2, _v1)};
            q.br = {Vec3(x2, y1, 0), white, Tex2F(_u2, _v2)};
        }
        beginFrame();
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(_quads.size() * sizeof(VertexQuad)),
                        _quads.data());
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(_quads.size() * 6), GL_UNSIGNED_SHORT, nullptr);
        glFinish();
    }

private:
    Herd _herd;
    float _half;
    float _u1 = 0, _v1 = 0, _u2 = 1, _v2 = 1;
    std::vector<VertexQuad> _quads;
};

// --- the peer: SDL2's renderer on GLES2 ------------------------------------------------

class SdlPeer {
public:
    ~SdlPeer()
    {
        makeCurrent();
        if (_texture) {
            SDL_DestroyTexture(_texture);
        }
        if (_renderer) {
            SDL_DestroyRenderer(_renderer);
        }
        if (_window) {
            SDL_DestroyWindow(_window);
        }
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // Opens the offscreen window and the GLES2 renderer, and checks that it
    // really draws with OpenGL ES through EGL. False (logged) when not.
    bool open(const std::vector<uint8_t>& pixels)
    {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengles2");
        SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
        // Linear filtering, as the engine's textures and the floor's.
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            log("bench_sprites: SDL video: %s", SDL_GetError());
            return false;
        }
        _window = SDL_CreateWindow("bench", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL);
        _renderer = _window ? SDL_CreateRenderer(_window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
        if (!_renderer) {
            log("bench_sprites: SDL renderer: %s", SDL_GetError());
            return false;
        }
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(_renderer, &info);
        _context = SDL_GL_GetCurrentContext();
        const EGLContext egl = eglGetCurrentContext();
        _eglDisplay = eglGetCurrentDisplay();
        _eglSurface = eglGetCurrentSurface(EGL_DRAW);
        _eglContext = egl;
        EGLint api = 0;
        if (egl != EGL_NO_CONTEXT) {
            eglQueryContext(eglGetCurrentDisplay(), egl, EGL_CONTEXT_CLIENT_TYPE, &api);
        }
        const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        const std::string glVersion = version ? version : "";
        log("bench_sprites: SDL %s video driver, %s renderer, EGL context %s (%s), GL_VERSION %s",
            SDL_GetCurrentVideoDriver(), info.name, egl != EGL_NO_CONTEXT ? "current" : "missing",
            api == EGL_OPENGL_ES_API ? "OpenGL ES API" : "other API", glVersion.c_str());
        if (std::string(info.name) != "opengles2" || egl == EGL_NO_CONTEXT || api != EGL_OPENGL_ES_API
            || glVersion.rfind("OpenGL ES", 0) != 0 || !_context) {
            log("bench_sprites: the SDL2 peer does not draw with OpenGL ES 2 through EGL");
            return false;
        }

        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<uint8_t*>(pixels.data()), kTextureSide, kTextureSide, 32, kTextureSide * 4,
            SDL_PIXELFORMAT_ABGR8888);
        _texture = surface ? SDL_CreateTextureFromSurface(_renderer, surface) : nullptr;
        SDL_FreeSurface(surface);
        if (!_texture) {
            log("bench_sprites: SDL texture: %s", SDL_GetError());
            return false;
        }
        SDL_SetTextureBlendMode(_texture, SDL_BLENDMODE_BLEND);
        return true;
    }

    // SDL believes its context stays current (SDL_GL_MakeCurrent does
    // nothing then), so the switch back goes through EGL itself.
    void makeCurrent() { eglMakeCurrent(_eglDisplay, _eglSurface, _eglSurface, _eglContext); }

    SDL_Renderer* renderer() const { return _renderer; }
    SDL_Texture* texture() const { return _texture; }

private:
    SDL_Window* _window = nullptr;
    SDL_Renderer* _renderer = nullptr;
    SDL_GLContext _context = nullptr;
    EGLDisplay _eglDisplay = EGL_NO_DISPLAY;
    EGLSurface _eglSurface = EGL_NO_SURFACE;
    EGLContext _eglContext = EGL_NO_CONTEXT;
    SDL_Texture* _texture = nullptr;
};

class SdlLoop {
public:
    SdlLoop(int count, float size, SdlPeer* peer) : _herd(count, size), _size(size), _peer(peer) {}

    void makeCurrent() { _peer->makeCurrent(); }

    void frame()
    {
        _herd.step(kStep);
        SDL_Renderer* renderer = _peer->renderer();
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 0);
        SDL_RenderClear(renderer);
        const Rect region = spriteRegion(_size);
        const SDL_Rect source{static_cast<int>(region.origin.x), static_cast<int>(region.origin.y),
                              static_cast<int>(region.size.width), static_cast<int>(region.size.height)};
        const float half = _size / 2;
        for (const Bunny& b : _herd.bunnies()) {
            // SDL's y runs down from the top.
            const SDL_FRect target{b.x - half, kHeight - (b.y + half), _size, _size};
            SDL_RenderCopyF(renderer, _peer->texture(), &source, &target);
        }
        SDL_RenderFlush(renderer);
        glFinish();
    }

private:
    Herd _herd;
    float _size;
    SdlPeer* _peer;
};

// --- measuring --------------------------------------------------------------------------

void reportLoop(const std::string& name, const char* loop, const FrameSamples& samples, int count)
{
    const Times& times = samples.wall;
    report(name + "." + loop + "_mean_frame", times.mean(), "ms");
    report(name + "." + loop + "_max_frame", times.max(), "ms");
    report(name + "." + loop + "_per_sprite", times.mean() * 1e6 / count, "ns");
    report(name + "." + loop + "_median_frame", median(times.frames), "ms");
    // CPU time: the main thread's, and the whole process's (with the rasteriser's threads).
    report(name + "." + loop + "_thread_cpu_per_sprite", samples.threadCpu.mean() * 1e6 / count, "ns");
    report(name + "." + loop + "_process_cpu_per_sprite", samples.processCpu.mean() * 1e6 / count, "ns");
}

// Runs the four loops in turn, frame by frame, and reports them.
void compare(int count, int size, Texture2D* texture, GLViewImpl* view, HeadlessSurface* floorSurface,
             const std::vector<uint8_t>& pixels, SdlPeer* peer)
{
    const std::string name = "sprites_" + std::to_string(size) + "px_" + std::to_string(count);
    view->makeCurrent();
    EngineLoop engine(count, static_cast<float>(size), texture, view);
    // The engine's default projection ("3d") and the flat one ("2d").
    ProjectedEngineLoop engine3d(&engine, Director::PROJECTION_3D);
    ProjectedEngineLoop engine2d(&engine, Director::PROJECTION_2D);
    RawGLLoop raw(count, static_cast<float>(size), pixels, floorSurface);
    SdlLoop sdl(count, static_cast<float>(size), peer);

    for (int i = 0; i < kWarmUpFrames; ++i) {
        sampleFrame(engine3d);
        sampleFrame(engine2d);
        sampleFrame(raw);
        sampleFrame(sdl);
    }
    FrameSamples engineTimes, engine2dTimes, rawTimes, sdlTimes;
    for (int frame = 0; frame < kMeasuredFrames; ++frame) {
        // Rotate which loop goes first so none always follows another.
        for (int i = 0; i < 4; ++i) {
            switch ((frame + i) % 4) {
            case 0:
                engineTimes.add(sampleFrame(engine3d));
                break;
            case 1:
                engine2dTimes.add(sampleFrame(engine2d));
                break;
            case 2:
                rawTimes.add(sampleFrame(raw));
                break;
            default:
                sdlTimes.add(sampleFrame(sdl));
                break;
            }
        }
    }
    engine.makeCurrent(Director::PROJECTION_3D);

    reportLoop(name, "engine", engineTimes, count);
    reportLoop(name, "engine_2d", engine2dTimes, count);
    reportLoop(name, "raw_gl", rawTimes, count);
    reportLoop(name, "sdl2", sdlTimes, count);
    report(name + ".engine_draw_calls", static_cast<double>(Director::getInstance()->getRenderer()->getDrawnBatches()),
           "count");
    const double overFloor = engineTimes.wall.mean() / rawTimes.wall.mean();
    const double overPeer = engineTimes.wall.mean() / sdlTimes.wall.mean();
    const double flatOverFloor = engine2dTimes.wall.mean() / rawTimes.wall.mean();
    const double flatOverPeer = engine2dTimes.wall.mean() / sdlTimes.wall.mean();
    if (size == kTargetSize) {
        ratio(name + "_engine_over_raw_gl", overFloor, "<=", kFloorRatio);
        ratio(name + "_engine_over_sdl2", overPeer, "<", kPeerRatio);
        ratio(name + "_engine_2d_over_raw_gl", flatOverFloor, "<=", kFlatFloorRatio);
        ratio(name + "_engine_2d_over_sdl2", flatOverPeer, "<", kPeerRatio);
    } else {
        // Large sprites measure the rasteriser more than the engine: figures only.
        report(name + ".engine_over_raw_gl", overFloor, "x");
        report(name + ".engine_over_sdl2", overPeer, "x");
        report(name + ".engine_2d_over_raw_gl", flatOverFloor, "x");
        report(name + ".engine_2d_over_sdl2", flatOverPeer, "x");
    }
}

} // namespace
} // namespace e2d::bench

int main()
{
    using namespace e2d;
    const std::vector<uint8_t> pixels = bench::bunnyPixels();

    // The peer first: its EGL context is then left alone while the others' are current.
    bench::SdlPeer peer;
    if (!peer.open(pixels)) {
        return 1;
    }

    // The floor draws in a context of its own, so that it never disturbs
    // the engine's GL state cache.
    HeadlessSurface floorSurface;
    if (!floorSurface.init(bench::kWidth, bench::kHeight)) {
        log("bench_sprites: no headless GL surface: %s", floorSurface.lastError().c_str());
        return 1;
    }

    // The engine: the director on a headless GL view, its clock stepped by the frames.
    bench::SteppedClock::install();
    Director* director = Director::getInstance();
    GLViewImpl* view = GLViewImpl::createHeadless("bench_sprites", Rect(0, 0, bench::kWidth, bench::kHeight));
    if (!view) {
        log("bench_sprites: no headless GL view");
        return 1;
    }
    director->setOpenGLView(view);

    int status = 0;
    auto* texture = new Texture2D();
    if (!texture->initWithData(pixels.data(), static_cast<ssize_t>(pixels.size()), PixelFormat::RGBA8888,
                               bench::kTextureSide, bench::kTextureSide,
                               Size(bench::kTextureSide, bench::kTextureSide))) {
        log("bench_sprites: texture upload failed");
        status = 1;
    } else {
        for (int size : {2, 32}) {
            for (int count : {1000, 10000}) {
                bench::compare(count, size, texture, view, &floorSurface, pixels, &peer);
            }
        }
    }
    view->makeCurrent();
    texture->release();
    Director::destroyInstance();
    PoolManager::getInstance()->getCurrentPool()->clear();
    bench::SteppedClock::uninstall();
    return status;
}
