/*
 * Supplies the shared renderer test fixture and its helpers. Engine log lines are gathered into
 * one file-level vector through the log forwarder. Quads and nearest-filtered RGBA textures are
 * built for the tests. Each test's GL state, program caches and built-in host are reset in SetUp,
 * and torn down again in TearDown in a fixed order. Tests call makeRenderer after SetUp when they
 * need a renderer attached to the host.
 */
#include "tests/engine/render/RenderTestSupport.h"

namespace e2d::test {

namespace {

// Every LogCapture shares this one vector, so constructing a second capture wipes the lines of the
// first.
std::vector<std::string> s_lines;

void captureLine(const char* line)
{
    s_lines.emplace_back(line);
}

} // namespace

LogCapture::LogCapture()
{
    s_lines.clear();
    // Routes each engine log line to captureLine until the destructor unhooks the forwarder.
    setLogForwarder(&captureLine);
}

LogCapture::~LogCapture()
{
    // Unhooks the forwarder but keeps s_lines, so lines() stays readable until the next capture is
    // constructed.
    setLogForwarder(nullptr);
}

const std::vector<std::string>& LogCapture::lines() const
{
    return s_lines;
}

// Searches substrings, not whole lines, so a fragment such as "skipped" matches any longer message
// that contains it.
bool LogCapture::contains(const std::string& text) const
{
    for (const std::string& line : s_lines) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

VertexQuad makeQuad(float x, float y, float w, float h, Color4B color)
{
    VertexQuad quad;
    // The y axis points up: the top corners sit at y + h and take texture v = 1, and the bottom
    // corners take v = 0. For (0, 0, 8, 8) the corners span 0..8 on both axes.
    quad.tl = {Vec3(x, y + h, 0), color, Tex2F(0, 1)};
    quad.bl = {Vec3(x, y, 0), color, Tex2F(0, 0)};
    quad.tr = {Vec3(x + w, y + h, 0), color, Tex2F(1, 1)};
    quad.br = {Vec3(x + w, y, 0), color, Tex2F(1, 0)};
    return quad;
}

static GLuint makeTexture(int width, int height, const std::vector<Color4B>& pixels)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    GL::bindTexture2D(texture); // through the cache, which stays consistent
    // The texel rows are tightly packed in the vector, with no row padding.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // Nearest filtering with clamped edges keeps each texel a solid block, so the two-texel
    // texture splits a quad cleanly into two colours.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

GLuint makeSolidTexture(int size, Color4B color)
{
    // For size 2 this uploads four identical texels.
    return makeTexture(size, size, std::vector<Color4B>(static_cast<size_t>(size * size), color));
}

GLuint makeTwoTexelTexture(Color4B left, Color4B right)
{
    return makeTexture(2, 1, {left, right});
}

// Runs once per test. Each step resets process-wide state that an earlier test may have changed.
void RenderTest::SetUp()
{
    GLTest::SetUp();
    Configuration::getInstance()->gatherGPUInfo();
    host = RenderHost::builtIn();
    host->reset();
    host->setWinSize(Size(static_cast<float>(_size), static_cast<float>(_size)));
    // The cache may still hold bindings from the previous test's objects. Invalidating it makes
    // the next bind reach GL.
    GL::invalidateStateCache();
    Mat4 projection;
    // Maps x and y in 0.._size one to one onto window pixels, and z in -1024..1024, so the tests
    // can name plain pixel coordinates.
    Mat4::createOrthographicOffCenter(0, static_cast<float>(_size), 0, static_cast<float>(_size), -1024, 1024,
                                      &projection);
    host->matrices().load(MatrixStackType::PROJECTION, projection);
    glClearColor(0, 0, 0, 0);
    // Starts each test on transparent black with a cleared depth buffer, which is the {0, 0, 0, 0}
    // that empty-pixel checks expect.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void RenderTest::TearDown()
{
    // Autoreleased objects are drained first, while the renderer and the program caches they may
    // refer to still exist.
    PoolManager::getInstance()->getCurrentPool()->clear();
    renderer.reset();
    GLProgramStateCache::destroyInstance();
    GLProgramCache::destroyInstance();
    host->reset();
    // Switches the VAO and buffer-mapping extensions back on, after a pixel test may have turned
    // them off.
    glext::disableVertexArrayObjects(false);
    glext::disableMapBuffer(false);
    GLTest::TearDown();
}

Renderer* RenderTest::makeRenderer()
{
    // Replaces any renderer made earlier in the same test.
    renderer = std::make_unique<Renderer>();
    renderer->initGLView();
    // Ties the renderer to the built-in host that SetUp reset.
    host->setRenderer(renderer.get());
    return renderer.get();
}

GLProgramState* RenderTest::builtinState(const char* key)
{
    return GLProgramState::getOrCreateWithGLProgramName(key);
}

} // namespace e2d::test
