// The geImage module: images the script owns, their alpha read at the
// positions the scripts were written for (y from the bottom, rows offset as
// the game expects), and 0 for pixels outside the image or images without
// four bytes per pixel.
#include "tests/game/ScriptHostFixture.h"

#include "tests/support/PngWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace e2d::test {
namespace {

constexpr int kWidth = 4;
constexpr int kHeight = 5;

// Alpha of the pixel in column x of row `row` (rows from the top of the file).
uint8_t alphaOf(int x, int row)
{
    return static_cast<uint8_t>(10 * x + 50 * row + 1);
}

class ImageBindingsTest : public ScriptHostTest {
protected:
    void SetUp() override
    {
        ScriptHostTest::SetUp();
        std::vector<uint8_t> rgba;
        for (int row = 0; row < kHeight; ++row) {
            for (int x = 0; x < kWidth; ++x) {
                rgba.insert(rgba.end(), {255, 255, 255, alphaOf(x, row)});
            }
        }
        // A 2 x 2 true-colour TGA without alpha: three bytes per pixel.
        std::string tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0};
        tga += std::string(2 * 2 * 3, '\x7f');
        ASSERT_TRUE(dir.write("bundle/opaque.tga", tga));
        ASSERT_TRUE(writePng(dir.file("bundle/mask.png"), rgba.data(), kWidth, kHeight));
        launch("");
    }
};

TEST_F(ImageBindingsTest, AlphaIsReadFromTheRowTheScriptsExpect)
{
    ASSERT_EQ(run("image = lib2d.geImage_create('mask.png')"), "");
    EXPECT_EQ(eval("type(image)"), "userdata");
    EXPECT_EQ(eval("lib2d.geImage_getClassID() .. lib2d.geImage_getClassName()"), "N3e2d5ImageEN3e2d5ImageE");

    // Row height - y + 1 from the top: y = 2 .. 5 are rows 4 .. 1.
    struct Case {
        const char* args;
        int expected;
    };
    const Case cases[] = {
        {"0, 2", alphaOf(0, 4)},
        {"3, 2", alphaOf(3, 4)},
        {"1, 5", alphaOf(1, 1)},
        {"2, 4", alphaOf(2, 2)},
        {"0, 6", alphaOf(0, 0)},
        {"2.9, 3.7", alphaOf(2, 3)}, // truncated
        // Outside the image: 0.
        {"0, 1", 0},
        {"0, 0", 0},
        {"", 0}, // missing: (0, 0)
        {"'x', 'y'", 0},
        {"0, 7", 0},
        {"-1, 3", 0},
        {"4, 3", 0},
        {"2147483647, -2147483648", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(eval(std::string("lib2d.geImage_getAlpha(image") + (c.args[0] ? ", " : "") + c.args + ")"),
                  std::to_string(c.expected));
    }
    ASSERT_EQ(run("lib2d.geImage_free(image); lib2d.geImage_free(pointer(nil))"), "");
}

TEST_F(ImageBindingsTest, ImagesWithoutFourBytesPerPixelOrDataAnswerZero)
{
    ASSERT_EQ(run("opaque = lib2d.geImage_create('opaque.tga'); missing = lib2d.geImage_create('missing.png')"), "");
    EXPECT_EQ(eval("lib2d.geImage_getAlpha(opaque, 0, 2)"), "0");
    // A file that cannot be read still gives an image to free.
    EXPECT_EQ(eval("type(missing)"), "userdata");
    EXPECT_EQ(eval("lib2d.geImage_getAlpha(missing, 0, 2)"), "0");
    ASSERT_EQ(run("lib2d.geImage_free(opaque); lib2d.geImage_free(missing)"), "");

    EXPECT_NE(run("lib2d.geImage_create()").find("bad argument #1"), std::string::npos);
    EXPECT_NE(run("lib2d.geImage_getAlpha(nil, 0, 0)").find("bad argument #1"), std::string::npos);
    EXPECT_NE(run("lib2d.geImage_free('image')").find("bad argument #1"), std::string::npos);
    // A null image or another kind of object is reported; its alpha is 0.
    EXPECT_EQ(eval("lib2d.geImage_getAlpha(pointer(nil), 0, 0)"), "0");
    EXPECT_EQ(eval("reported[1].expression .. '@' .. reported[1].file"), "image@Classes/Director");
    ASSERT_EQ(run("lib2d.geImage_free(lib2d.geNode_create())"), "");
    EXPECT_EQ(eval("#reported"), "2");
}

} // namespace
} // namespace e2d::test
