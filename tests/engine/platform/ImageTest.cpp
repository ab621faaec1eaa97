// Image: format detection, the library decoders, TGA, the gzip/E2Z wrappers and
// the GPU texture containers, on fixtures built in memory; then truncated and
// corrupted versions of every fixture, which must all fail cleanly.
#include "engine/platform/Image.h"

#include "engine/platform/BlockDecoders.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/PVRTCDecoder.h"
#include "tests/engine/platform/ImageFixtures.h"
#include "tests/engine/platform/LogCapture.h"
#include "tests/support/ChildPeak.h"
#include "tests/support/TempDir.h"
#include "tests/support/ZipBombs.h"

#include <gtest/gtest.h>
#include <png.h>

#include <functional>
#include <random>

namespace e2d::test {
namespace {

// An autoreleased-free holder: tests own their images directly.
struct ImageHolder {
    // Each holder creates its own Image and releases it in the destructor, so every test and every
    // loop pass starts from a fresh image.
    Image* image = new Image();
    ~ImageHolder() { image->release(); }
    // Lets tests call Image methods as h->method().
    Image* operator->() const { return image; }
};

// Copies getDataLen() bytes from getData() into a vector, so that decoded pixels can be compared
// with EXPECT_EQ.
Bytes dataOf(const ImageHolder& h)
{
    return Bytes(h->getData(), h->getData() + h->getDataLen());
}

// Format codes written into fixture headers; each one is paired in the tables below with the
// render format the decoder must report for it.
constexpr uint32_t kPvr2RGBA8888 = 0x12;
constexpr uint32_t kPvr2PVRTC4 = 0x19;
constexpr uint64_t kPvr3RGBA8888 = 0x0808080861626772ULL;
constexpr uint64_t kPvr3ETC1 = 6;
constexpr uint64_t kPvr3PVRTC2 = 1;
constexpr uint32_t kGLATCRGB = 0x8C92;

// One block of each compressed kind, uniform colour.
Bytes dxt1Block()
{
    // Two 16-bit endpoints followed by 32 zero index bits, so all 16 pixels of the 4 x 4 block
    // take the first endpoint; the DDS fixture expects it to decode to 248, 0, 0, 255.
    Bytes b;
    putLE16(b, 0xF800); // red
    putLE16(b, 0x001F);
    putLE32(b, 0);
    return b;
}

Bytes etc1Block()
{
    // A single 8-byte 4 x 4 block; the fixtures expect 253, 0, 0 for its first pixel and 0, 0, 253
    // for its fourth.
    return {0xF0, 0x00, 0x0F, 0x00, 0xFF, 0xFF, 0x00, 0x00}; // red half, blue half, modifier -2
}

// One 8-byte word: a zero modulation word followed by the colour word; the PVRTC fixtures expect
// opaque red at the first decoded pixel.
Bytes pvrtcWord()
{
    Bytes b;
    putLE32(b, 0);                                 // all colour A
    putLE32(b, 0x8000 | (31 << 10) | 0x801F0000u); // A opaque red, B opaque blue
    return b;
}

// Returns `count` copies of a single pixel; for example, rgbaPixels(4, {9, 8, 7, 6}) is 16 bytes.
Bytes rgbaPixels(int count, std::initializer_list<uint8_t> pixel)
{
    return repeat(Bytes(pixel), count);
}

// The expected result of decoding `bytes`: size, render format, detected file type, premultiplied
// flag and mipmap count, which DecodesEveryFixture compares field by field.
struct Fixture {
    const char* name;
    Bytes bytes;
    int width;
    int height;
    PixelFormat format;
    Image::Format fileType;
    bool premultiplied;
    // The expected getNumberOfMipmaps(); the PNG, JPEG, TIFF, WebP, TGA and PKM entries here all
    // expect 0.
    int levels;
    // Checks the decoded bytes; null to skip.
    std::function<void(const ImageHolder&)> check;
};

// Every fixture decodes; the corruption table below starts from these.
std::vector<Fixture> fixtures(const std::string& folder)
{
    // Shared by three fixtures, so that the plain, gzip and E2Z entries must decode to the same 2
    // x 1 image: white at alpha 127, then an opaque pixel.
    const Bytes pngRgba = makePng(2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {255, 255, 255, 127, 10, 20, 30, 255});
    std::vector<Fixture> f;
    // Index 0 is red with alpha 128 and index 1 is blue with alpha 255; premultiplying red gives
    // (255 * 129) >> 8 = 128.
    f.push_back({"PNG palette with transparency",
                 makePng(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1}, {255, 0, 0, 0, 0, 255}, {128, 255}), 2, 1,
                 PixelFormat::RGBA8888, Image::Format::PNG, true, 0,
                 [](const ImageHolder& h) { EXPECT_EQ(dataOf(h), (Bytes{128, 0, 0, 128, 0, 0, 255, 255})); }});
    f.push_back({"PNG grey", makePng(2, 2, PNG_COLOR_TYPE_GRAY, 8, {0, 64, 128, 255}), 2, 2, PixelFormat::I8,
                 Image::Format::PNG, false, 0,
                 [](const ImageHolder& h) { EXPECT_EQ(dataOf(h), (Bytes{0, 64, 128, 255})); }});
    // 0xA0 is the bit pattern 1010 0000, so pixels 0 and 2 are white and expand to 255 at 8 bits.
    f.push_back({"PNG grey 1-bit", makePng(8, 1, PNG_COLOR_TYPE_GRAY, 1, {0xA0}), 8, 1, PixelFormat::I8,
                 Image::Format::PNG, false, 0,
                 [](const ImageHolder& h) { EXPECT_EQ(dataOf(h), (Bytes{255, 0, 255, 0, 0, 0, 0, 0})); }});
    f.push_back({"PNG grey with alpha", makePng(1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {200, 100}), 1, 1,
                 PixelFormat::AI88, Image::Format::PNG, false, 0,
                 [](const ImageHolder& h) { EXPECT_EQ(dataOf(h), (Bytes{200, 100})); }});
    // 16-bit samples are reduced to their high bytes: 0x1234 gives 0x12, 0x5678 gives 0x56 and
    // 0x9ABC gives 0x9A.
    f.push_back({"PNG RGB 16-bit", makePng(1, 1, PNG_COLOR_TYPE_RGB, 16, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}), 1,
                 1, PixelFormat::RGB888, Image::Format::PNG, false, 0,
                 [](const ImageHolder& h) { EXPECT_EQ(dataOf(h), (Bytes{0x12, 0x56, 0x9A})); }});
    // The white pixel becomes (255 * 128) >> 8 = 127 in each channel; the opaque pixel keeps 10,
    // 20, 30.
    f.push_back({"PNG RGBA premultiplied", pngRgba, 2, 1, PixelFormat::RGBA8888, Image::Format::PNG, true, 0,
                 [](const ImageHolder& h) { EXPECT_EQ(dataOf(h), (Bytes{127, 127, 127, 127, 10, 20, 30, 255})); }});
    f.push_back({"gzip-wrapped PNG", gzipWrap(pngRgba), 2, 1, PixelFormat::RGBA8888, Image::Format::PNG, true, 0,
                 [](const ImageHolder& h) { EXPECT_EQ(dataOf(h), (Bytes{127, 127, 127, 127, 10, 20, 30, 255})); }});
    f.push_back({"E2Z-wrapped PNG", e2zWrap(pngRgba), 2, 1, PixelFormat::RGBA8888, Image::Format::PNG, true, 0,
                 [](const ImageHolder& h) { EXPECT_EQ(dataOf(h), (Bytes{127, 127, 127, 127, 10, 20, 30, 255})); }});
    // JPEG is lossy, so only one sample is checked, and it must be within 2 of the flat 128; index
    // 37 is row 2, column 5 of the 16-wide image.
    f.push_back({"JPEG grey", makeJpeg(16, 8, 1, Bytes(16 * 8, 128)), 16, 8, PixelFormat::I8, Image::Format::JPG,
                 false, 0, [](const ImageHolder& h) { EXPECT_NEAR(h->getData()[37], 128, 2); }});
    // Bytes 30 to 32 are pixel 10 (30 / 3), which must stay within 4 of the flat colour.
    f.push_back({"JPEG colour", makeJpeg(8, 16, 3, repeat({200, 100, 50}, 8 * 16)), 8, 16, PixelFormat::RGB888,
                 Image::Format::JPG, false, 0, [](const ImageHolder& h) {
                     EXPECT_NEAR(h->getData()[30], 200, 4);
                     EXPECT_NEAR(h->getData()[31], 100, 4);
                     EXPECT_NEAR(h->getData()[32], 50, 4);
                 }});
    // d[4] is the second pixel's red: 200 scaled by 128 / 255 is about 100, and its alpha of 128
    // is kept.
    f.push_back({"TIFF RGBA", makeTiff(2, 1, {255, 0, 0, 255, 200, 100, 50, 128}, folder), 2, 1,
                 PixelFormat::RGBA8888, Image::Format::TIFF, true, 0, [](const ImageHolder& h) {
                     Bytes d = dataOf(h);
                     EXPECT_EQ(Bytes(d.begin(), d.begin() + 4), (Bytes{255, 0, 0, 255}));
                     EXPECT_NEAR(d[4], 100, 1); // premultiplied by the library
                     EXPECT_EQ(d[7], 128);
                 }});
    // The encoding is lossless and the image is not premultiplied, so the bytes come back exactly.
    f.push_back({"WebP", makeWebp(2, 1, {1, 2, 3, 4, 250, 251, 252, 253}), 2, 1, PixelFormat::RGBA8888,
                 Image::Format::WEBP, false, 0,
                 [](const ImageHolder& h) { EXPECT_EQ(dataOf(h), (Bytes{1, 2, 3, 4, 250, 251, 252, 253})); }});
    // Type 2 stores pixels as BGRA, so 1, 2, 3, 4 reads back as 3, 2, 1, 4.
    f.push_back({"TGA 32-bit", concat(tgaHeader(2, 1, 1, 32), {1, 2, 3, 4}), 1, 1, PixelFormat::RGBA8888,
                 Image::Format::TGA, false, 0,
                 [](const ImageHolder& h) { EXPECT_EQ(dataOf(h), (Bytes{3, 2, 1, 4})); }});
    // Type 10 is run-length encoded. Packet byte 0x82 has its high bit set (a run) and a count of
    // 2 + 1 = 3, so the one stored BGR pixel becomes three RGB pixels of 3, 2, 1.
    f.push_back({"TGA 24-bit run-length", concat(tgaHeader(10, 3, 1, 24), {0x82, 1, 2, 3}), 3, 1,
                 PixelFormat::RGB888, Image::Format::TGA, false, 0,
                 [](const ImageHolder& h) { EXPECT_EQ(dataOf(h), repeat({3, 2, 1}, 3)); }});
    // The two stored bytes are kept as they are, with RGB5A1 as the render format.
    f.push_back({"TGA 16-bit", concat(tgaHeader(2, 1, 1, 16), {0x34, 0x12}), 1, 1, PixelFormat::RGB5A1,
                 Image::Format::TGA, false, 0, [](const ImageHolder& h) { EXPECT_EQ(dataOf(h), (Bytes{0x34, 0x12})); }});
    // With descriptor 0x20 set, the two one-pixel rows come back in reverse order, 2 then 1.
    f.push_back({"TGA grey with the origin bit", concat(tgaHeader(3, 1, 2, 8, 0x20), {1, 2}), 1, 2, PixelFormat::I8,
                 Image::Format::TGA, false, 0, [](const ImageHolder& h) { EXPECT_EQ(dataOf(h), (Bytes{2, 1})); }});
    // Three levels: 4 x 4 takes 64 bytes, 2 x 2 takes 16 and 1 x 1 takes 4, so level 2 starts at
    // 64 + 16 = 80. Uncompressed levels stay in the file data, which is why isUnpacked() is false.
    f.push_back({"PVR v2 RGBA8888 with mipmaps",
                 makePvr2(4, 4, kPvr2RGBA8888,
                          concat(concat(rgbaPixels(16, {1, 2, 3, 4}), rgbaPixels(4, {5, 6, 7, 8})), {9, 9, 9, 9})),
                 4, 4, PixelFormat::RGBA8888, Image::Format::PVR, false, 3, [](const ImageHolder& h) {
                     EXPECT_FALSE(h->isUnpacked());
                     EXPECT_EQ(h->getMipmaps()[1].len, 16);
                     EXPECT_EQ(h->getMipmaps()[1].address[0], 5);
                     EXPECT_EQ(h->getMipmaps()[2].address, h->getData() + 80);
                 }});
    // An 8 x 8 image at 4 bpp takes four 8-byte words; decoding it to RGBA8888 grows the data to 8
    // * 8 * 4 = 256 bytes.
    f.push_back({"PVR v2 PVRTC 4bpp decoded", makePvr2(8, 8, kPvr2PVRTC4, repeat(pvrtcWord(), 4)), 8, 8,
                 PixelFormat::RGBA8888, Image::Format::PVR, false, 1, [](const ImageHolder& h) {
                     EXPECT_TRUE(h->isUnpacked());
                     EXPECT_EQ(h->getDataLen(), 8 * 8 * 4);
                     EXPECT_EQ(Bytes(h->getData(), h->getData() + 4), (Bytes{255, 0, 0, 255}));
                 }});
    // The 12 metadata bytes between the header and the pixels must be skipped; the pixels then
    // come back unchanged.
    f.push_back({"PVR v3 RGBA8888 with metadata", makePvr3(2, 2, kPvr3RGBA8888, 1, rgbaPixels(4, {9, 8, 7, 6}), 0,
                                                             Bytes(12, 0xEE)),
                 2, 2, PixelFormat::RGBA8888, Image::Format::PVR, true, 1,
                 [](const ImageHolder& h) { EXPECT_EQ(dataOf(h), rgbaPixels(4, {9, 8, 7, 6})); }});
    // Decoded to RGB888, so byte 9 starts the fourth pixel, which must show the block's other
    // colour.
    f.push_back({"PVR v3 ETC1 decoded", makePvr3(4, 4, kPvr3ETC1, 1, etc1Block()), 4, 4, PixelFormat::RGB888,
                 Image::Format::PVR, true, 1, [](const ImageHolder& h) {
                     EXPECT_TRUE(h->isUnpacked());
                     EXPECT_EQ(Bytes(h->getData(), h->getData() + 3), (Bytes{253, 0, 0}));
                     EXPECT_EQ(Bytes(h->getData() + 9, h->getData() + 12), (Bytes{0, 0, 253}));
                 }});
    // The second level decodes to 8 x 4 RGBA, which is 128 bytes, and starts with the red of the
    // colour word.
    f.push_back({"PVR v3 PVRTC 2bpp decoded with mipmaps",
                 makePvr3(16, 8, kPvr3PVRTC2, 2, repeat(pvrtcWord(), 4 + 4)), 16, 8, PixelFormat::RGBA8888,
                 Image::Format::PVR, true, 2, [](const ImageHolder& h) {
                     EXPECT_EQ(h->getMipmaps()[1].len, 8 * 4 * 4);
                     EXPECT_EQ(h->getMipmaps()[1].address[0], 255);
                 }});
    // An 8 x 8 DXT1 image with four levels needs 4 + 1 + 1 + 1 blocks, because levels smaller than
    // 4 x 4 still take a whole block. Decoded, the levels hold 64 + 16 + 4 + 1 RGBA pixels, and
    // the 1 x 1 level is 4 bytes.
    f.push_back({"DDS DXT1 with mipmaps", makeDds(8, 8, 4, "DXT1", repeat(dxt1Block(), 4 + 1 + 1 + 1)), 8, 8,
                 PixelFormat::RGBA8888, Image::Format::S3TC, true, 4, [](const ImageHolder& h) {
                     EXPECT_EQ(h->getDataLen(), (64 + 16 + 4 + 1) * 4);
                     EXPECT_EQ(h->getMipmaps()[3].len, 4);
                     EXPECT_EQ(Bytes(h->getMipmaps()[3].address, h->getMipmaps()[3].address + 4),
                               (Bytes{248, 0, 0, 255}));
                 }});
    // The 8-byte alpha block comes before the colour block. Both alpha endpoints are 0x80 and all
    // indices are zero, so the first pixel's alpha is 0x80.
    f.push_back({"DDS DXT5", makeDds(4, 4, 1, "DXT5", concat(Bytes{0x80, 0x80, 0, 0, 0, 0, 0, 0}, dxt1Block())), 4,
                 4, PixelFormat::RGBA8888, Image::Format::S3TC, true, 1,
                 [](const ImageHolder& h) { EXPECT_EQ(h->getData()[3], 0x80); }});
    // The 8 key/value bytes must be skipped before the level size is read; the single 4 x 4 level
    // decodes to 64 bytes.
    f.push_back({"KTX ATC RGB with key/value data", makeKtx(4, 4, kGLATCRGB, {dxt1Block()}, Bytes(8, 'k')), 4, 4,
                 PixelFormat::RGBA8888, Image::Format::ATITC, true, 1,
                 [](const ImageHolder& h) { EXPECT_EQ(h->getDataLen(), 64); }});
    // 8 x 4 takes two blocks, then 4 x 2, 2 x 1 and 1 x 1 take one block each; the last level
    // decodes to 4 bytes.
    f.push_back({"KTX ATC RGB with mipmaps", makeKtx(8, 4, kGLATCRGB, {repeat(dxt1Block(), 2), dxt1Block(),
                                                                        dxt1Block(), dxt1Block()}),
                 8, 4, PixelFormat::RGBA8888, Image::Format::ATITC, true, 4,
                 [](const ImageHolder& h) { EXPECT_EQ(h->getMipmaps()[3].len, 4); }});
    // 5 x 3 is padded to 8 x 4, which is two blocks, but only the real 5 x 3 pixels are kept: 45
    // bytes of RGB.
    f.push_back({"PKM", makePkm(5, 3, repeat(etc1Block(), 2)), 5, 3, PixelFormat::RGB888, Image::Format::ETC, true,
                 0, [](const ImageHolder& h) {
                     EXPECT_EQ(h->getDataLen(), 5 * 3 * 3);
                     EXPECT_EQ(h->getData()[0], 253);
                 }});
    return f;
}

