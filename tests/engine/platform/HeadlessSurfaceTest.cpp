/*
 * Checks a headless GL surface. The fixture asks for a 64 by 32 surface, and the tests read back
 * its format, a cleared colour and the row order of read-back pixels. A last test calls init with
 * a zero width and expects it to fail, leaving the surface invalid with an error text and no
 * pixels.
 */
#include "tests/support/GLTest.h"

#include <GLES2/gl2.h>

namespace e2d::test {
namespace {

class HeadlessSurfaceTest : public GLTest {
protected:
    // The 64 by 32 size fixes the far corner (63, 31) checked below and the half height of 16 used
    // by the scissor test.
    HeadlessSurfaceTest() : GLTest(64, 32) {}
};

TEST_F(HeadlessSurfaceTest, HasTheRequestedFormat)
{
    EXPECT_EQ(surface.width(), 64);
    EXPECT_EQ(surface.height(), 32);
    EXPECT_EQ(surface.depthBits(), 24);
    EXPECT_EQ(surface.stencilBits(), 8);
    GLint bits[4] = {};
    glGetIntegerv(GL_RED_BITS, &bits[0]);
    glGetIntegerv(GL_GREEN_BITS, &bits[1]);
    glGetIntegerv(GL_BLUE_BITS, &bits[2]);
    glGetIntegerv(GL_ALPHA_BITS, &bits[3]);
    for (GLint b : bits) {
        EXPECT_EQ(b, 8);
    }
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    EXPECT_NE(std::string(version).find("OpenGL ES"), std::string::npos) << version;
}

TEST_F(HeadlessSurfaceTest, ClearColourReadsBack)
{
    glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    Pixels p = readBack();
    // Green 0.5 scales to 127.5 of 255, so it may read back as 127 or 128; the tolerance of 1
    // accepts either.
    EXPECT_TRUE(pixelNear(p, 0, 0, {255, 128, 0, 255}, 1));
    EXPECT_TRUE(pixelNear(p, 63, 31, {255, 128, 0, 255}, 1));
}

TEST_F(HeadlessSurfaceTest, ReadBackIsBottomUp)
{
    // Clear the bottom half red and the top half blue with a scissor; the
    // engine's coordinates put (0, 0) at the bottom-left.
    glEnable(GL_SCISSOR_TEST);
    // Rows 0 to 15 become red and rows 16 to 31 blue, so expecting red at y = 2 and blue at y = 30
    // means row 0 of readBack is the bottom row.
    glScissor(0, 0, 64, 16);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(0, 16, 64, 16);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    Pixels p = readBack();
    EXPECT_TRUE(pixelNear(p, 10, 2, {255, 0, 0, 255}));
    EXPECT_TRUE(pixelNear(p, 10, 30, {0, 0, 255, 255}));
}

TEST(HeadlessSurface, RefusesAnEmptySize)
{
    HeadlessSurface s;
    // A zero width must fail before any surface exists, so a later readPixels has nothing to
    // return.
    EXPECT_FALSE(s.init(0, 10));
    EXPECT_FALSE(s.isValid());
    EXPECT_FALSE(s.lastError().empty());
    EXPECT_TRUE(s.readPixels().empty());
}

} // namespace
} // namespace e2d::test
