// Renderer cost per quad. N single-quad commands of one material (1,000 and
// 10,000), each with its own model-view, are initialised, queued, sorted and
// drawn into a headless surface, and compared with the floor: the same quads
// drawn by a plain GLES2 loop written here, which transforms them into one
// client array, uploads it and issues a single draw call. Every frame ends
// with glFinish, so a figure is the time to get the quads onto the surface.
//
// On llvmpipe rasterising dominates those figures and could hide the
// renderer's own overhead, so the "clipped" figures draw the same quads under
// a 1 x 1 scissor box: what remains is submission and vertex processing.
//
// The machine is shared, so the two loops run alternately, frame by frame,
// and each figure is the median of its frames.

#include "bench/support/BenchMain.h"
#include "bench/support/PlainQuadProgram.h"

#include "engine/core/Configuration.h"
#include "engine/core/Log.h"
#include "engine/platform/linux/HeadlessSurface.h"
#include "engine/render/GLProgramCache.h"
#include "engine/render/GLProgramState.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/QuadCommand.h"
#include "engine/render/RenderHost.h"
#include "engine/render/Renderer.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace e2d::bench {
namespace {

constexpr int kSurfaceSize = 512;
constexpr float kQuadSize = 8.0f;
constexpr double kTargetRatio = 1.3;

// The quads of one run: each with its own model-view (a translation), as
// sprites at different positions have.
struct Scene {
    std::vector<VertexQuad> quads;
    std::vector<Mat4> transforms;
};

Scene makeScene(int count)
{
    Scene scene;
    scene.quads.resize(static_cast<size_t>(count));
    scene.transforms.resize(static_cast<size_t>(count));
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    for (int i = 0; i < count; ++i) {
        const Color4B colour(static_cast<uint8_t>(i * 7), static_cast<uint8_t>(i * 13), 200, 255);
        VertexQuad& q = scene.quads[static_cast<size_t>(i)];
        q.tl = {Vec3(0, kQuadSize, 0), colour, Tex2F(0, 1)};
        q.bl = {Vec3(0, 0, 0), colour, Tex2F(0, 0)};
        q.tr = {Vec3(kQuadSize, kQuadSize, 0), colour, Tex2F(1, 1)};
        q.br = {Vec3(kQuadSize, 0, 0), colour, Tex2F(1, 0)};
        Mat4::createTranslation(next() * (kSurfaceSize - kQuadSize), next() * (kSurfaceSize - kQuadSize), 0,
                                &scene.transforms[static_cast<size_t>(i)]);
    }
    return scene;
}

Mat4 projection()
{
    Mat4 m;
    Mat4::createOrthographicOffCenter(0, kSurfaceSize, 0, kSurfaceSize, -1024, 1024, &m);
    return m;
}

// The engine path: what a frame of sprites does with the renderer.
class RendererLoop {
public:
    RendererLoop(const Scene& scene, GLuint texture, Renderer* renderer)
        : _scene(scene), _texture(texture), _renderer(renderer), _commands(scene.quads.size())
    {
        _state = GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTextureColor_noMVP");
    }

    void frame()
    {
        // The raw loop drove GL behind the state cache; start each frame clean
        // (this also resets the matrix stacks).
        GL::invalidateStateCache();
        RenderHost::builtIn()->matrices().load(MatrixStackType::PROJECTION, _projection);
        for (size_t i = 0; i < _commands.size(); ++i) {
            _commands[i].init(0.0f, _texture, _state, BlendFunc::ALPHA_PREMULTIPLIED, &_scene.quads[i], 1,
                              _scene.transforms[i], 0);
            _renderer->addCommand(&_commands[i]);
        }
        _renderer->render();
        glFinish();
    }

private:
    const Scene& _scene;
    GLuint _texture;
    Renderer* _renderer;
    GLProgramState* _state = nullptr;
    std::vector<QuadCommand> _commands;
    Mat4 _projection = projection();
};

// The floor: a plain GLES2 single-batch loop with its own program.
class RawGLLoop {
public:
    RawGLLoop(const Scene& scene, GLuint texture) : _scene(scene), _texture(texture)
    {
        const size_t count = scene.quads.size();
        std::vector<uint16_t> indices(count * 6);
        for (size_t i = 0; i < count; ++i) {
            const auto c = static_cast<uint16_t>(i * 4);
            const uint16_t quad[6] = {c, uint16_t(c + 1), uint16_t(c + 2), uint16_t(c + 3), uint16_t(c + 2),
                                      uint16_t(c + 1)};
            std::copy(quad, quad + 6, &indices[i * 6]);
        }
        glGenBuffers(2, _buffers);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffers[1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint16_t)),
                     indices.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        _vertices.resize(count * 4);
    }

    ~RawGLLoop()
    {
        glDeleteBuffers(2, _buffers);
    }