// Each fixture must decode, match every recorded property and report isCompressed() as false; then
// its own byte check runs, if it has one.
TEST(Image, DecodesEveryFixture)
{
    TempDir dir;
    for (const Fixture& f : fixtures(dir.path())) {
        // Puts the fixture's name into any failure message from this pass.
        SCOPED_TRACE(f.name);
        ImageHolder h;
        ASSERT_TRUE(h->initWithImageData(f.bytes.data(), static_cast<ssize_t>(f.bytes.size())));
        EXPECT_EQ(h->getWidth(), f.width);
        EXPECT_EQ(h->getHeight(), f.height);
        EXPECT_EQ(h->getRenderFormat(), f.format);
        EXPECT_EQ(h->getFileType(), f.fileType);
        EXPECT_EQ(h->hasPremultipliedAlpha(), f.premultiplied);
        EXPECT_EQ(h->getNumberOfMipmaps(), f.levels);
        EXPECT_FALSE(h->isCompressed());
        if (f.check) {
            f.check(h);
        }
    }
}

// Detection looks only at the leading bytes, and the cases fix the minimum lengths too: a bare
// 8-byte PNG signature is UNKNOWN, while the same signature plus one byte is PNG.
TEST(Image, DetectsFormatsByLeadingBytes)
{
    struct Case {
        const char* name;
        Bytes bytes;
        Image::Format expected;
    };
    Bytes pngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    const Case cases[] = {
        {"PNG signature alone is too short", pngSignature, Image::Format::UNKNOWN},
        {"PNG", concat(pngSignature, {0}), Image::Format::PNG},
        {"JPEG", {0xFF, 0xD8, 0xFF, 0xE0, 0}, Image::Format::JPG},
        {"TIFF little-endian", {'I', 'I', 0x2A, 0, 0}, Image::Format::TIFF},
        {"TIFF big-endian", {'M', 'M', 0, 0x2A, 0}, Image::Format::TIFF},
        {"WebP", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 0}, Image::Format::WEBP},
        {"PVR v3", makePvr3(1, 1, kPvr3RGBA8888, 1, {}), Image::Format::PVR},
        {"PVR v2", makePvr2(1, 1, kPvr2RGBA8888, {}), Image::Format::PVR},
        {"PKM", makePkm(4, 4, {}), Image::Format::ETC},
        {"DDS", {'D', 'D', 'S'}, Image::Format::S3TC},
        {"KTX", {0xAB, 'K', 'T', 'X'}, Image::Format::ATITC},
        {"TGA has no signature", tgaHeader(2, 1, 1, 32), Image::Format::UNKNOWN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Image::detectFormat(c.bytes.data(), static_cast<ssize_t>(c.bytes.size())), c.expected) << c.name;
    }
}

