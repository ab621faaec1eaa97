#pragma once
// What the benchmarks that time whole frames share: the director's frame
// clock stepped by hand, frame times and their timing, and the GL set-up of
// their plain GLES2 loops (the floors). Each loop draws in a GL context of its
// own and makes it current before its frame. Header only; main thread.

#include "bench/support/PlainQuadProgram.h"

#include "engine/core/Mat4.h"
#include "engine/platform/linux/HeadlessSurface.h"
#include "engine/render/QuadVertex.h"
#include "engine/scene/Director.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <numeric>
#include <vector>

namespace e2d::bench {

inline double millis(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// The frame clock the director reads, moved only by step(), so that every
// frame has the same time step and loops stay in step with each other.
class SteppedClock {
public:
    static void install()
    {
        Director::setClock([](Director::TimeStamp* now) {
            now->seconds = static_cast<int64_t>(s_seconds);
            now->microseconds = static_cast<int64_t>((s_seconds - static_cast<double>(now->seconds)) * 1e6);
            return true;
        });
    }
    static void uninstall() { Director::setClock(nullptr); }
    static void step(double seconds) { s_seconds += seconds; }

private:
    static inline double s_seconds = 1000.0;
};

// Frame times in milliseconds.
struct Times {
    std::vector<double> frames;

    double mean() const { return std::accumulate(frames.begin(), frames.end(), 0.0) / frames.size(); }
    double max() const { return *std::max_element(frames.begin(), frames.end()); }
};

// The CPU time a clock has counted, in milliseconds: CLOCK_THREAD_CPUTIME_ID
// counts the calling thread alone, CLOCK_PROCESS_CPUTIME_ID every thread of
// the process (the GL driver's rendering threads too).
inline double cpuMillis(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

// What one frame cost: wall time, the CPU time of the calling thread, and
// the CPU time of the whole process (on a software rasteriser, the work of
// its rendering threads as well). The CPU times move less than the wall time
// when other programs load the machine.
struct FrameSample {
    double wall = 0;
    double threadCpu = 0;
    double processCpu = 0;
};

// Frame samples, one Times per clock.
struct FrameSamples {
    Times wall, threadCpu, processCpu;

    void add(const FrameSample& sample)
    {
        wall.frames.push_back(sample.wall);
        threadCpu.frames.push_back(sample.threadCpu);
        processCpu.frames.push_back(sample.processCpu);
    }
};

// One frame of `loop` (its makeCurrent(), then its frame()), on the three clocks.
template <typename Loop>
FrameSample sampleFrame(Loop& loop)
{
    loop.makeCurrent();
    const double thread = cpuMillis(CLOCK_THREAD_CPUTIME_ID);
    const double process = cpuMillis(CLOCK_PROCESS_CPUTIME_ID);
    const auto start = std::chrono::steady_clock::now();
    loop.frame();
    const auto end = std::chrono::steady_clock::now();
    return {millis(end - start), cpuMillis(CLOCK_THREAD_CPUTIME_ID) - thread,
            cpuMillis(CLOCK_PROCESS_CPUTIME_ID) - process};
}

// One frame of `loop` (its makeCurrent(), then its frame()), in milliseconds.
template <typename Loop>
double timeFrame(Loop& loop)
{
    return sampleFrame(loop).wall;
}

// An RGBA texture of width x height pixels with `filter` both ways, clamped.
inline GLuint createRawTexture(const uint8_t* rgba, int width, int height, GLint filter)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

// The start of a floor's frame, as the engine's: colour and depth cleared,
// the program with `projection`, the texture on unit 0, alpha blending, and
// the QuadVertex attributes read from the two buffers, which stay bound.
inline void beginRawQuadFrame(const PlainQuadProgram& program, const Mat4& projection, GLuint texture,
                              GLuint vertexBuffer, GLuint indexBuffer)
{
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    program.use(projection);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    for (GLuint a = 0; a < 3; ++a) {
        glEnableVertexAttribArray(a);
    }
    setQuadVertexAttribPointers();
}

// What a floor owns in its GL context: the texture, the program, an
// orthographic projection over width x height, and a vertex and an index
// buffer. Made and destroyed with the context current.
class RawQuadLoop {
public:
    void makeCurrent() { _surface->makeCurrent(); }

protected:
    RawQuadLoop(HeadlessSurface* surface, const uint8_t* rgba, int textureWidth, int textureHeight, GLint filter,
                int width, int height)
        : _surface(surface)
    {
        _surface->makeCurrent();
        _texture = createRawTexture(rgba, textureWidth, textureHeight, filter);
        _program = std::make_unique<PlainQuadProgram>();
        Mat4::createOrthographicOffCenter(0, static_cast<float>(width), 0, static_cast<float>(height), -1024, 1024,
                                          &_projection);
        glGenBuffers(2, _buffers);
    }

    ~RawQuadLoop()
    {
        _surface->makeCurrent();
        _program.reset();
        glDeleteBuffers(2, _buffers);
        glDeleteTextures(1, &_texture);
    }

    RawQuadLoop(const RawQuadLoop&) = delete;
    RawQuadLoop& operator=(const RawQuadLoop&) = delete;

    // Makes a buffer's storage of `bytes`, filled from `data` (or left
    // undefined when null).
    static void specifyBuffer(GLenum target, GLuint buffer, size_t bytes, const void* data, GLenum usage)
    {
        glBindBuffer(target, buffer);
        glBufferData(target, static_cast<GLsizeiptr>(bytes), data, usage);
        glBindBuffer(target, 0);
    }
    void specifyVertices(size_t bytes, const void* data, GLenum usage)
    {
        specifyBuffer(GL_ARRAY_BUFFER, _buffers[0], bytes, data, usage);
    }
    void specifyIndices(size_t bytes, const void* data, GLenum usage)
    {
        specifyBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffers[1], bytes, data, usage);
    }

    // beginRawQuadFrame with this loop's program, texture and buffers; the
    // projection moved by `origin`.
    void beginFrame(float originX = 0, float originY = 0)
    {
        Mat4 projection = _projection;
        projection.translate(originX, originY, 0);
        beginRawQuadFrame(*_program, projection, _texture, _buffers[0], _buffers[1]);
    }

private:
    HeadlessSurface* _surface;
    GLuint _texture = 0;
    std::unique_ptr<PlainQuadProgram> _program; // made in the loop's context
    Mat4 _projection;
    GLuint _buffers[2] = {0, 0};
};

} // namespace e2d::bench
