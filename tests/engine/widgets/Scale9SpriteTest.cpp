// Scale9Sprite: where the slices are cut (plain, sheet, trimmed and rotated
// frames), how they are placed and scaled, and what the read-back shows:
// unscaled corners, trimmed and rotated frames drawn as a plain sprite draws
// them, nine-slice off, the grey state.

#include "engine/render/GLProgramCache.h"
#include "engine/render/GLProgramState.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/widgets/GrayShader.h"
#include "engine/widgets/Scale9Sprite.h"
#include "engine/widgets/Widget.h"
#include "tests/engine/platform/LogCapture.h"
#include "tests/engine/scene/DrawFixture.h"
#include "tests/engine/widgets/WidgetStage.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace e2d::test {
namespace {

using ui::Scale9Sprite;

// The slices in the order they are cut.
enum Slice { CENTER, TOP, BOTTOM, LEFT, RIGHT, TOP_LEFT, TOP_RIGHT, BOTTOM_LEFT, BOTTOM_RIGHT, SLICES };
// Indexed by Slice. Used only for failure messages.
const char* const kSliceNames[SLICES] = {"centre",   "top",       "bottom",      "left",        "right",
                                         "top-left", "top-right", "bottom-left", "bottom-right"};

// A nine-slice sprite whose slices a test may look at.
class SlicedSprite : public Scale9Sprite {
public:
    // Makes the subclass through initAndAutorelease, so tests can read the base class's protected
    // slice members.
    static SlicedSprite* create() { return initAndAutorelease(new SlicedSprite()); }

    Sprite* slice(Slice which) const
    {
        // This array has to list the members in the same order as the Slice enum, or every index
        // returns the wrong slice.
        Sprite* const all[SLICES] = {_centerSprite,  _topSprite,      _bottomSprite,     _leftSprite,       _rightSprite,
                                     _topLeftSprite, _topRightSprite, _bottomLeftSprite, _bottomRightSprite};
        return all[which];
    }
    const Vec2& centerOffset() const { return _centerOffset; }
};

::testing::AssertionResult sameRect(const Rect& actual, const Rect& expected)
{
    // Each of the four values may differ by less than 1e-3. The message prints both rectangles.
    auto close = [](float a, float b) { return std::abs(a - b) < 1e-3f; };
    if (close(actual.origin.x, expected.origin.x) && close(actual.origin.y, expected.origin.y)
        && close(actual.size.width, expected.size.width) && close(actual.size.height, expected.size.height)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << actual.origin.x << ", " << actual.origin.y << ", "
                                         << actual.size.width << ", " << actual.size.height << ") instead of ("
                                         << expected.origin.x << ", " << expected.origin.y << ", "
                                         << expected.size.width << ", " << expected.size.height << ")";
}

// Every pixel a colour of its own (x in red, y in green), opaque.
Texture2D* gradientTexture(int size)
{
    return DrawFixture::makeTexture(size, size, [](int x, int y) {
        // For sizes up to 64, x * 4 and y * 4 are at most 252, so they fit in uint8_t and no two
        // pixels share a colour.
        return Color4B(static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 4), 128, 255);
    });
}

using R = std::optional<Rect>;

class Scale9SpriteTest : public WidgetStage {
protected:
    // A frame of `texture` (values in points, one point per pixel).
    static SpriteFrame* spriteFrameOf(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                              const Size& original)
    {
        return SpriteFrame::createWithTexture(texture, rect, rotated, offset, original);
    }