// Every case here must make initWithImageData return false.
TEST(Image, RefusesWhatTheDeviceOrFormatCannotTake)
{
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        // No GL view has been set, so sizes that are not powers of two are refused.
        {"PVR v2 of 100 x 64", makePvr2(100, 64, kPvr2RGBA8888, Bytes(100 * 64 * 4))},
        {"PVR v2 unknown pixel type", makePvr2(1, 1, 0x14, Bytes(4))},
        {"PVR v2 BGRA8888 without support", makePvr2(1, 1, 0x1A, Bytes(4))},
        {"PVR v3 DXT1 code", makePvr3(4, 4, 7, 1, Bytes(8))},
        {"KTX of another internal format", makeKtx(4, 4, 0x8D64, {Bytes(8)})},
        {"DDS of another code", makeDds(4, 4, 1, "ATI2", Bytes(16))},
        {"PNG signature alone", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}},
        {"colour-mapped TGA", concat(tgaHeader(1, 1, 1, 8), {0})},
        {"TGA of 8-bit true colour", concat(tgaHeader(2, 1, 1, 8), {0})},
    };
    for (const Case& c : cases) {
        ImageHolder h;
        EXPECT_FALSE(h->initWithImageData(c.bytes.data(), static_cast<ssize_t>(c.bytes.size()))) << c.name;
    }
    // Null data with a nonzero length, and real data with a zero length, are both refused.
    ImageHolder h;
    EXPECT_FALSE(h->initWithImageData(nullptr, 10));
    Bytes one = {1};
    EXPECT_FALSE(h->initWithImageData(one.data(), 0));
}

