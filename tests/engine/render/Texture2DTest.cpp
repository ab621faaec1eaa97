// Texture2D: pixel conversions against the table of values, unpack
// alignment, refusals (oversize, short levels, compressed data the device
// cannot take, failed uploads), upload and read-back of every uploadable
// format, sub-rectangle updates, filters and text textures.

#include "tests/engine/render/RenderTestSupport.h"
#include "tests/engine/render/TextureTestSupport.h"

#include "engine/platform/FontDefinition.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace e2d::test {
namespace {

using Bytes = std::vector<unsigned char>;
using PF = PixelFormat;

// --- conversions (no GPU) -----------------------------------------------------

struct ConversionCase {
    const char* name;
    PF from;
    Bytes source;
    PF to;
    PF answered;
    Bytes expected; // 16-bit results as little-endian bytes
};

// Each row converts its source bytes and compares both the format the converter reports and the
// bytes it produces. For example, red RGB888 to I8 gives 76, because (299*255 + 500) / 1000 = 76
// with the weights used by the luma helper further down. I8 100 to RGB565 packs 12<<11 | 25<<5 |
// 12 = 0x632C, which is stored low byte first as {0x2C, 0x63}.
TEST(Texture2DConversion, ConvertsEachPairAsTheTableSays)
{
    const ConversionCase cases[] = {
        {"white RGB888 to I8", PF::RGB888, {255, 255, 255}, PF::I8, PF::I8, {255}},
        {"red RGB888 to I8 (luma 76)", PF::RGB888, {255, 0, 0}, PF::I8, PF::I8, {76}},
        {"RGB888 to AI88 (luma, opaque)", PF::RGB888, {10, 20, 30}, PF::AI88, PF::AI88, {18, 255}},
        {"RGB888 to RGBA8888", PF::RGB888, {10, 20, 30}, PF::RGBA8888, PF::RGBA8888, {10, 20, 30, 255}},
        {"RGB888 to RGB5A1 (opaque bit)", PF::RGB888, {255, 0, 0}, PF::RGB5A1, PF::RGB5A1, {0x01, 0xF8}},
        {"RGBA8888 to RGBA4444", PF::RGBA8888, {255, 128, 0, 64}, PF::RGBA4444, PF::RGBA4444, {0x04, 0xF8}},
        {"RGBA8888 to RGB5A1", PF::RGBA8888, {255, 128, 0, 64}, PF::RGB5A1, PF::RGB5A1, {0x00, 0xFC}},
        {"RGBA8888 to RGB565", PF::RGBA8888, {255, 128, 0, 64}, PF::RGB565, PF::RGB565, {0x00, 0xFC}},
        {"RGBA8888 to A8", PF::RGBA8888, {255, 128, 0, 64}, PF::A8, PF::A8, {64}},
        {"RGBA8888 to AI88", PF::RGBA8888, {255, 128, 0, 64}, PF::AI88, PF::AI88, {151, 64}},
        {"RGBA8888 to RGB888", PF::RGBA8888, {255, 128, 0, 64}, PF::RGB888, PF::RGB888, {255, 128, 0}},
        {"I8 to RGBA8888", PF::I8, {100}, PF::RGBA8888, PF::RGBA8888, {100, 100, 100, 255}},
        {"I8 to AI88", PF::I8, {100}, PF::AI88, PF::AI88, {100, 255}},
        {"I8 to RGB565", PF::I8, {100}, PF::RGB565, PF::RGB565, {0x2C, 0x63}},
        {"I8 to RGBA4444", PF::I8, {100}, PF::RGBA4444, PF::RGBA4444, {0x6F, 0x66}},
        {"I8 to RGB5A1", PF::I8, {100}, PF::RGB5A1, PF::RGB5A1, {0x19, 0x63}},
        {"AI88 to A8", PF::AI88, {200, 10}, PF::A8, PF::A8, {10}},
        {"AI88 to I8", PF::AI88, {200, 10}, PF::I8, PF::I8, {200}},
        {"AI88 to RGB888", PF::AI88, {200, 10}, PF::RGB888, PF::RGB888, {200, 200, 200}},
        {"AI88 to RGB5A1 (transparent bit)", PF::AI88, {200, 10}, PF::RGB5A1, PF::RGB5A1, {0x72, 0xCE}},
        {"two RGB888 pixels to RGBA8888", PF::RGB888, {1, 2, 3, 4, 5, 6}, PF::RGBA8888, PF::RGBA8888,
         {1, 2, 3, 255, 4, 5, 6, 255}},
        // No converter: the data comes back unchanged in its own format.
        {"RGB888 to A8 (no alpha to take)", PF::RGB888, {1, 2, 3}, PF::A8, PF::RGB888, {1, 2, 3}},
        {"I8 to A8", PF::I8, {9}, PF::A8, PF::I8, {9}},
        {"same format", PF::RGBA8888, {1, 2, 3, 4}, PF::RGBA8888, PF::RGBA8888, {1, 2, 3, 4}},
        {"AUTO target", PF::RGB888, {1, 2, 3}, PF::AUTO, PF::RGB888, {1, 2, 3}},
        {"RGB565 source", PF::RGB565, {1, 2}, PF::RGBA8888, PF::RGB565, {1, 2}},
        {"RGBA8888 to BGRA8888", PF::RGBA8888, {1, 2, 3, 4}, PF::BGRA8888, PF::RGBA8888, {1, 2, 3, 4}},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned char* out = nullptr;
        ssize_t outLength = 0;
        const PF answered = Texture2D::convertDataToFormat(c.source.data(), static_cast<ssize_t>(c.source.size()),
                                                           c.from, c.to, &out, &outLength);
        EXPECT_EQ(answered, c.answered);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(Bytes(out, out + outLength), c.expected);
        // When the reported format equals the source format, the output points into the vector's
        // own storage. Freeing it would release memory the vector owns, so only converted buffers
        // go to std::free.
        if (answered == c.from) {
            EXPECT_EQ(out, c.source.data()); // handed back, not copied
        } else {
            std::free(out);
        }
    }
}

// The table has 13 rows, and ETC is not one of them. AUTO and NONE have no size, so the
// bits-per-pixel lookup answers 0 for both.
TEST(Texture2DConversion, FormatTableAndBitsPerPixel)
{
    const Texture2D::PixelFormatInfoMap& table = Texture2D::getPixelFormatInfoMap();
    EXPECT_EQ(table.size(), 13u);
    EXPECT_FALSE(table.at(PF::A8).alpha);
    EXPECT_EQ(table.count(PF::ETC), 0u);
    EXPECT_EQ(Texture2D::getBitsPerPixelForFormat(PF::RGB888), 24);
    EXPECT_EQ(Texture2D::getBitsPerPixelForFormat(PF::PVRTC2A), 2);
    EXPECT_EQ(Texture2D::getBitsPerPixelForFormat(PF::AUTO), 0);
    EXPECT_EQ(Texture2D::getBitsPerPixelForFormat(PF::NONE), 0);
}

// --- on the GPU ---------------------------------------------------------------

class Texture2DTest : public RenderTest {
protected:
    static constexpr int kWindow = 64;
    Texture2DTest() : RenderTest(kWindow) {}

