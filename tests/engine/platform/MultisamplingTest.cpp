// Multisampling of the platform views: the headless view's multisample
// framebuffer (samples asked, clamped, refused), resolved when presented
// and when read; the window's multisampled surface on SDL's off-screen
// driver, and once more in an X window inside xvfb-run when it is
// installed; and what each view says of its buffers across a swap. A
// slanted edge drawn multisampled shows intermediate values; drawn plain,
// none.

#include "engine/platform/linux/E2DHeadlessView.h"
#include "engine/platform/linux/E2DSDLView.h"
#include "tests/engine/platform/LogCapture.h"
#include "tests/support/SdlInput.h"

#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace e2d {
namespace {

// Width and height in pixels of every view and of every viewport the triangle is drawn into, so
// each read gives kSide * kSide = 1024 pixels.
constexpr int kSide = 32;
// maxSamples passes this to glGetIntegerv as the sample limit; the multisampled cases compare what
// a view kept against the value read back.
constexpr GLenum kMaxSamples = 0x8D57;
// Set for the run inside xvfb-run.
constexpr const char* kDriverVariable = "E2D_TEST_SDL_DRIVER";

// Draws a white triangle with a long slanted edge over black, with a plain
// program of its own, into the bound framebuffer.
void drawSlantedTriangle()
{
    // Compile and link results are not checked; a failed build shows up later as too few white
    // pixels in the coverage counts.
    const char* vertexSource = "attribute vec2 a_position;\n"
                               "void main() { gl_Position = vec4(a_position, 0.0, 1.0); }\n";
    const char* fragmentSource = "precision mediump float;\n"
                                 "void main() { gl_FragColor = vec4(1.0); }\n";
    auto compile = [](GLenum type, const char* source) {
        GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        return shader;
    };
    GLuint vertex = compile(GL_VERTEX_SHADER, vertexSource);
    GLuint fragment = compile(GL_FRAGMENT_SHADER, fragmentSource);
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    // The attribute is bound to location 0 before glLinkProgram because the binding only takes
    // effect at link time, and the pointer set up below uses index 0.
    glBindAttribLocation(program, 0, "a_position");
    glLinkProgram(program);
    glUseProgram(program);

    // In clip space the triangle covers 0.5 * |1.8 * 1.8 - 0.2 * 0.2| = 1.6 of the 4 units, about
    // 40% or roughly 410 of the 1024 pixels, which clears the "full > 256" checks. Its edge from
    // (0.9, -0.7) to (-0.7, 0.9) crosses pixels diagonally, so multisampling leaves grey pixels
    // along it.
    const GLfloat corners[] = {-0.9f, -0.9f, 0.9f, -0.7f, -0.7f, 0.9f};
    glViewport(0, 0, kSide, kSide);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // No buffer is bound, so glVertexAttribPointer below reads the local corners array directly
    // instead of treating it as a buffer offset.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, corners);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    // The array is turned off again before returning, so no later draw reads through a pointer
    // into this function's stack.
    glDisableVertexAttribArray(0);

    glUseProgram(0);
    glDeleteProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
}

struct Coverage {
    int full = 0;         // white pixels
    int intermediate = 0; // pixels between black and white
};

// Expects 4 bytes per pixel and reads only red. Because the triangle is white on black, red alone
// separates fully covered pixels (255), edge pixels (1 to 254) and background (0).
Coverage coverageOf(const std::vector<uint8_t>& rgba)
{
    Coverage coverage;
    for (size_t i = 0; i < rgba.size(); i += 4) {
        const uint8_t red = rgba[i];
        coverage.full += red == 255;
        coverage.intermediate += red > 0 && red < 255;
    }
    return coverage;
}

GLint maxSamples()
{
    // If the query is not recognised, glGetIntegerv writes nothing and this stays 0, which makes
    // the multisampled cases skip.
    GLint samples = 0;
    glGetIntegerv(kMaxSamples, &samples);
    return samples;
}

std::unique_ptr<E2DHeadlessView> headless(bool multiSampling, unsigned samples)
{
    return std::unique_ptr<E2DHeadlessView>(E2DHeadlessView::create(
        Rect(0, 0, kSide, kSide), kEAGLColorFormatRGBA8, kGLDepth24Stencil8OES, false, nullptr, multiSampling, samples));
}

TEST(MultisamplingTest, TheHeadlessViewDrawsEdgesWithTheSamplesItWasGiven)
{
    struct Case {
        const char* name;
        bool multiSampling;
        unsigned samples;
    };
    const Case cases[] = {
        {"plain", false, 0},
        {"4 samples", true, 4},
        {"more samples than the driver allows", true, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The view is created before maxSamples runs because that query needs the view's context
        // to be current.
        std::unique_ptr<E2DHeadlessView> view = headless(c.multiSampling, c.samples);
        ASSERT_NE(view, nullptr);
        const GLint allowed = maxSamples();
        // GTEST_SKIP ends the whole test, including any cases still left. The plain case comes
        // first in the list, so it is checked even on a driver that skips.
        if (c.multiSampling && allowed < 2) {
            GTEST_SKIP() << "this driver has no multisampled renderbuffers";
        }
        // For example, asking for 64 samples when the driver allows 8 expects 8; a plain view
        // expects 0 whatever was asked for.
        const unsigned expected = c.multiSampling ? std::min<unsigned>(c.samples, static_cast<unsigned>(allowed)) : 0;
        EXPECT_EQ(view->isMultiSampling(), c.multiSampling);
        EXPECT_EQ(view->getSamplesToUse(), expected);
        const E2DES2Renderer* buffers = view->getRenderer();
        EXPECT_EQ(buffers->msaaFrameBuffer() != 0, c.multiSampling);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        GLint bound = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        EXPECT_EQ(static_cast<GLuint>(bound), buffers->drawingFrameBuffer());

        drawSlantedTriangle();
        const Coverage coverage = coverageOf(view->readPixels());
        // The thresholds are a quarter of the pixels (256) for white and half a side (16) for edge
        // pixels. The triangle's long slanted edge crosses well over 16 pixels.
        EXPECT_GT(coverage.full, kSide * kSide / 4) << "the triangle is drawn";
        if (c.multiSampling) {
            EXPECT_GT(coverage.intermediate, kSide / 2) << "its edges are smoothed";
        } else {
            EXPECT_EQ(coverage.intermediate, 0) << "its edges are hard";
        }
        // Reading did not end the frame: the view still draws multisampled.
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        EXPECT_EQ(static_cast<GLuint>(bound), buffers->drawingFrameBuffer());
    }
}

TEST(MultisamplingTest, PresentingResolvesIntoTheDefaultFramebufferAndASizeChangeKeepsTheSamples)
{
    std::unique_ptr<E2DHeadlessView> view = headless(true, 4);
    ASSERT_NE(view, nullptr);
    if (!view->isMultiSampling()) {
        GTEST_SKIP() << "this driver has no multisampled renderbuffers";
    }
    const unsigned samples = view->getSamplesToUse();
    const E2DES2Renderer* buffers = view->getRenderer();

    drawSlantedTriangle();
    // A scissor left on by the frame does not cut the resolve.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
    view->swapBuffers();
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    glDisable(GL_SCISSOR_TEST);
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), buffers->msaaFrameBuffer()) << "the next frame draws multisampled";
    // The resolved image is read from the default framebuffer, and then the multisample
    // framebuffer is bound again so the view's binding is left as it was.
    glBindFramebuffer(GL_FRAMEBUFFER, buffers->defaultFrameBuffer());
    const Coverage presented = coverageOf(readFramebufferPixels(kSide, kSide));
    glBindFramebuffer(GL_FRAMEBUFFER, buffers->msaaFrameBuffer());
    EXPECT_GT(presented.full, kSide * kSide / 4);
    EXPECT_GT(presented.intermediate, kSide / 2);