TEST(Image, RawDataAndPremultiplication)
{
    Bytes pixels = {255, 255, 255, 0, 255, 128, 0, 255, 255, 255, 255, 127};
    ImageHolder h;
    // Raw data is kept as given and is not premultiplied.
    ASSERT_TRUE(h->initWithRawData(pixels.data(), 0, 3, 1, 8, false));
    EXPECT_EQ(h->getRenderFormat(), PixelFormat::RGBA8888);
    EXPECT_FALSE(h->hasPremultipliedAlpha());
    EXPECT_EQ(dataOf(h), pixels);
    // A zero width is refused.
    EXPECT_FALSE(h->initWithRawData(pixels.data(), 0, 0, 1, 8, false));

    // Alpha 0 gives black, 255 leaves the colour, 127 halves 255 to 127.
    Bytes png = makePng(3, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, pixels);
    // Through the PNG path each channel becomes (c * (a + 1)) >> 8; at alpha 127 that is (255 *
    // 128) >> 8.
    ASSERT_TRUE(h->initWithImageData(png.data(), static_cast<ssize_t>(png.size())));
    EXPECT_EQ(dataOf(h), (Bytes{0, 0, 0, 0, 255, 128, 0, 255, 127, 127, 127, 127}));

    // A longer row goes through the wide path as well; every pixel follows the formula.
    Bytes row;
    // Eleven pixels of varied colour and alpha; for example, i = 4 gives 175, 92, 104, 100.
    for (int i = 0; i < 11; ++i) {
        row.insert(row.end(), {static_cast<uint8_t>(255 - i * 20), static_cast<uint8_t>(i * 23),
                               static_cast<uint8_t>(100 + i), static_cast<uint8_t>(i * 25)});
    }
    Bytes expected = row;
    // The expected values use the same formula and leave alpha unchanged; for i = 4, red is (175 *
    // 101) >> 8 = 69.
    for (size_t i = 0; i < expected.size(); i += 4) {
        for (size_t c = 0; c < 3; ++c) {
            expected[i + c] = static_cast<uint8_t>((row[i + c] * (row[i + 3] + 1)) >> 8);
        }
    }
    Bytes wide = makePng(11, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, row);
    ASSERT_TRUE(h->initWithImageData(wide.data(), static_cast<ssize_t>(wide.size())));
    EXPECT_EQ(dataOf(h), expected);
}