    // The default alpha pixel format is static state, and the text test sets it to RGBA4444.
    // Resetting it to AUTO here keeps that setting from reaching later tests.
    void TearDown() override
    {
        Texture2D::setDefaultAlphaPixelFormat(PF::AUTO);
        RenderTest::TearDown();
    }

    static GLint unpackAlignment()
    {
        GLint alignment = 0;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        return alignment;
    }

    static GLint textureParameter(const Texture2D& texture, GLenum parameter)
    {
        GL::bindTexture2D(texture.getName());
        GLint value = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, parameter, &value);
        return value;
    }

    // The pixel at the centre of texel (column, row) of a 2 x 2 texture drawn over the window.
    static Rgba texelOnScreen(const Pixels& pixels, int column, int row)
    {
        return pixels.at(column * kWindow / 2 + kWindow / 4, row * kWindow / 2 + kWindow / 4);
    }

    LogCapture log;
};

// The expected alignment is the largest of 8, 4, 2 and 1 that divides one row's bytes. For
// example, 3 RGB565 pixels make a 6-byte row, which 2 divides but 4 does not.
TEST_F(Texture2DTest, UnpackAlignmentFollowsTheRowBytesOfOneLevel)
{
    struct Case {
        const char* name;
        PF format;
        int width;
        GLint expected;
    } cases[] = {
        {"3 RGB888 pixels: 9 bytes", PF::RGB888, 3, 1},
        {"2 RGBA8888 pixels: 8 bytes", PF::RGBA8888, 2, 8},
        {"1 RGBA8888 pixel: 4 bytes", PF::RGBA8888, 1, 4},
        {"1 AI88 pixel: 2 bytes", PF::AI88, 1, 2},
        {"3 RGB565 pixels: 6 bytes", PF::RGB565, 3, 2},
        {"8 A8 pixels: 8 bytes", PF::A8, 8, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // width*width*4 bytes covers a square level of every listed format, since none of them
        // uses more than 4 bytes per pixel.
        Bytes pixels(static_cast<size_t>(c.width * c.width * 4));
        Texture2D texture;
        // Alignment is forced to 4 before each upload, so a different value afterwards can only
        // come from the texture itself.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        ASSERT_TRUE(texture.initWithData(pixels.data(), static_cast<ssize_t>(pixels.size()), c.format, c.width,
                                         c.width, Size()));
        EXPECT_EQ(unpackAlignment(), c.expected);
    }

    // Several levels are packed tightly.
    Bytes level0(4 * 4 * 4), level1(2 * 2 * 4), level2(4);
    TestImage image(4, 4, PF::RGBA8888,
                    {{level0.data(), 64}, {level1.data(), 16}, {level2.data(), 4}});
    Texture2D texture;
    ASSERT_TRUE(texture.initWithImage(&image));
    EXPECT_EQ(unpackAlignment(), 1);
    EXPECT_TRUE(texture.hasMipmaps());
    EXPECT_EQ(textureParameter(texture, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_NEAREST);
}

