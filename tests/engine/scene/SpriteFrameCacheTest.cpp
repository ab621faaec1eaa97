// Sprite frames and sheets: the four sheet formats read into frames and
// drawn (plain, trimmed and rotated frames), aliases, the first frame of a
// name winning, removal by sheet, the texture name rules, and the frames'
// pixel and point values.

#include "tests/engine/scene/DrawFixture.h"

#include "engine/render/TextureCache.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"
#include "tests/support/PngWriter.h"
#include "tests/support/TempDir.h"

#include <string>

namespace e2d::test {
namespace {

const Color4B kRed(255, 0, 0, 255);
const Color4B kGreen(0, 255, 0, 255);
const Color4B kBlue(0, 0, 255, 255);

// One frame of the sheet fixtures, in pixels.
struct FrameSpec {
    const char* name;
    Rect rect;         // the region's unrotated size
    bool rotated;
    Vec2 offset;
    Size originalSize;
};

// A plain 4 x 4 red frame; a 4 x 2 green frame trimmed out of 8 x 8 at
// offset (1, -1); and a 4 x 2 frame (red left, blue right) stored rotated at
// (8, 0) as a 2 x 4 region.
const FrameSpec kPlain{"red.png", Rect(0, 0, 4, 4), false, Vec2(0, 0), Size(4, 4)};
const FrameSpec kTrimmed{"trim.png", Rect(4, 0, 4, 2), false, Vec2(1, -1), Size(8, 8)};
const FrameSpec kRotated{"rot.png", Rect(8, 0, 4, 2), true, Vec2(0, 0), Size(4, 2)};

std::string braces(float a, float b)
{
    return "{" + std::to_string(static_cast<int>(a)) + "," + std::to_string(static_cast<int>(b)) + "}";
}

std::string rectText(const Rect& r)
{
    return "{" + braces(r.origin.x, r.origin.y) + "," + braces(r.size.width, r.size.height) + "}";
}

// A sheet entry in the given format.
ValueMap entryFor(const FrameSpec& f, int format)
{
    ValueMap e;
    switch (format) {
    case 0:
        e["x"] = Value(f.rect.origin.x);
        e["y"] = Value(f.rect.origin.y);
        e["width"] = Value(f.rect.size.width);
        e["height"] = Value(f.rect.size.height);
        e["offsetX"] = Value(f.offset.x);
        e["offsetY"] = Value(f.offset.y);
        e["originalWidth"] = Value(static_cast<int>(f.originalSize.width));
        e["originalHeight"] = Value(static_cast<int>(f.originalSize.height));
        break;
    case 1:
    case 2:
        e["frame"] = Value(rectText(f.rect));
        e["offset"] = Value(braces(f.offset.x, f.offset.y));
        e["sourceSize"] = Value(braces(f.originalSize.width, f.originalSize.height));
        if (format == 2) {
            e["rotated"] = Value(f.rotated);
        }
        break;
    default:
        e["textureRect"] = Value(rectText(Rect(f.rect.origin, Size(99, 99)))); // its size is not read
        e["spriteSize"] = Value(braces(f.rect.size.width, f.rect.size.height));
        e["spriteOffset"] = Value(braces(f.offset.x, f.offset.y));
        e["spriteSourceSize"] = Value(braces(f.originalSize.width, f.originalSize.height));
        e["textureRotated"] = Value(f.rotated);
        break;
    }
    return e;
}

class SpriteFrameCacheTest : public DrawFixture {
protected:
    void SetUp() override
    {
        DrawFixture::SetUp();
        FileUtils::getInstance()->addSearchPath(dir.path(), true);
        cache = SpriteFrameCache::getInstance();
    }

    // The 16 x 16 atlas of the fixtures as a PNG file.
    void writeAtlas(const std::string& name)
    {
        std::vector<uint8_t> rgba(16 * 16 * 4, 0);
        auto put = [&rgba](int x, int y, const Color4B& c) {
            uint8_t* p = &rgba[static_cast<size_t>((y * 16 + x) * 4)];
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
        };
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                put(x, y, kRed);
            }
        }
        for (int y = 0; y < 2; ++y) {
            for (int x = 4; x < 8; ++x) {
                put(x, y, kGreen);
            }
        }
        // Rotated: the image's left half (red) is the region's upper rows.
        for (int y = 0; y < 4; ++y) {
            for (int x = 8; x < 10; ++x) {
                put(x, y, y < 2 ? kRed : kBlue);
            }
        }
        ASSERT_TRUE(writePng(dir.file(name), rgba.data(), 16, 16));
    }

    // Writes a sheet of the frames; a null texture name leaves it out of the metadata.
    void writeSheet(const std::string& name, int format, const std::vector<FrameSpec>& frames,
                    const char* textureName = "atlas.png", bool withMetadata = true)
    {
        ValueMap framesMap;
        for (const FrameSpec& f : frames) {
            framesMap[f.name] = Value(entryFor(f, format));
        }
        ValueMap sheet;
        sheet["frames"] = Value(framesMap);
        if (withMetadata) {
            ValueMap metadata;
            metadata["format"] = Value(format);
            if (textureName) {
                metadata["textureFileName"] = Value(textureName);
            }
            sheet["metadata"] = Value(metadata);
        }
        ASSERT_TRUE(FileUtils::getInstance()->writeToFile(sheet, dir.file(name)));
    }