// The premultiplied flag of PVR v2 images comes from a process-wide setting, so the value set
// before each load is the one the next image reports. The loop ends on false, and that setting
// stays in place for later tests.
TEST(Image, PVRVersion2PremultipliedStateIsProcessWide)
{
    Bytes pvr = makePvr2(1, 1, kPvr2RGBA8888, {1, 2, 3, 4});
    for (bool premultiplied : {true, false}) {
        Image::setPVRImagesHavePremultipliedAlpha(premultiplied);
        ImageHolder h;
        ASSERT_TRUE(h->initWithImageData(pvr.data(), static_cast<ssize_t>(pvr.size())));
        EXPECT_EQ(h->hasPremultipliedAlpha(), premultiplied);
    }
}

// Checks that a relative name is resolved through the search paths and that the file-data hook
// runs once for each file read, on both the plain and the thread-safe load paths.
TEST(Image, LoadsFilesThroughTheFileDataHook)
{
    TempDir dir;
    Bytes png = makePng(2, 2, PNG_COLOR_TYPE_GRAY, 8, {0, 64, 128, 255});
    ASSERT_TRUE(dir.write("art/grey.png", std::string(png.begin(), png.end())));
    FileUtils::getInstance()->setSearchPaths({dir.file("art")});
    int calls = 0;
    // The hook hands back the data unchanged and only counts its calls.
    FileUtils::dataHook = [&](unsigned char* data, ssize_t, ssize_t*, const std::string&, size_t) {
        ++calls;
        return data;
    };
    ImageHolder h;
    ASSERT_TRUE(h->initWithImageFile("grey.png"));
    // The bare name is resolved against the art search path.
    EXPECT_EQ(h->getFilePath(), dir.file("art/grey.png"));
    EXPECT_EQ(calls, 1);
    ImageHolder threaded;
    ASSERT_TRUE(threaded->initWithImageFileThreadSafe(dir.file("art/grey.png")));
    EXPECT_EQ(calls, 2);
    ImageHolder missing;
    EXPECT_FALSE(missing->initWithImageFile("missing.png"));
    // Clears the global hook and the FileUtils singleton, so that neither the hook nor these
    // search paths carry over into other tests.
    FileUtils::dataHook = nullptr;
    FileUtils::destroyInstance();
}