TEST_F(Texture2DTest, RefusesOversizeShortAndUndeliverableData)
{
    // The limit comes from the device. One image one pixel too wide and another one pixel too high
    // must each be refused, and the refusal must be logged.
    const int maxSide = Configuration::getInstance()->getMaxTextureSize();
    ASSERT_GT(maxSide, 0);
    Texture2D texture;

    TestImage wide(maxSide + 1, 1, PF::RGBA8888);
    EXPECT_FALSE(texture.initWithImage(&wide));
    TestImage high(1, maxSide + 1, PF::RGBA8888);
    EXPECT_FALSE(texture.initWithImage(&high));
    EXPECT_TRUE(log.contains("above the largest texture side"));
    EXPECT_FALSE(texture.initWithImage(nullptr));

    // A level shorter than its pixels is never handed to GL.
    Bytes three(3);
    // A 2x2 RGBA8888 level needs 16 bytes, so 3 bytes must be rejected before any upload.
    EXPECT_FALSE(texture.initWithData(three.data(), 3, PF::RGBA8888, 2, 2, Size()));
    // No levels, or a format without a table row.
    EXPECT_FALSE(texture.initWithMipmaps(nullptr, 0, PF::RGBA8888, 1, 1));
    Bytes blocks(32);
    EXPECT_FALSE(texture.initWithData(blocks.data(), 32, PF::ETC, 4, 4, Size()));
    EXPECT_FALSE(texture.initWithData(blocks.data(), 32, PF::AUTO, 4, 4, Size()));
    // PVRTC data only reaches a device that takes it.
    if (!Configuration::getInstance()->supportsPVRTC()) {
        EXPECT_FALSE(texture.initWithData(blocks.data(), 32, PF::PVRTC4, 4, 4, Size()));
    }
    // After every refusal above, the texture still has no GL name, so no failed call left a
    // texture object behind.
    EXPECT_EQ(texture.getName(), 0u);
}