    // A failed init is reported through EXPECT, and the sprite is still returned, so a case can go
    // on and report its slices.
    static SlicedSprite* sliced(SpriteFrame* spriteFrame, const Rect& insets)
    {
        SlicedSprite* sprite = SlicedSprite::create();
        EXPECT_TRUE(sprite->initWithSpriteFrame(spriteFrame, insets));
        return sprite;
    }
};

TEST_F(Scale9SpriteTest, SlicesAreCutFromTheStoredPixels)
{
    Texture2D* texture = gradientTexture(64);
    // A trimmed image: 30 x 30 untrimmed, its 14 x 16 stored pixels 4 from
    // the left and 2 from the top (offset (-4, 5): left of and above the
    // centre). Stored at (40, 8) plain or turned.
    const Vec2 trimOffset(-4, 5);
    // Stored x 4..18 and y 2..18 (from the top) of the 30 x 30 untrimmed image, so that slices can
    // be cut against untrimmed thirds.
    const Size trimOriginal(30, 30);
    struct Case {
        const char* name;
        SpriteFrame* frame;
        Rect insets;
        R expected[SLICES];
        Vec2 centerOffset;
    };
    // Case 2: the slices are the insets moved by the frame's origin (8, 4). For example, the
    // centre is (13, 8) with the inset's 20 x 12 size, and the right column starts at 8 + 5 + 20 =
    // 33 with the remaining 5. Case 3: the untrimmed centre third x 10..20 meets the stored x
    // 4..18 at 10..18, 8 wide at texture x 46; the right and bottom thirds miss the stored pixels.
    // The centre offset is the middle of the drawn centre, (14, 14), against the full centre's
    // (15, 15), with y turned upward: (-1, 1). Case 4: the slices keep their case-3 sizes and only
    // their origins move in the turned texture. Case 5: the left column starts at 36, left of the
    // stored pixels at 40.
    const Case cases[] = {
        {"whole texture, insets of a third",
         spriteFrameOf(DrawFixture::makeTexture(30, 30, [](int, int) { return Color4B(255, 255, 255, 255); }),
               Rect(0, 0, 30, 30), false, Vec2::ZERO, Size(30, 30)),
         Rect::ZERO,
         {Rect(10, 10, 10, 10), Rect(10, 0, 10, 10), Rect(10, 20, 10, 10), Rect(0, 10, 10, 10), Rect(20, 10, 10, 10),
          Rect(0, 0, 10, 10), Rect(20, 0, 10, 10), Rect(0, 20, 10, 10), Rect(20, 20, 10, 10)},
         Vec2::ZERO},
        {"a frame in a sheet",
         spriteFrameOf(texture, Rect(8, 4, 30, 20), false, Vec2::ZERO, Size(30, 20)),
         Rect(5, 4, 20, 12),
         {Rect(13, 8, 20, 12), Rect(13, 4, 20, 4), Rect(13, 20, 20, 4), Rect(8, 8, 5, 12), Rect(33, 8, 5, 12),
          Rect(8, 4, 5, 4), Rect(33, 4, 5, 4), Rect(8, 20, 5, 4), Rect(33, 20, 5, 4)},
         Vec2::ZERO},
        {"trimmed: slices wholly in trimmed-away space are not made",
         spriteFrameOf(texture, Rect(40, 8, 14, 16), false, trimOffset, trimOriginal),
         Rect::ZERO,
         {Rect(46, 16, 8, 8), Rect(46, 8, 8, 8), R(), Rect(40, 16, 6, 8), R(), Rect(40, 8, 6, 8), R(), R(), R()},
         Vec2(-1, 1)},
        {"trimmed and rotated: rectangles in the turned texture",
         spriteFrameOf(texture, Rect(40, 8, 14, 16), true, trimOffset, trimOriginal),
         Rect::ZERO,
         {Rect(40, 14, 8, 8), Rect(48, 14, 8, 8), R(), Rect(40, 8, 6, 8), R(), Rect(48, 8, 6, 8), R(), R(), R()},
         Vec2(-1, 1)},
        {"insets past the image on both axes: no clipping",
         spriteFrameOf(texture, Rect(40, 8, 14, 16), false, trimOffset, trimOriginal),
         Rect(4, 4, 40, 40),
         {Rect(40, 10, 40, 40), Rect(40, 6, 40, 4), R(), Rect(36, 10, 4, 40), R(), Rect(36, 6, 4, 4), R(), R(), R()},
         Vec2::ZERO},
    };
    for (const Case& c : cases) {
        SlicedSprite* sprite = sliced(c.frame, c.insets);
        for (int i = 0; i < SLICES; ++i) {
            Sprite* slice = sprite->slice(static_cast<Slice>(i));
            const R& expected = c.expected[i];
            // ASSERT ends the case on a slice that is made when it should not be, or missing when
            // it should exist, before *expected is read.
            ASSERT_EQ(slice != nullptr, expected.has_value()) << c.name << ": " << kSliceNames[i];
            if (slice) {
                EXPECT_TRUE(sameRect(slice->getTextureRect(), *expected)) << c.name << ": " << kSliceNames[i];
                // Each slice keeps the frame's rotated flag and texture.
                EXPECT_EQ(slice->isTextureRectRotated(), c.frame->isRotated()) << c.name << ": " << kSliceNames[i];
                EXPECT_EQ(slice->getTexture(), c.frame->getTexture());
            }
        }
        EXPECT_TRUE(sprite->centerOffset().equals(c.centerOffset))
            << c.name << ": centre offset (" << sprite->centerOffset().x << ", " << sprite->centerOffset().y << ")";
        // The content size is the untrimmed original size, 30 x 30 in the trimmed cases, not the
        // 14 x 16 stored.
        EXPECT_TRUE(sprite->getContentSize().equals(c.frame->getOriginalSize())) << c.name;
    }
}

TEST_F(Scale9SpriteTest, SlicesArePlacedAndScaledForTheSize)
{
    Texture2D* texture = gradientTexture(30);
    // Thirds of 30 x 30 give 10-point corners. At 90 x 60, the centre stretches 70 / 10 = 7 across
    // and 40 / 10 = 4 down.
    SlicedSprite* sprite = sliced(spriteFrameOf(texture, Rect(0, 0, 30, 30), false, Vec2::ZERO, Size(30, 30)), Rect::ZERO);
    sprite->setPreferredSize(Size(90, 60));
    sprite->sortAllProtectedChildren();

    struct Case {
        Slice slice;
        Vec2 anchor;
        Vec2 position;
        Vec2 scale;
    };
    // Each slice is anchored on the side that meets the centre. For example, the right column has
    // anchor x 0 at x 80 = 90 - 10, and the centre sits at half the size, (45, 30).
    const Case cases[] = {
        {CENTER, Vec2(0.5f, 0.5f), Vec2(45, 30), Vec2(7, 4)},  {TOP, Vec2(0.5f, 0), Vec2(45, 50), Vec2(7, 1)},
        {BOTTOM, Vec2(0.5f, 1), Vec2(45, 10), Vec2(7, 1)},     {LEFT, Vec2(1, 0.5f), Vec2(10, 30), Vec2(1, 4)},
        {RIGHT, Vec2(0, 0.5f), Vec2(80, 30), Vec2(1, 4)},      {TOP_LEFT, Vec2(1, 0), Vec2(10, 50), Vec2(1, 1)},
        {TOP_RIGHT, Vec2(0, 0), Vec2(80, 50), Vec2(1, 1)},     {BOTTOM_LEFT, Vec2(1, 1), Vec2(10, 10), Vec2(1, 1)},
        {BOTTOM_RIGHT, Vec2(0, 1), Vec2(80, 10), Vec2(1, 1)},
    };
    for (const Case& c : cases) {
        Sprite* slice = sprite->slice(c.slice);
        ASSERT_NE(slice, nullptr) << kSliceNames[c.slice];
        EXPECT_TRUE(slice->getAnchorPoint().equals(c.anchor)) << kSliceNames[c.slice];
        EXPECT_TRUE(slice->getPosition().equals(c.position)) << kSliceNames[c.slice];
        EXPECT_FLOAT_EQ(slice->getScaleX(), c.scale.x) << kSliceNames[c.slice];
        EXPECT_FLOAT_EQ(slice->getScaleY(), c.scale.y) << kSliceNames[c.slice];
    }

    // A centre of no width scales by 0, never by infinity.
    sprite->setCapInsets(Rect(10, 10, 0, 10));
    // Called after each size or inset change, before the slices are read.
    sprite->sortAllProtectedChildren();
    EXPECT_EQ(sprite->slice(CENTER), nullptr);
    ASSERT_NE(sprite->slice(BOTTOM_RIGHT), nullptr);
    // With no centre width, the right column sits right at the left column's 10-point edge.
    EXPECT_TRUE(sprite->slice(BOTTOM_RIGHT)->getPosition().equals(Vec2(10, 10)));
    for (int i = 0; i < SLICES; ++i) {
        if (Sprite* slice = sprite->slice(static_cast<Slice>(i))) {
            EXPECT_TRUE(std::isfinite(slice->getPosition().x) && std::isfinite(slice->getScaleX())) << kSliceNames[i];
        }
    }
}

TEST_F(Scale9SpriteTest, CapInsetsKeepTheSizeAndRecordTheEdgeDistances)
{
    SlicedSprite* sprite = sliced(spriteFrameOf(gradientTexture(30), Rect(0, 0, 30, 30), false, Vec2::ZERO, Size(30, 30)),
                                  Rect::ZERO);
    sprite->setPreferredSize(Size(80, 50));
    sprite->setCapInsets(Rect(4, 6, 20, 10));
    // The insets change the slices but not the preferred size the sprite was given.
    EXPECT_TRUE(sprite->getContentSize().equals(Size(80, 50)));
    EXPECT_FLOAT_EQ(sprite->getInsetLeft(), 4);
    EXPECT_FLOAT_EQ(sprite->getInsetTop(), 6);
    // The right inset is 30 - (4 + 20) = 6 and the bottom is 30 - (6 + 10) = 14: distances from
    // the frame's edges.
    EXPECT_FLOAT_EQ(sprite->getInsetRight(), 6);
    EXPECT_FLOAT_EQ(sprite->getInsetBottom(), 14);
    EXPECT_TRUE(sameRect(sprite->slice(CENTER)->getTextureRect(), Rect(4, 6, 20, 10)));

    // Off: no slices; on again: cut with the stored insets.
    sprite->setScale9Enabled(false);
    for (int i = 0; i < SLICES; ++i) {
        EXPECT_EQ(sprite->slice(static_cast<Slice>(i)), nullptr) << kSliceNames[i];
    }
    // The insets from before are kept while nine-slice is off, and are used again when it comes
    // back on.
    sprite->setScale9Enabled(true);
    ASSERT_NE(sprite->slice(CENTER), nullptr);
    EXPECT_TRUE(sameRect(sprite->slice(CENTER)->getTextureRect(), Rect(4, 6, 20, 10)));
}

TEST_F(Scale9SpriteTest, MissingImagesAndFrames)
{
    Scale9Sprite* empty = Scale9Sprite::create("no/such/image.png");
    // create does not return null for a missing file; the sprite simply has no image.
    ASSERT_NE(empty, nullptr) << "a missing file leaves an empty sprite";
    EXPECT_EQ(empty->getSprite(), nullptr);

    LogCapture log;
    EXPECT_EQ(Scale9Sprite::createWithSpriteFrameName("no such frame"), nullptr);
    // A frame name that the cache does not hold gives null, and the failure is logged.
    EXPECT_TRUE(log.contains("Could not allocate Scale9Sprite()"));

    // A missing file keeps the current image.
    Scale9Sprite* sprite = Scale9Sprite::create();
    sprite->initWithSpriteFrame(spriteFrameOf(gradientTexture(30), Rect(0, 0, 30, 30), false, Vec2::ZERO, Size(30, 30)));
    Sprite* image = sprite->getSprite();
    ASSERT_NE(image, nullptr);
    // Returns true even for a missing file, and keeps the earlier image and its 30 x 30 original
    // size.
    EXPECT_TRUE(sprite->initWithFile("no/such/image.png"));
    EXPECT_EQ(sprite->getSprite(), image);
    EXPECT_TRUE(sprite->getOriginalSize().equals(Size(30, 30)));
}

TEST_F(Scale9SpriteTest, MirroringKeepsTheScaleInItsSign)
{
    Scale9Sprite* sprite = Scale9Sprite::create();
    sprite->setScale(2);
    sprite->setFlippedX(true);
    EXPECT_FLOAT_EQ(sprite->getScaleX(), 2);
    // Node's own scale holds the mirroring as a minus sign, while the overridden getters report
    // only the magnitude.
    EXPECT_FLOAT_EQ(sprite->Node::getScaleX(), -2);
    EXPECT_FLOAT_EQ(sprite->getScale(), 2);
    sprite->setFlippedX(false);
    EXPECT_FLOAT_EQ(sprite->Node::getScaleX(), 2);
}

// --- read-back -------------------------------------------------------------------------

TEST_F(Scale9SpriteTest, StretchedCornersKeepTheirSize)
{
    // 30 x 30: red corners, green edges, blue centre, 10 pixels each.
    Texture2D* texture = DrawFixture::makeTexture(30, 30, [](int x, int y) {
        // 10-pixel cells: column and row 1 both give the blue centre, one of them alone gives a
        // green edge, and neither gives a red corner.
        const int column = x / 10;
        const int row = y / 10;
        if (column == 1 && row == 1) {
            return Color4B(0, 0, 255, 255);
        }
        return column == 1 || row == 1 ? Color4B(0, 255, 0, 255) : Color4B(255, 0, 0, 255);
    });
    Scale9Sprite* sprite = Scale9Sprite::create();
    sprite->initWithSpriteFrame(spriteFrameOf(texture, Rect(0, 0, 30, 30), false, Vec2::ZERO, Size(30, 30)));
    sprite->setPreferredSize(Size(90, 60));
    sprite->setAnchorPoint(Vec2::ZERO);
    sprite->setPosition(Vec2(10, 20)); // covers 10 … 100 by 20 … 80
    scene->addChild(sprite);
    frame();
    // The corners stay 10 x 10: x 10..20 at the bottom-left and 90..100 at the top-right. Only the
    // edges and the centre stretch.
    expectPixels({{"bottom-left corner", 11, 21, kRed},
                  {"its inner pixel", 19, 29, kRed},
                  {"bottom edge just past the corner", 21, 21, kGreen},
                  {"left edge just past the corner", 11, 31, kGreen},
                  {"top-right corner", 99, 79, kRed},
                  {"its inner pixel", 91, 71, kRed},
                  {"top edge just before the corner", 89, 79, kGreen},
                  {"centre", 55, 50, kBlue},
                  {"centre near its corner", 21, 31, kBlue},
                  {"outside", 5, 50, kClear},
                  {"outside above", 50, 85, kClear}});

    // Nine-slice off: the image unscaled, centred where the anchor says.
    sprite->setScale9Enabled(false);
    frame();
    // The 30 x 30 image is centred in the 90 x 60 box at (55, 50), so it covers 40..70 by 35..65.
    // Its corner pixel (41, 36) is red and (20, 30) is clear.
    expectPixels({{"the image's bottom-left", 41, 36, kRed},
                  {"the image's centre", 55, 50, kBlue},
                  {"outside the unscaled image", 20, 30, kClear}},
                 "nine-slice off");
}

TEST_F(Scale9SpriteTest, TrimmedAndRotatedFramesDrawAsAPlainSpriteDrawsThem)
{
    Texture2D* texture = gradientTexture(64);
    texture->retain(); // past the frames' pool drains
    for (bool rotated : {false, true}) {
        // The same trimmed frame used in the slicing cases, drawn once plain and once rotated.
        SpriteFrame* spriteFrame = spriteFrameOf(texture, Rect(40, 8, 14, 16), rotated, Vec2(-4, 5), Size(30, 30));
        Sprite* plain = Sprite::createWithSpriteFrame(spriteFrame);
        plain->setAnchorPoint(Vec2::ZERO);
        plain->setPosition(Vec2(10, 10));
        Scale9Sprite* sliced = Scale9Sprite::create();
        sliced->initWithSpriteFrame(spriteFrame, Rect(10, 10, 10, 10));
        sliced->setAnchorPoint(Vec2::ZERO);
        sliced->setPosition(Vec2(60, 10));
        scene->addChild(plain);
        scene->addChild(sliced);
        // The pixel block for both sprites comes from this one frame: the plain sprite at x 10 and
        // the sliced one at x 60.
        const Pixels& pixels = frame();
        int differing = 0;
        int drawn = 0;
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 30; ++x) {
                const Rgba a = pixels.at(10 + x, 10 + y);
                const Rgba b = pixels.at(60 + x, 10 + y);
                // Only opaque pixels of the plain sprite count, which should be the 14 x 16 stored
                // pixels and none of the trimmed space.
                drawn += a.a != 0;
                // Red and green may differ by up to 2, but alpha must match exactly, so the two
                // sprites agree on which pixels are drawn.
                differing += std::abs(a.r - b.r) > 2 || std::abs(a.g - b.g) > 2 || a.a != b.a;
            }
        }
        EXPECT_EQ(drawn, 14 * 16) << "rotated " << rotated << ": the plain sprite shows the stored pixels";
        EXPECT_EQ(differing, 0) << "rotated " << rotated;
        // Both sprites are removed so that the rotated pass draws into empty space at the same
        // spots.
        plain->removeFromParent();
        sliced->removeFromParent();
    }
    texture->release();
}