    // Resizing to 32x16 must rebuild the buffers with the same sample count and leave a complete
    // framebuffer bound.
    view->resize(Size(kSide, kSide / 2));
    EXPECT_EQ(view->getSurfaceSize(), Size(kSide, kSide / 2));
    EXPECT_TRUE(view->isMultiSampling());
    EXPECT_EQ(view->getSamplesToUse(), samples);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
}

TEST(MultisamplingTest, AskingForNoSamplesFallsBackWithOneLogLine)
{
    // The capture begins before the view is made, so the single expected line is the one logged
    // when 0 samples are refused.
    test::LogCapture log;
    std::unique_ptr<E2DHeadlessView> view = headless(true, 0);
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->isMultiSampling());
    EXPECT_EQ(view->getSamplesToUse(), 0u);
    EXPECT_EQ(view->getRenderer()->msaaFrameBuffer(), 0u);
    EXPECT_EQ(log.count(), 1u);
    EXPECT_TRUE(log.contains("drawing without multisampling"));
    drawSlantedTriangle();
    EXPECT_EQ(coverageOf(view->readPixels()).intermediate, 0);
}

TEST(MultisamplingTest, TheHeadlessViewKeepsItsBuffersUnlessTheyAreMultisampled)
{
    std::unique_ptr<E2DHeadlessView> plain = headless(false, 0);
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->swapPreservesBuffers());
    std::unique_ptr<E2DHeadlessView> multisampled = headless(true, 4);
    ASSERT_NE(multisampled, nullptr);
    // A view that could not get multisampled buffers is plain, so it must then report that its
    // buffers are kept.
    EXPECT_EQ(multisampled->swapPreservesBuffers(), !multisampled->isMultiSampling());
}

// --- the window ---------------------------------------------------------------------------

class WindowMultisamplingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // When the variable is set, its value is used as SDL's video driver; otherwise SDL's
        // off-screen driver is used. The hint has to be set before a window is made.
        const char* driver = std::getenv(kDriverVariable);
        inXWindow = driver != nullptr;
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driver ? driver : "offscreen");
    }
    // The hint is cleared so that later tests in the same process do not inherit the driver chosen
    // here.
    void TearDown() override { SDL_ResetHint(SDL_HINT_VIDEODRIVER); }

    std::unique_ptr<E2DSDLView> window(bool multiSampling, unsigned samples)
    {
        std::unique_ptr<E2DSDLView> view(E2DSDLView::create("samples", Rect(0, 0, kSide, kSide),
                                                            kEAGLColorFormatRGBA8, kGLDepth24Stencil8OES, false,
                                                            nullptr, multiSampling, samples));
        if (view) {
            test::keepLoadedLibraries();
        }
        return view;
    }

    bool inXWindow = false;
};

TEST_F(WindowMultisamplingTest, TheWindowAsksSDLForTheSamplesAndReportsWhatItGot)
{
    std::unique_ptr<E2DSDLView> plain = window(false, 0);
    if (!plain) {
        GTEST_SKIP() << "SDL's off-screen driver cannot make a GL ES window here";
    }
    EXPECT_FALSE(plain->isMultiSampling());
    EXPECT_EQ(plain->getSamplesToUse(), 0u);
    drawSlantedTriangle();
    EXPECT_EQ(coverageOf(plain->readPixels()).intermediate, 0);
    // The plain window is destroyed before the multisampled one is made, so the two views never
    // exist at the same time.
    plain.reset();

    test::LogCapture log;
    std::unique_ptr<E2DSDLView> smooth = window(true, 4);
    // A refused sample count must still give a working window without multisampling, never a null
    // view.
    ASSERT_NE(smooth, nullptr) << "a driver without the samples falls back to none";
    if (!smooth->isMultiSampling()) {
        EXPECT_TRUE(log.contains("samples per pixel asked for"));
        GTEST_SKIP() << "SDL's off-screen driver gives no multisampled surface here";
    }
    // At least 4 is expected, because SDL may hand back a surface with more samples than were
    // asked for.
    EXPECT_GE(smooth->getSamplesToUse(), 4u);
    drawSlantedTriangle();
    const Coverage coverage = coverageOf(smooth->readPixels());
    EXPECT_GT(coverage.full, kSide * kSide / 4);
    EXPECT_GT(coverage.intermediate, kSide / 2);
}

TEST(WindowMultisamplingXvfbTest, AnXWindowDrawsEdgesWithTheSamplesItGot)
{
    // The child run sets this variable, so inside xvfb-run this test skips itself instead of
    // starting another child.
    if (std::getenv(kDriverVariable)) {
        GTEST_SKIP() << "already inside xvfb-run";
    }
    if (!test::xvfbRunAvailable()) {
        GTEST_SKIP() << "xvfb-run is not installed (scripts/install-deps installs it)";
    }
    const test::ChildRun run = test::runSelfUnderXvfb(
        kDriverVariable, "x11", "WindowMultisamplingTest.TheWindowAsksSDLForTheSamplesAndReportsWhatItGot");
    EXPECT_TRUE(run.ran && run.exitStatus == 0) << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
    // A skip inside the child would still pass, so the output must also show no "SKIPPED". Under X
    // the window must really get multisampled edges.
    EXPECT_EQ(run.output.find("SKIPPED"), std::string::npos) << run.output;
}

TEST_F(WindowMultisamplingTest, SamplesTheDriverCannotGiveFallBackToFewerWithOneLogLine)
{
    test::LogCapture log;
    std::unique_ptr<E2DSDLView> view = window(true, 16);
    if (!view) {
        GTEST_SKIP() << "SDL's off-screen driver cannot make a GL ES window here";
    }
    // This is queried after the window exists because the limit is read through its current
    // context.
    const GLint allowed = maxSamples();
    if (allowed >= 16) {
        GTEST_SKIP() << "this driver gives 16 samples";
    }
    EXPECT_LT(view->getSamplesToUse(), 16u);
    // A fallback to fewer samples may go all the way to none. Multisampling is reported exactly
    // when at least one sample remains.
    EXPECT_EQ(view->isMultiSampling(), view->getSamplesToUse() > 0);
    EXPECT_EQ(log.count(), 1u);
    EXPECT_TRUE(log.contains("16 samples per pixel asked for"));
}

TEST_F(WindowMultisamplingTest, TheWindowSaysWhatItsEGLSurfaceSaysOfItsBuffers)
{
    std::unique_ptr<E2DSDLView> view = window(false, 0);
    if (!view) {
        GTEST_SKIP() << "SDL's off-screen driver cannot make a GL ES window here";
    }
    bool preserved = false;
    // With no EGL context current, the expected answer stays false: the buffers are reported as
    // not kept across a swap.
    if (eglGetCurrentContext() != EGL_NO_CONTEXT) {
        EGLint behavior = 0;
        ASSERT_TRUE(eglQuerySurface(eglGetCurrentDisplay(), eglGetCurrentSurface(EGL_DRAW), EGL_SWAP_BEHAVIOR,
                                    &behavior));
        preserved = behavior == EGL_BUFFER_PRESERVED;
    }
    EXPECT_EQ(view->swapPreservesBuffers(), preserved);
}

} // namespace
} // namespace e2d
