#pragma once
// Shared pieces of the renderer tests: a fixture with a real GL ES 2.0
// context whose caches start fresh for every test (the GL state cache, the
// program caches and the built-in render host are process-wide), a captured
// engine log, and small builders for quads and textures.

#include "engine/core/AutoreleasePool.h"
#include "engine/core/Configuration.h"
#include "engine/core/Log.h"
#include "engine/render/GLExtensions.h"
#include "engine/render/GLProgram.h"
#include "engine/render/GLProgramCache.h"
#include "engine/render/GLProgramState.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/QuadVertex.h"
#include "engine/render/RenderHost.h"
#include "engine/render/Renderer.h"
#include "tests/support/GLTest.h"

#include <memory>
#include <string>
#include <vector>

namespace e2d::test {

// Collects the engine's log lines while it exists.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    const std::vector<std::string>& lines() const;
    // True when some line contains `text`.
    bool contains(const std::string& text) const;
};

// A quad covering [x, x + w] × [y, y + h] in one colour, texture (0,0)-(1,1).
VertexQuad makeQuad(float x, float y, float w, float h, Color4B color);

// A GL texture of `size` × `size` RGBA pixels, all `color`, nearest filtering,
// left bound on unit 0 (through the state cache).
GLuint makeSolidTexture(int size, Color4B color);

// A 2 × 1 texture, left texel `left`, right texel `right`.
GLuint makeTwoTexelTexture(Color4B left, Color4B right);

class RenderTest : public GLTest {
protected:
    explicit RenderTest(int size = 64) : GLTest(size, size), _size(size) {}

    void SetUp() override;
    void TearDown() override;

    // A renderer with its GL buffers, set as the host's renderer.
    Renderer* makeRenderer();

    // The shared state of a built-in program.
    static GLProgramState* builtinState(const char* key);

    BasicRenderHost* host = nullptr;
    std::unique_ptr<Renderer> renderer;

private:
    int _size;
};

} // namespace e2d::test