// A packed image file (gzip, E2Z) inflates to at most what an image file
// may hold: past it the image is refused with a line naming the file and
// the bound, having held no more than the bound and a step; a header that
// claims more is refused before anything is inflated.
TEST(Image, PackedFilesInflateWithinTheImageFileBound)
{
    constexpr uint64_t kBombMebibytes = 4096; // 4 GiB of zeros
    TempDir dir;
    // Follows e2zWrap's 16-byte header layout, with a length field that the case below describes
    // as a 4 GB claim, and is followed by the compressed zeros.
    std::string e2zBomb("E2Z!\0\0\0\2\xde\xad\xbe\xef\xff\xff\xff\xf0", 16);
    e2zBomb += zlibZeros(kBombMebibytes);
    const struct {
        const char* name;
        const char* file;
        std::string bytes;
        long mostHeldKb; // besides the file read
    } cases[] = {
        {"a gzip'd file of 4 GiB of zeros", "bomb.png", gzippedZeros(kBombMebibytes),
         long(Image::kMaxFileBytes / 1024)},
        {"an E2Z file that claims 4 GB", "bomb.pvr", e2zBomb, 0},
    };
    // The log line expected below spells out this bound, so its value is pinned here.
    ASSERT_EQ(Image::kMaxFileBytes, size_t(269484032));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(dir.write(c.file, c.bytes));
        const std::string path = dir.file(c.file);
        // Loads in a measured child process, so the memory peak can be checked; the answer string
        // records both the result and whether the log line appeared.
        const ChildPeak run = runMeasured([&] {
            LogCapture log;
            ImageHolder h;
            const bool read = h->initWithImageFile(path);
            const std::string line = "Image: " + path + " inflates to more than 269484032 bytes; not read";
            return std::string(read ? "read" : "refused") + (log.contains(line) ? ", logged" : ", not logged");
        });
        EXPECT_EQ(run.answer, "refused, logged");
        // The allowed rise is the inflation bound (zero for E2Z, which must be refused on its
        // header alone), plus twice the file size, plus slack.
        if (kPeakIsMeaningful) {
            // The file is read whole, and an E2Z file copied before it is unpacked.
            EXPECT_LE(run.peakRiseKb, c.mostHeldKb + 2 * long(c.bytes.size() / 1024) + kPeakSlackKb);
        }
    }
    // Drops the FileUtils singleton that initWithImageFile used.
    FileUtils::destroyInstance();
}

// Edits of header fields that make a file disagree with itself.
struct Corruption {
    const char* name;
    Bytes bytes;
};