TEST_F(Scale9SpriteTest, TheGreyStateDrawsLuminanceWithOneCachedProgram)
{
    Texture2D* texture = DrawFixture::makeTexture(30, 30, [](int, int) { return Color4B(255, 0, 0, 255); });
    Scale9Sprite* sprite = Scale9Sprite::create();
    sprite->initWithSpriteFrame(spriteFrameOf(texture, Rect(0, 0, 30, 30), false, Vec2::ZERO, Size(30, 30)));
    sprite->setPosition(Vec2(64, 64));
    scene->addChild(sprite);

    sprite->setState(Scale9Sprite::State::GRAY);
    frame();
    // Pure red in the grey state becomes its luminance weight times 255: 0.2126 * 255 = 54.2,
    // rounded to 54.
    const auto grey = static_cast<uint8_t>(std::lround(0.2126 * 255));
    expectPixels({{"a corner", 52, 52, Rgba{grey, grey, grey, 255}}, {"the centre", 64, 64, Rgba{grey, grey, grey, 255}}},
                 "grey");

    GLProgram* program = GLProgramCache::getInstance()->getGLProgram(ui::detail::kGrayProgramKey);
    ASSERT_NE(program, nullptr) << "kept in the program cache";
    // Two calls return the same state, and its program is the one in the cache.
    EXPECT_EQ(ui::Widget::getGrayGLProgramState(), ui::Widget::getGrayGLProgramState());
    EXPECT_EQ(ui::Widget::getGrayGLProgramState()->getGLProgram(), program) << "compiled once";

    // Slices cut later take the grey look too.
    sprite->setCapInsets(Rect(5, 5, 20, 20));
    frame();
    EXPECT_TRUE(pixelIs(52, 52, Rgba{grey, grey, grey, 255}));

    sprite->setState(Scale9Sprite::State::NORMAL);
    frame();
    // NORMAL brings back the texture's own red at the centre.
    EXPECT_TRUE(pixelIs(64, 64, kRed));
}

} // namespace
} // namespace e2d::test