TEST_F(Texture2DTest, InitWithImageAnswersTheUploadsRealResult)
{
    // Sixteen 1 x 1 levels: GL refuses the levels past the largest size's chain.
    unsigned char texel[4] = {1, 2, 3, 4};
    // A 1x1 base level has a mipmap chain of a single level, so every level after the first is
    // invalid for GL. The test expects init to return false and to log the GL error rather than to
    // report success.
    std::vector<MipmapInfo> levels(Image::kMaxMipmaps, MipmapInfo{texel, 4});
    TestImage image(1, 1, PF::RGBA8888, levels);
    Texture2D texture;
    EXPECT_FALSE(texture.initWithImage(&image));
    EXPECT_TRUE(log.contains("GL error"));

    // The same image with one level uploads.
    TestImage single(1, 1, PF::RGBA8888, {{texel, 4}});
    EXPECT_TRUE(texture.initWithImage(&single));
}

TEST_F(Texture2DTest, UploadsAndReadsBackEveryUploadableFormat)
{
    // Four texels (column, row): (0,0) red, (1,0) green, (0,1) blue, (1,1) white.
    const unsigned char rgba[16] = {255, 0, 0, 255, 0, 255, 0, 200, 0, 0, 255, 100, 255, 255, 255, 0};
    // The weights are in thousandths, and +500 rounds to the nearest whole value. Green (0,255,0)
    // gives (149685 + 500) / 1000 = 150.
    auto luma = [](const unsigned char* p) {
        return static_cast<uint8_t>((299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000);
    };
    struct Case {
        const char* name;
        PF format;
        // The tolerance is the per-channel slack passed to pixelNear. It is wider for the packed
        // 16-bit formats, whose channels keep fewer bits.
        int tolerance;
    } cases[] = {
        {"RGBA8888", PF::RGBA8888, 1}, {"BGRA8888", PF::BGRA8888, 1}, {"RGB888", PF::RGB888, 1},
        {"RGB565", PF::RGB565, 4},     {"RGBA4444", PF::RGBA4444, 9}, {"RGB5A1", PF::RGB5A1, 4},
        {"A8", PF::A8, 1},             {"I8", PF::I8, 1},             {"AI88", PF::AI88, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Configuration* conf = Configuration::getInstance();
        // The BGRA8888 case is skipped on devices with neither the configuration flag nor the
        // extension.
        if (c.format == PF::BGRA8888 && !conf->supportsBGRA8888() &&
            !conf->checkForGLExtension("GL_EXT_texture_format_BGRA8888")) {
            continue;
        }
        unsigned char* data = nullptr;
        ssize_t length = 0;
        Bytes bgra;
        // The converter has no RGBA8888 to BGRA8888 path (it hands the data back unchanged), so
        // the channels are swapped by hand here.
        if (c.format == PF::BGRA8888) {
            for (int i = 0; i < 4; ++i) {
                const unsigned char* p = &rgba[i * 4];
                bgra.insert(bgra.end(), {p[2], p[1], p[0], p[3]});
            }
            data = bgra.data();
            length = 16;
        } else {
            // For the RGBA8888 case the converter returns the rgba array itself. This is why the
            // free below skips both rgba and the bgra vector's storage.
            ASSERT_EQ(Texture2D::convertDataToFormat(rgba, 16, PF::RGBA8888, c.format, &data, &length), c.format);
        }
        Texture2D texture;
        texture.setAliasTexParameters();
        ASSERT_TRUE(texture.initWithData(data, length, c.format, 2, 2, Size()));
        if (data != rgba && data != bgra.data()) {
            std::free(data);
        }
        EXPECT_EQ(texture.getPixelFormat(), c.format);
        EXPECT_EQ(texture.getPixelsWide(), 2);
        EXPECT_FLOAT_EQ(texture.getMaxS(), 1.0f);
        // Uploading raw data is expected not to mark the alpha as premultiplied.
        EXPECT_FALSE(texture.hasPremultipliedAlpha());

        glClear(GL_COLOR_BUFFER_BIT);
        drawTextureOverWindow(&texture, kWindow);
        const Pixels pixels = readBack();
        for (int i = 0; i < 4; ++i) {
            const unsigned char* p = &rgba[i * 4];
            Rgba expected{p[0], p[1], p[2], p[3]};
            switch (c.format) {
            case PF::RGB888:
            case PF::RGB565:
                expected.a = 255;
                break;
            case PF::RGBA4444:
                // A 4-bit alpha expands by *17. For example, 200 >> 4 = 12 and 12 * 17 = 204.
                expected.a = static_cast<uint8_t>((p[3] >> 4) * 17);
                break;
            case PF::RGB5A1:
                // A 1-bit alpha keeps only whether the source alpha is at least 128, so 200 reads
                // back as 255 and 100 as 0.
                expected.a = p[3] >= 128 ? 255 : 0;
                break;
            case PF::A8:
                // A8 carries only alpha, so the drawn colour channels are expected to read back as
                // zero.
                expected = Rgba{0, 0, 0, p[3]};
                break;
            case PF::I8:
                expected = Rgba{luma(p), luma(p), luma(p), 255};
                break;
            case PF::AI88:
                expected = Rgba{luma(p), luma(p), luma(p), p[3]};
                break;
            default:
                break;
            }
            // Texels are laid out row by row. i = 2 gives column 0, row 1, which is the blue
            // texel.
            const int column = i % 2;
            const int row = i / 2;
            EXPECT_TRUE(pixelNear(pixels, column * kWindow / 2 + kWindow / 4, row * kWindow / 2 + kWindow / 4,
                                  expected, c.tolerance))
                << "texel " << i;
        }
    }
}

TEST_F(Texture2DTest, UpdateWithDataReplacesARectangleWithItsOwnRowPacking)
{
    Texture2D texture;
    const unsigned char black[2 * 2 * 3] = {};
    // updateWithData must fail while no texture has been created.
    EXPECT_FALSE(texture.updateWithData(black, 0, 0, 1, 1)); // no texture yet

    texture.setAliasTexParameters();
    ASSERT_TRUE(texture.initWithData(black, sizeof black, PF::RGB888, 2, 2, Size()));
    // Alignment is set to 8 before the update, so reading 1 afterwards shows that the update set
    // its own packing. A 1-pixel RGB888 row is 3 bytes, which only an alignment of 1 describes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    const unsigned char yellow[3] = {255, 255, 0};
    ASSERT_TRUE(texture.updateWithData(yellow, 1, 1, 1, 1));
    EXPECT_EQ(unpackAlignment(), 1);

    drawTextureOverWindow(&texture, kWindow);
    const Pixels pixels = readBack();
    // Only texel (1,1) turned yellow. Texel (0,0) keeps its black red channel, so the update
    // touched just its rectangle.
    EXPECT_EQ(texelOnScreen(pixels, 1, 1).r, 255);
    EXPECT_EQ(texelOnScreen(pixels, 0, 0).r, 0);
    // A rectangle starting at (2,2) lies past the last texel of a 2x2 texture and must be
    // rejected.
    EXPECT_FALSE(texture.updateWithData(yellow, 2, 2, 1, 1)); // outside the texture
}

TEST_F(Texture2DTest, FilterSwitchesAndSizesInPoints)
{
    Bytes pixels(200 * 100 * 4);
    Texture2D texture;
    ASSERT_TRUE(texture.initWithData(pixels.data(), static_cast<ssize_t>(pixels.size()), PF::RGBA8888, 200, 100,
                                     Size()));
    // A fresh texture minifies with GL_LINEAR. The alias and anti-alias calls then switch both
    // filters between GL_NEAREST and GL_LINEAR.
    EXPECT_EQ(textureParameter(texture, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    texture.setAliasTexParameters();
    EXPECT_EQ(textureParameter(texture, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(textureParameter(texture, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    texture.setAntiAliasTexParameters();
    EXPECT_EQ(textureParameter(texture, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(textureParameter(texture, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);

    // At a scale factor of 2 the content size in points is half the pixel size, so 200 x 100
    // pixels become 100 x 50 points.
    host->setContentScaleFactor(2.0f);
    EXPECT_EQ(texture.getContentSize(), Size(100, 50));
    EXPECT_EQ(texture.getContentSizeInPixels(), Size(200, 100));
    // RGBA8888 uses 4 bytes per pixel, which is 32 bits.
    EXPECT_EQ(texture.getBitsPerPixelForFormat(), 32);
    EXPECT_EQ(texture.getGLProgram(), GLProgramCache::getInstance()->getGLProgram("ShaderPositionTexture"));
    EXPECT_EQ(texture.getDescription(),
              "<Texture2D | Name = " + std::to_string(texture.getName()) +
                  " | Dimensions = 200 x 100 | Coordinates = (1.00, 1.00)>");

    // A second init replaces the texture.
    ASSERT_TRUE(texture.initWithData(pixels.data(), 16, PF::RGBA8888, 2, 2, Size()));
    EXPECT_NE(texture.getName(), 0u);
    EXPECT_EQ(texture.getContentSizeInPixels(), Size(2, 2));
}

TEST_F(Texture2DTest, TextTexturesArePremultipliedScaledAndConverted)
{
    FontDefinition font;
    font.fontName = "DejaVu Sans";
    font.fontSize = 16;
    font.alignment = FontDefinition::kAlignLeft;

    // Text textures are expected to come out premultiplied and in RGBA8888 while the default
    // format is AUTO.
    Texture2D small;
    ASSERT_TRUE(small.initWithString("Hello", font));
    EXPECT_TRUE(small.hasPremultipliedAlpha());
    EXPECT_EQ(small.getPixelFormat(), PF::RGBA8888);

    // At a content scale factor of 2 the text is drawn at twice the pixels,
    // and measures about the same in points.
    host->setContentScaleFactor(2.0f);
    Texture2D large;
    ASSERT_TRUE(large.initWithString("Hello", font));
    // Doubling the scale should double the pixel height, give or take 2 pixels. The width in
    // points should stay close to the small texture's width in pixels, give or take 3.
    EXPECT_NEAR(large.getPixelsHigh(), 2 * small.getPixelsHigh(), 2);
    EXPECT_NEAR(large.getContentSize().width, small.getContentSizeInPixels().width, 3);

    // The default format applies to text too.
    Texture2D::setDefaultAlphaPixelFormat(PF::RGBA4444);
    Texture2D converted;
    ASSERT_TRUE(converted.initWithString("Hello", font));
    EXPECT_EQ(converted.getPixelFormat(), PF::RGBA4444);

    Texture2D refused;
    // An empty string and a null pointer are both refused.
    EXPECT_FALSE(refused.initWithString("", font));
    EXPECT_FALSE(refused.initWithString(nullptr, font));
    // A vertical alignment value of 3 is also refused, even for non-empty text.
    font.vertAlignment = 3;
    EXPECT_FALSE(refused.initWithString("Hello", font));
}

} // namespace
} // namespace e2d::test