// Overwrites four bytes at `at` in little-endian order, to patch header fields in place.
void setLE32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

// Each entry starts from bytes that decode and changes header fields so that the file contradicts
// itself; every result must be refused.
std::vector<Corruption> headerCorruptions(const std::string& folder)
{
    std::vector<Corruption> c;
    // Copies the base bytes, applies the change to the copy and records it under its name.
    auto edit = [&](const char* name, Bytes bytes, const std::function<void(Bytes&)>& change) {
        change(bytes);
        c.push_back({name, std::move(bytes)});
    };
    // 4 x 4 RGBA with every level down to 1 x 1: 16 + 4 + 1 = 21 pixels.
    const Bytes pvr2 = makePvr2(4, 4, kPvr2RGBA8888, rgbaPixels(21, {1, 2, 3, 4}));
    const Bytes pvr3 = makePvr3(2, 2, kPvr3RGBA8888, 1, rgbaPixels(4, {1, 2, 3, 4}));
    const Bytes dds = makeDds(8, 8, 4, "DXT1", repeat(dxt1Block(), 7));
    const Bytes ktx = makeKtx(4, 4, kGLATCRGB, {dxt1Block()});
    const Bytes pkm = makePkm(4, 4, etc1Block());
    const Bytes jpeg = makeJpeg(8, 8, 3, Bytes(8 * 8 * 3, 90));
    const Bytes png = makePng(2, 2, PNG_COLOR_TYPE_GRAY, 8, {0, 64, 128, 255});

    // In makePvr2's header, offset 20 is the data length, 8 the width and 4 the height.
    edit("PVR v2 declares more data than it holds", pvr2, [](Bytes& b) { setLE32(b, 20, 0x7FFFFFFF); });
    edit("PVR v2 declares no data", pvr2, [](Bytes& b) { setLE32(b, 20, 0); });
    edit("PVR v2 huge width", pvr2, [](Bytes& b) { setLE32(b, 8, 0x40000000); });
    edit("PVR v2 zero height", pvr2, [](Bytes& b) { setLE32(b, 4, 0); });
    // A 1 x 1 image carrying 68 bytes, which would be 17 one-pixel levels if all of it were read
    // as mipmaps.
    edit("PVR v2 more than 16 levels", makePvr2(1, 1, kPvr2RGBA8888, Bytes(17 * 4)), [](Bytes&) {});
    // Three words where 8 x 8 at 4 bpp needs four.
    edit("PVR v2 PVRTC level past the data", makePvr2(8, 8, kPvr2PVRTC4, repeat(pvrtcWord(), 3)), [](Bytes&) {});
    // In makePvr3's header, offset 44 is the level count, 48 the metadata length and 28 the width.
    edit("PVR v3 17 levels", pvr3, [](Bytes& b) { setLE32(b, 44, 17); });
    edit("PVR v3 no levels", pvr3, [](Bytes& b) { setLE32(b, 44, 0); });
    edit("PVR v3 levels past the data", pvr3, [](Bytes& b) { setLE32(b, 44, 3); });
    edit("PVR v3 metadata past the end", pvr3, [](Bytes& b) { setLE32(b, 48, 0xFFFFFFF0); });
    edit("PVR v3 larger than its data", pvr3, [](Bytes& b) { setLE32(b, 28, 4096); });
    // In the DDS header, offset 28 is the mipmap count, 12 the height and 16 the width.
    edit("DDS 17 levels", dds, [](Bytes& b) { setLE32(b, 28, 17); });
    // Five levels from a 16 x 8 base need 8 + 2 + 1 + 1 + 1 = 13 blocks, but only 7 are present.
    edit("DDS levels past the data", dds, [](Bytes& b) { setLE32(b, 28, 5); setLE32(b, 16, 16); });
    edit("DDS huge size", dds, [](Bytes& b) { setLE32(b, 12, 0xFFFFFFFF); });
    // In makeKtx's layout, offset 60 is the key/value length, 56 the level count and 36 the width.
    edit("KTX key/value past the end", ktx, [](Bytes& b) { setLE32(b, 60, 0xFFFFFFFC); });
    edit("KTX 1000 levels", ktx, [](Bytes& b) { setLE32(b, 56, 1000); });
    edit("KTX larger than its data", ktx, [](Bytes& b) { setLE32(b, 36, 64); });
    // b[9] is the low byte of the padded width and b[13] the low byte of the real width; a width
    // of 64 needs far more than the single block.
    edit("PKM larger than its blocks", pkm, [](Bytes& b) { b[9] = 64; b[13] = 64; });
    // Gives a real width of 9 against a padded width of 4.
    edit("PKM real size above padded size", pkm, [](Bytes& b) { b[13] = 9; });
    // Finds the first baseline start-of-frame marker; height and width sit 5 and 7 bytes after it,
    // and both become 0xFFDC = 65500.
    edit("JPEG of 65500 x 65500", jpeg, [](Bytes& b) {
        for (size_t i = 0; i + 8 < b.size(); ++i) {
            if (b[i] == 0xFF && b[i + 1] == 0xC0) { // start of frame
                b[i + 5] = b[i + 7] = 0xFF;
                b[i + 6] = b[i + 8] = 0xDC;
                break;
            }
        }
    });
    // Byte 29 is the first IHDR CRC byte: 8 signature bytes + 4 length bytes + 4 type bytes + 13
    // data bytes = 29.
    edit("PNG with a damaged header CRC", png, [](Bytes& b) { b[29] ^= 0xFF; });
    // This byte lies before the closing 12-byte IEND chunk.
    edit("PNG with damaged image data", png, [](Bytes& b) { b[b.size() - 20] ^= 0x55; });
    // Byte 12 lies in the deflate data, past the 10-byte gzip header.
    edit("gzip of garbage", gzipWrap(Bytes(64, 7)), [](Bytes& b) { b[12] ^= 0xFF; });
    // Byte 15 is the low byte of the E2Z length field, which spans bytes 12 to 15.
    edit("E2Z with a wrong length", e2zWrap(png), [](Bytes& b) { b[15] += 1; });
    // Byte 7 is the low byte of the E2Z version field.
    edit("E2Z of version 3", e2zWrap(png), [](Bytes& b) { b[7] = 3; });
    // TIFF edits patch tag values inside the directory.
    const Bytes tiff = makeTiff(2, 2, Bytes(16, 1), folder);
    // Walks the first directory of a little-endian TIFF: its offset is at byte 4, then come the
    // entry count and 12-byte entries, and the value field at +8 of each listed tag is
    // overwritten.
    auto tiffTags = [](Bytes& b, std::initializer_list<uint16_t> tags, uint32_t value) {
        uint32_t ifd = b[4] | b[5] << 8 | b[6] << 16 | static_cast<uint32_t>(b[7]) << 24;
        uint16_t entries = static_cast<uint16_t>(b[ifd] | b[ifd + 1] << 8);
        for (uint16_t i = 0; i < entries; ++i) {
            size_t e = ifd + 2 + i * 12;
            uint16_t tag = static_cast<uint16_t>(b[e] | b[e + 1] << 8);
            for (uint16_t t : tags) {
                if (tag == t) {
                    setLE32(b, e + 8, value);
                }
            }
        }
    };
    // Tags 256 and 257 are the image width and length.
    edit("TIFF of 60000 x 60000", tiff, [&](Bytes& b) { tiffTags(b, {256, 257}, 60000); });
    // The directory reads, but the pixels cannot be: the raster read fails.
    edit("TIFF strip past the end", tiff, [&](Bytes& b) { tiffTags(b, {273}, 0x7FFFFF00); });
    return c;
}