    void frame()
    {
        // Transform every quad into one array: the least a batcher must do.
        for (size_t i = 0; i < _scene.quads.size(); ++i) {
            const float* m = _scene.transforms[i].m;
            const float m0 = m[0], m1 = m[1], m2 = m[2], m4 = m[4], m5 = m[5], m6 = m[6];
            const float m8 = m[8], m9 = m[9], m10 = m[10], m12 = m[12], m13 = m[13], m14 = m[14];
            const QuadVertex* src = &_scene.quads[i].tl;
            QuadVertex* dst = &_vertices[i * 4];
            for (int v = 0; v < 4; ++v) {
                const float x = src[v].position.x, y = src[v].position.y, z = src[v].position.z;
                dst[v].position.x = m0 * x + m4 * y + m8 * z + m12;
                dst[v].position.y = m1 * x + m5 * y + m9 * z + m13;
                dst[v].position.z = m2 * x + m6 * y + m10 * z + m14;
                dst[v].color = src[v].color;
                dst[v].texCoord = src[v].texCoord;
            }
        }
        _program.use(_projection);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, _texture);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glBindBuffer(GL_ARRAY_BUFFER, _buffers[0]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(_vertices.size() * sizeof(QuadVertex)),
                     _vertices.data(), GL_DYNAMIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffers[1]);
        for (GLuint a = 0; a < 3; ++a) {
            glEnableVertexAttribArray(a);
        }
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(QuadVertex), nullptr);
        glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(QuadVertex),
                              reinterpret_cast<const GLvoid*>(12));
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(QuadVertex), reinterpret_cast<const GLvoid*>(16));
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(_scene.quads.size() * 6), GL_UNSIGNED_SHORT, nullptr);
        glFinish();
        // Leave GL as the engine expects to find it.
        for (GLuint a = 0; a < 3; ++a) {
            glDisableVertexAttribArray(a);
        }
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }

private:
    const Scene& _scene;
    GLuint _texture;
    PlainQuadProgram _program;
    GLuint _buffers[2] = {0, 0};
    std::vector<QuadVertex> _vertices;
    Mat4 _projection = projection();
};

template <typename Loop>
double timeFrame(Loop& loop)
{
    const auto start = std::chrono::steady_clock::now();
    loop.frame();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

// Runs both loops alternately and reports their median cost per quad.
void compare(const std::string& name, int count, bool clipped, GLuint texture, Renderer* renderer)
{
    const Scene scene = makeScene(count);
    RendererLoop engine(scene, texture, renderer);
    RawGLLoop raw(scene, texture);
    if (clipped) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 1, 1);
    }
    // About two seconds of frames per comparison, at least 30 of each.
    for (int i = 0; i < 3; ++i) {
        engine.frame();
        raw.frame();
    }
    renderer->setDrawnBatches(0);
    engine.frame();
    const int64_t drawCalls = renderer->getDrawnBatches();
    const double estimate = timeFrame(engine) + timeFrame(raw);
    const int rounds = std::max(30, static_cast<int>(2e9 / std::max(estimate, 1.0)));

    std::vector<double> engineTimes, rawTimes;
    for (int round = 0; round < rounds; ++round) {
        // Alternate which loop goes first so neither always follows the other.
        if (round % 2 == 0) {
            engineTimes.push_back(timeFrame(engine));
            rawTimes.push_back(timeFrame(raw));
        } else {
            rawTimes.push_back(timeFrame(raw));
            engineTimes.push_back(timeFrame(engine));
        }
    }
    if (clipped) {
        glDisable(GL_SCISSOR_TEST);
    }
    const double enginePerQuad = median(engineTimes) / count;
    const double rawPerQuad = median(rawTimes) / count;
    report(name + ".renderer_per_quad", enginePerQuad, "ns");
    report(name + ".raw_gl_per_quad", rawPerQuad, "ns");
    report(name + ".renderer_draw_calls", static_cast<double>(drawCalls), "count");
    ratio(name + "_renderer_over_raw_gl", enginePerQuad / rawPerQuad, "<=", kTargetRatio);
}

} // namespace
} // namespace e2d::bench

int main()
{
    using namespace e2d;
    HeadlessSurface surface;
    if (!surface.init(bench::kSurfaceSize, bench::kSurfaceSize)) {
        log("bench_render_quads: no headless GL surface: %s", surface.lastError().c_str());
        return 1;
    }
    Configuration::getInstance()->gatherGPUInfo();
    GL::invalidateStateCache();

    const std::vector<Color4B> pixels(64, Color4B(255, 255, 255, 255));
    GLuint texture = 0;
    glGenTextures(1, &texture);
    GL::bindTexture2D(texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

    {
        Renderer renderer;
        renderer.initGLView();
        RenderHost::builtIn()->setRenderer(&renderer);
        for (int count : {1000, 10000}) {
            const std::string suffix = std::to_string(count);
            bench::compare("render_quads_" + suffix, count, false, texture, &renderer);
            bench::compare("render_quads_clipped_" + suffix, count, true, texture, &renderer);
        }
        RenderHost::builtIn()->setRenderer(nullptr);
    }
    GLProgramStateCache::destroyInstance();
    GLProgramCache::destroyInstance();
    GL::deleteTexture(texture);
    return 0;
}