    static void expectFrame(SpriteFrame* frame, const FrameSpec& f, int format)
    {
        ASSERT_NE(frame, nullptr) << f.name << " format " << format;
        EXPECT_TRUE(frame->getRectInPixels().equals(f.rect)) << f.name << " format " << format;
        EXPECT_EQ(frame->isRotated(), f.rotated) << f.name << " format " << format;
        EXPECT_TRUE(frame->getOffsetInPixels().equals(f.offset)) << f.name << " format " << format;
        EXPECT_TRUE(frame->getOriginalSizeInPixels().equals(f.originalSize)) << f.name << " format " << format;
        EXPECT_NE(frame->getTexture(), nullptr);
    }

    TempDir dir;
    SpriteFrameCache* cache = nullptr;
};

TEST_F(SpriteFrameCacheTest, EachFormatGivesTheSameFramesAndTheyDraw)
{
    writeAtlas("atlas.png");
    for (int format = 0; format <= 3; ++format) {
        SpriteFrameCache::destroyInstance();
        cache = SpriteFrameCache::getInstance();
        // Formats 0 and 1 have no rotated frames.
        std::vector<FrameSpec> frames = {kPlain, kTrimmed};
        if (format >= 2) {
            frames.push_back(kRotated);
        }
        const std::string sheet = "sheet" + std::to_string(format) + ".plist";
        writeSheet(sheet, format, frames);
        cache->addSpriteFramesWithFile(sheet);
        EXPECT_TRUE(cache->isSpriteFramesWithFileLoaded(sheet));
        for (const FrameSpec& f : frames) {
            expectFrame(cache->getSpriteFrameByName(f.name), f, format);
        }

        // Trimmed: the 4 x 2 green quad sits 1 right and 1 down of the
        // centre of its 8 x 8 box, at 4 points per pixel.
        Node* root = Node::create();
        Sprite* trimmed = Sprite::createWithSpriteFrameName(kTrimmed.name);
        ASSERT_NE(trimmed, nullptr);
        trimmed->setScale(4.0f);
        trimmed->setPosition(32, 32);
        root->addChild(trimmed);
        drawFrame(root);
        Pixels pixels = readBack();
        EXPECT_TRUE(pixelNear(pixels, 34, 30, rgba(kGreen))) << "format " << format;
        EXPECT_TRUE(pixelNear(pixels, 34, 34, Rgba{})) << "format " << format;
        EXPECT_TRUE(pixelNear(pixels, 27, 30, Rgba{})) << "format " << format;

        if (format >= 2) {
            Sprite* rotated = Sprite::createWithSpriteFrameName(kRotated.name);
            ASSERT_NE(rotated, nullptr);
            EXPECT_TRUE(rotated->getContentSize().equals(Size(4, 2)));
            rotated->setScale(4.0f);
            rotated->setPosition(32, 32);
            drawFrame(rotated);
            pixels = readBack();
            EXPECT_TRUE(pixelNear(pixels, 26, 32, rgba(kRed))) << "format " << format;
            // Sampled between texel centres of one colour: the sheet's texture filters linearly.
            EXPECT_TRUE(pixelNear(pixels, 37, 32, rgba(kBlue))) << "format " << format;
        }
    }
}

TEST_F(SpriteFrameCacheTest, Format3AliasesNameTheirFrame)
{
    writeAtlas("atlas.png");
    ValueMap entry = entryFor(kPlain, 3);
    entry["aliases"] = Value(ValueVector{Value("b")});
    ValueMap sheet;
    sheet["frames"] = Value(ValueMap{{"a.png", Value(entry)}});
    sheet["metadata"] = Value(ValueMap{{"format", Value(3)}});
    ASSERT_TRUE(FileUtils::getInstance()->writeToFile(sheet, dir.file("aliases.plist")));
    writeAtlas("aliases.png");

    cache->addSpriteFramesWithFile("aliases.plist");
    ASSERT_NE(cache->getSpriteFrameByName("a.png"), nullptr);
    EXPECT_EQ(cache->getSpriteFrameByName("b"), cache->getSpriteFrameByName("a.png"));
    EXPECT_EQ(cache->getSpriteFrameByName("c"), nullptr);
}

TEST_F(SpriteFrameCacheTest, FirstFrameOfANameStaysAndRemovalFollowsTheSheet)
{
    writeAtlas("atlas.png");
    FrameSpec other = kTrimmed;
    other.name = kPlain.name; // same name, other region
    writeSheet("first.plist", 1, {kPlain});
    writeSheet("second.plist", 1, {other, kTrimmed});

    cache->addSpriteFramesWithFile("first.plist");
    SpriteFrame* first = cache->getSpriteFrameByName(kPlain.name);
    cache->addSpriteFramesWithFile("second.plist");
    EXPECT_EQ(cache->getSpriteFrameByName(kPlain.name), first);
    EXPECT_EQ(cache->getSpriteFrameCount(), 2u);

    // Removing the second sheet takes every name it lists, also the one the
    // first sheet added.
    cache->removeSpriteFramesFromFile("second.plist");
    EXPECT_EQ(cache->getSpriteFrameByName(kPlain.name), nullptr);
    EXPECT_EQ(cache->getSpriteFrameByName(kTrimmed.name), nullptr);
    EXPECT_FALSE(cache->isSpriteFramesWithFileLoaded("second.plist"));
    EXPECT_TRUE(cache->isSpriteFramesWithFileLoaded("first.plist"));
}