// Cuts each fixture to lengths around header sizes and inside the data, and every prefix must be
// refused. Cuts of 0 or of n and above are skipped; n - 5 wraps to a huge value when n < 5, so the
// cut >= n check catches it.
TEST(Image, TruncatedFixturesFailCleanly)
{
    TempDir dir;
    for (const Fixture& f : fixtures(dir.path())) {
        const size_t n = f.bytes.size();
        for (size_t cut : {size_t(1), size_t(8), size_t(17), size_t(52), n / 4, n / 2, n - 5, n - 1}) {
            if (cut == 0 || cut >= n) {
                continue;
            }
            ImageHolder h;
            EXPECT_FALSE(h->initWithImageData(f.bytes.data(), static_cast<ssize_t>(cut)))
                << f.name << " cut to " << cut << " of " << n << " bytes";
        }
    }
}

// Every header corruption must be refused with no crash.
TEST(Image, CorruptedHeadersFailCleanly)
{
    TempDir dir;
    for (const Corruption& c : headerCorruptions(dir.path())) {
        ImageHolder h;
        EXPECT_FALSE(h->initWithImageData(c.bytes.data(), static_cast<ssize_t>(c.bytes.size()))) << c.name;
    }
}

// Random byte damage: the answer may go either way, but nothing may crash or
// read outside the buffer (run under AddressSanitizer).
TEST(Image, RandomDamageNeverCrashes)
{
    TempDir dir;
    // A fixed seed makes every run flip the same bytes.
    std::mt19937 random(1234);
    for (const Fixture& f : fixtures(dir.path())) {
        for (int round = 0; round < 64; ++round) {
            Bytes bytes = f.bytes;
            // Each round makes 1 to 4 flips, and each XORs a nonzero value, so the chosen byte
            // always changes.
            int flips = 1 + static_cast<int>(random() % 4);
            for (int i = 0; i < flips; ++i) {
                bytes[random() % bytes.size()] ^= static_cast<uint8_t>(1 + random() % 255);
            }
            ImageHolder h;
            // A damaged file may still decode; if it does, it must report non-null data of nonzero
            // length.
            if (h->initWithImageData(bytes.data(), static_cast<ssize_t>(bytes.size()))) {
                ASSERT_NE(h->getData(), nullptr) << f.name;
                ASSERT_GT(h->getDataLen(), 0) << f.name;
            }
        }
    }
}

} // namespace
} // namespace e2d::test