TEST_F(SpriteFrameCacheTest, TextureNameRules)
{
    // No "textureFileName": the sheet's name with ".png"; no dot: ".png" appended.
    writeAtlas("plain.png");
    writeSheet("plain.plist", 1, {kPlain}, nullptr);
    cache->addSpriteFramesWithFile("plain.plist");
    EXPECT_NE(cache->getSpriteFrameByName(kPlain.name), nullptr);

    writeAtlas("sheet.png");
    writeSheet("sheet", 0, {kTrimmed}, nullptr, false);
    cache->addSpriteFramesWithFile("sheet");
    EXPECT_NE(cache->getSpriteFrameByName(kTrimmed.name), nullptr);

    // A texture that cannot be loaded: nothing added, the sheet not marked,
    // so a later call reads it again.
    LogCapture log;
    writeSheet("late.plist", 2, {kRotated}, "late.png");
    cache->addSpriteFramesWithFile("late.plist");
    EXPECT_FALSE(cache->isSpriteFramesWithFileLoaded("late.plist"));
    EXPECT_EQ(cache->getSpriteFrameByName(kRotated.name), nullptr);
    EXPECT_TRUE(log.contains("late.png"));
    writeAtlas("late.png");
    cache->addSpriteFramesWithFile("late.plist");
    EXPECT_NE(cache->getSpriteFrameByName(kRotated.name), nullptr);

    // A missing sheet adds nothing.
    cache->addSpriteFramesWithFile("absent.plist");
    EXPECT_FALSE(cache->isSpriteFramesWithFileLoaded("absent.plist"));
}

TEST_F(SpriteFrameCacheTest, BadEntriesAddNothingAndNegativeSizesAreMagnitudes)
{
    LogCapture log;
    Texture2D* texture = makeTexture(16, 16, [](int, int) { return kRed; });
    ValueMap negative = entryFor(kPlain, 0);
    negative["originalWidth"] = Value(-40);
    cache->addSpriteFramesWithDictionary(
        ValueMap{{"frames", Value(ValueMap{{"neg", Value(negative)}, {"text", Value("not a dictionary")}})}},
        texture);
    ASSERT_NE(cache->getSpriteFrameByName("neg"), nullptr);
    EXPECT_FLOAT_EQ(cache->getSpriteFrameByName("neg")->getOriginalSizeInPixels().width, 40);
    EXPECT_EQ(cache->getSpriteFrameByName("text"), nullptr);
    EXPECT_TRUE(log.contains("text"));

    cache->addSpriteFramesWithDictionary(
        ValueMap{{"frames", Value(ValueMap{{"f4", Value(entryFor(kPlain, 1))}})},
                 {"metadata", Value(ValueMap{{"format", Value(4)}})}},
        texture);
    EXPECT_EQ(cache->getSpriteFrameByName("f4"), nullptr);
    EXPECT_TRUE(log.contains("format 4"));

    cache->addSpriteFramesWithDictionary(ValueMap{{"frames", Value(3)}}, texture);
    EXPECT_EQ(cache->getSpriteFrameCount(), 1u);
}

TEST_F(SpriteFrameCacheTest, PointsArePixelsOverTheContentScaleFactor)
{
    setContentScaleFactor(2.0f);
    Texture2D* texture = makeTexture(64, 64, [](int, int) { return kRed; });
    ValueMap entry;
    entry["frame"] = Value("{{2,4},{30,20}}");
    entry["rotated"] = Value(true);
    entry["offset"] = Value("{2,-2}");
    entry["sourceSize"] = Value("{40,30}");
    cache->addSpriteFramesWithDictionary(
        ValueMap{{"frames", Value(ValueMap{{"f", Value(entry)}})}, {"metadata", Value(ValueMap{{"format", Value(2)}})}},
        texture);
    SpriteFrame* frame = cache->getSpriteFrameByName("f");
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->getRectInPixels().equals(Rect(2, 4, 30, 20)));
    EXPECT_TRUE(frame->isRotated());
    EXPECT_TRUE(frame->getRect().equals(Rect(1, 2, 15, 10)));
    EXPECT_TRUE(frame->getOffset().equals(Vec2(1, -1)));
    EXPECT_TRUE(frame->getOriginalSize().equals(Size(20, 15)));

    // A clone has the same values and texture.
    SpriteFrame* clone = frame->clone();
    EXPECT_NE(clone, frame);
    EXPECT_TRUE(clone->getRect().equals(frame->getRect()));
    EXPECT_EQ(clone->getTexture(), texture);
}

} // namespace
} // namespace e2d::test
