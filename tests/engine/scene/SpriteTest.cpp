// Sprite: the white stand-in texture, texture rects and coordinates, flips,
// rotated and trimmed frames, colour with and without opacity-modify-RGB,
// culling, and what the read-back shows for each.

#include "tests/engine/scene/DrawFixture.h"

#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Animation.h"
#include "engine/scene/AnimationCache.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"

namespace e2d::test {
namespace {

const Color4B kRed(255, 0, 0, 255);
const Color4B kGreen(0, 255, 0, 255);
const Color4B kBlue(0, 0, 255, 255);
const Color4B kWhite(255, 255, 255, 255);

// These tests read back pixels with y pointing up, so image rows from the top land higher on
// screen.
class SpriteTest : public DrawFixture {
protected:
    // 8 x 8 pixels: red top-left, green top-right, blue bottom-left, white
    // bottom-right quadrant (in the image, rows from the top).
    static Texture2D* quadrants()
    {
        return makeTexture(8, 8, [](int x, int y) {
            if (y < 4) {
                return x < 4 ? kRed : kGreen;
            }
            return x < 4 ? kBlue : kWhite;
        });
    }

    // The colour at the centre of each quadrant of a 16 x 16 point sprite
    // centred at (32, 32): top-left, top-right, bottom-left, bottom-right.
    std::vector<Rgba> quadrantColours()
    {
        // A 16-point sprite centred at 32 spans 24 to 40. Quadrant centres lie 4 points either
        // side of 32, with y 36 above and y 28 below.
        const Pixels pixels = readBack();
        return {pixels.at(28, 36), pixels.at(36, 36), pixels.at(28, 28), pixels.at(36, 28)};
    }

    Sprite* placed(Sprite* sprite)
    {
        // Places the sprite's anchor at (32, 32), the centre the sampling points assume.
        sprite->setPosition(32, 32);
        return sprite;
    }
};

bool sameColours(const std::vector<Rgba>& actual, const std::vector<Color4B>& expected)
{
    // Compares only RGB, so alpha is ignored. `actual` must hold at least as many entries as
    // `expected`.
    for (size_t i = 0; i < expected.size(); ++i) {
        const Rgba& a = actual[i];
        if (a.r != expected[i].r || a.g != expected[i].g || a.b != expected[i].b) {
            return false;
        }
    }
    return true;
}

TEST_F(SpriteTest, EmptySpriteShowsTheSharedWhiteTexture)
{
    Sprite* sprite = Sprite::create();
    ASSERT_NE(sprite, nullptr);
    Texture2D* white = director->getTextureCache()->getTextureForKey(Sprite::WHITE_TEXTURE_KEY);
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(sprite->getTexture(), white);
    EXPECT_EQ(white->getPixelsWide(), 2);
    EXPECT_EQ(white->getPixelsHigh(), 2);
    EXPECT_TRUE(sprite->getContentSize().equals(Size::ZERO));
    EXPECT_EQ(sprite->getBlendFunc(), BlendFunc::ALPHA_NON_PREMULTIPLIED);
    EXPECT_FALSE(sprite->isOpacityModifyRGB());
    EXPECT_EQ(sprite->getAtlasIndex(), -1);
    EXPECT_EQ(Sprite::create()->getTexture(), white) << "every empty sprite shares it";

    // Stretched over a rect it draws white.
    sprite->setTextureRect(Rect(0, 0, 10, 10));
    drawFrame(placed(sprite));
    EXPECT_TRUE(pixelNear(readBack(), 32, 32, rgba(kWhite)));
}

TEST_F(SpriteTest, SpriteFromATextureShowsItUprightAtItsAnchor)
{
    Sprite* sprite = Sprite::createWithTexture(quadrants());
    ASSERT_NE(sprite, nullptr);
    EXPECT_TRUE(sprite->getContentSize().equals(Size(8, 8)));
    sprite->setScale(2.0f);
    EXPECT_EQ(drawFrame(placed(sprite)), 1);
    EXPECT_TRUE(sameColours(quadrantColours(), {kRed, kGreen, kBlue, kWhite}));
    // Its 16 x 16 points end where they should.
    const Pixels pixels = readBack();
    // Scaled by 2, the 8 x 8 image covers 24 to 39 inclusive. Pixel 24 is inside and 23 outside;
    // 39 is inside and 40 outside.
    EXPECT_TRUE(pixelNear(pixels, 24, 24, rgba(kBlue)));
    EXPECT_TRUE(pixelNear(pixels, 23, 24, Rgba{}));
    EXPECT_TRUE(pixelNear(pixels, 39, 39, rgba(kGreen)));
    EXPECT_TRUE(pixelNear(pixels, 40, 39, Rgba{}));

    // A null texture makes creation fail.
    EXPECT_EQ(Sprite::createWithTexture(nullptr), nullptr);
}

TEST_F(SpriteTest, TextureRectPicksARegionWithItsOriginAtTheTopOfTheImage)
{
    // The rect's origin is at the top of the image, so (4, 0, 4, 4) is the top-right quadrant, all
    // green. At scale 4 it fills the 16 points sampled.
    Sprite* sprite = Sprite::createWithTextureRect(quadrants(), Rect(4, 0, 4, 4));
    ASSERT_NE(sprite, nullptr);
    EXPECT_TRUE(sprite->getContentSize().equals(Size(4, 4)));
    sprite->setScale(4.0f);
    drawFrame(placed(sprite));
    EXPECT_TRUE(sameColours(quadrantColours(), {kGreen, kGreen, kGreen, kGreen}));
}

TEST_F(SpriteTest, FlipsMirrorTheImageAndFlippingTwiceRestoresIt)
{
    struct Case {
        const char* name;
        bool flipX;
        bool flipY;
        std::vector<Color4B> expected; // top-left, top-right, bottom-left, bottom-right
    };
    const Case cases[] = {
        {"none", false, false, {kRed, kGreen, kBlue, kWhite}},
        {"x", true, false, {kGreen, kRed, kWhite, kBlue}},
        {"y", false, true, {kBlue, kWhite, kRed, kGreen}},
        {"both", true, true, {kWhite, kBlue, kGreen, kRed}},
    };
    for (const Case& c : cases) {
        Sprite* sprite = Sprite::createWithTexture(quadrants());
        sprite->setScale(2.0f);
        const VertexQuad before = sprite->getQuad();
        sprite->setFlippedX(c.flipX);
        sprite->setFlippedY(c.flipY);
        // Flipping is not done through a negative scale.
        EXPECT_EQ(sprite->getScaleX(), 2.0f) << c.name << ": flipping never touches the scale";
        drawFrame(placed(sprite));
        EXPECT_TRUE(sameColours(quadrantColours(), c.expected)) << c.name;

        sprite->setFlippedX(false);
        sprite->setFlippedY(false);
        // Undoing both flips restores the exact original texture coordinates.
        EXPECT_EQ(sprite->getQuad().tl.texCoord.u, before.tl.texCoord.u) << c.name;
        EXPECT_EQ(sprite->getQuad().tl.texCoord.v, before.tl.texCoord.v) << c.name;
        EXPECT_EQ(sprite->getQuad().br.texCoord.u, before.br.texCoord.u) << c.name;
        EXPECT_EQ(sprite->getQuad().br.texCoord.v, before.br.texCoord.v) << c.name;
    }
}

// A 4 x 2 image (left half red, right half blue) stored turned by 90 degrees
// at (2, 1) of an 8 x 8 texture: a 2 x 4 region, red rows over blue rows.
Texture2D* rotatedRegionTexture()
{
    return DrawFixture::makeTexture(8, 8, [](int x, int y) {
        // The region spans x 2 to 3 and y 1 to 4, which is 2 wide and 4 tall. Rows 1 and 2 are
        // red, rows 3 and 4 are blue, and everything else is opaque black.
        if (x >= 2 && x < 4 && y >= 1 && y < 5) {
            return y < 3 ? kRed : kBlue;
        }
        return Color4B(0, 0, 0, 255);
    });
}

TEST_F(SpriteTest, RotatedRegionIsShownUnrotated)
{
    Texture2D* texture = rotatedRegionTexture();
    // The rect gives the unrotated size of 4 x 2. With the rotated flag, the texture region is 2 x
    // 4.
    Sprite* sprite = Sprite::createWithTextureRect(texture, Rect(2, 1, 4, 2), true);
    ASSERT_NE(sprite, nullptr);
    EXPECT_TRUE(sprite->getContentSize().equals(Size(4, 2))) << "the quad keeps the unrotated size";

    // Coordinates span x ... x + h across and y ... y + w down the texture.
    const VertexQuad& quad = sprite->getQuad();
    // Across, u runs from 2 / 8 to (2 + 2) / 8; down, v runs from 1 / 8 to (1 + 4) / 8.
    EXPECT_FLOAT_EQ(quad.bl.texCoord.u, 2 / 8.0f);
    EXPECT_FLOAT_EQ(quad.tl.texCoord.u, 4 / 8.0f);
    EXPECT_FLOAT_EQ(quad.bl.texCoord.v, 1 / 8.0f);
    EXPECT_FLOAT_EQ(quad.br.texCoord.v, 5 / 8.0f);

    sprite->setScale(4.0f);
    drawFrame(placed(sprite));
    const Pixels pixels = readBack();
    // 16 x 8 points centred at (32, 32): red on the left, blue on the right.
    EXPECT_TRUE(pixelNear(pixels, 26, 32, rgba(kRed)));
    EXPECT_TRUE(pixelNear(pixels, 38, 32, rgba(kBlue)));
    EXPECT_TRUE(pixelNear(pixels, 32, 37, Rgba{}));

    // Flipping a rotated sprite in X swaps its top and bottom coordinates.
    const float top = quad.bl.texCoord.v;
    const float bottom = quad.br.texCoord.v;
    sprite->setFlippedX(true);
    EXPECT_FLOAT_EQ(sprite->getQuad().bl.texCoord.v, bottom);
    EXPECT_FLOAT_EQ(sprite->getQuad().br.texCoord.v, top);
    drawFrame(sprite);
    // After the X flip, blue shows on the left.
    EXPECT_TRUE(pixelNear(readBack(), 26, 32, rgba(kBlue)));
}

TEST_F(SpriteTest, TrimmedFrameSitsAtItsOffsetInsideTheOriginalSize)
{
    auto* texture = makeTexture(128, 128, [](int, int) { return kWhite; });
    SpriteFrame* frame = SpriteFrame::createWithTexture(texture, Rect(0, 0, 60, 40), false, Vec2(5, -3),
                                                        Size(100, 100));
    Sprite* sprite = Sprite::createWithSpriteFrame(frame);
    ASSERT_NE(sprite, nullptr);
    EXPECT_TRUE(sprite->getContentSize().equals(Size(100, 100)));
    // The offset position is (100 - 60) / 2 + 5 = 25 across and (100 - 40) / 2 - 3 = 27 up.
    EXPECT_TRUE(sprite->getOffsetPosition().equals(Vec2(25, 27)));
    EXPECT_FLOAT_EQ(sprite->getQuad().bl.position.x, 25);
    // The top edge is 27 + 40 = 67.
    EXPECT_FLOAT_EQ(sprite->getQuad().tr.position.y, 67);

    sprite->setFlippedX(true);
    // Flipping X negates the offset's x, giving 20 - 5 = 15.
    EXPECT_TRUE(sprite->getOffsetPosition().equals(Vec2(15, 27)));
    sprite->setFlippedX(false);
    EXPECT_TRUE(sprite->getOffsetPosition().equals(Vec2(25, 27)));

    EXPECT_TRUE(sprite->isFrameDisplayed(frame));
    // The sprite hands back a new frame with the same values, yet still reports the original frame
    // as displayed.
    SpriteFrame* copy = sprite->getSpriteFrame();
    EXPECT_NE(copy, frame);
    EXPECT_TRUE(copy->getRectInPixels().equals(frame->getRectInPixels()));
    EXPECT_TRUE(copy->getOffsetInPixels().equals(frame->getOffsetInPixels()));
    EXPECT_TRUE(copy->getOriginalSizeInPixels().equals(frame->getOriginalSizeInPixels()));
    EXPECT_EQ(copy->getTexture(), texture);

    EXPECT_EQ(Sprite::createWithSpriteFrame(nullptr), nullptr);
    EXPECT_EQ(Sprite::createWithSpriteFrameName("no such frame"), nullptr);
}

TEST_F(SpriteTest, AnimationFramesAreShownByIndex)
{
    Texture2D* texture = quadrants();
    Vector<SpriteFrame*> frames;
    frames.pushBack(SpriteFrame::createWithTexture(texture, Rect(0, 0, 4, 4), false, Vec2::ZERO, Size(4, 4)));
    frames.pushBack(SpriteFrame::createWithTexture(texture, Rect(4, 4, 4, 4), false, Vec2::ZERO, Size(4, 4)));
    // The animation is stored under "walk" with two frames, at indices 0 and 1.
    AnimationCache::getInstance()->addAnimation(Animation::createWithSpriteFrames(frames, 0.1f), "walk");

    Sprite* sprite = Sprite::createWithTexture(texture);
    sprite->setDisplayFrameWithAnimationName("walk", 1);
    EXPECT_TRUE(sprite->isFrameDisplayed(frames.at(1)));

    LogCapture log;
    // Index 2 is past the two frames.
    sprite->setDisplayFrameWithAnimationName("walk", 2);
    sprite->setDisplayFrameWithAnimationName("run", 0);
    EXPECT_TRUE(sprite->isFrameDisplayed(frames.at(1))) << "unknown names and indices change nothing";
    EXPECT_TRUE(log.contains("run"));
}

TEST_F(SpriteTest, ColourFollowsOpacityByTheOpacityModifyRGBFlag)
{
    struct Case {
        bool modify;
        Color4B corner;
    };
    // With the flag set, RGB is scaled by opacity: 255 * 128 / 255 = 128. Without it, RGB stays
    // 255 and only alpha becomes 128.
    for (const Case& c : {Case{true, Color4B(128, 128, 128, 128)}, Case{false, Color4B(255, 255, 255, 128)}}) {
        Sprite* sprite = Sprite::createWithTexture(quadrants());
        sprite->setOpacityModifyRGB(c.modify);
        sprite->setOpacity(128);
        const Color4B& corner = sprite->getQuad().tl.color;
        EXPECT_EQ(corner, c.corner) << "modify " << c.modify;
    }

    // Tinted red, the white quadrant draws red.
    Sprite* sprite = Sprite::createWithTexture(quadrants());
    sprite->setColor(Color3B(255, 0, 0));
    sprite->setScale(2.0f);
    drawFrame(placed(sprite));
    // The tint multiplies the texture, so the white bottom-right quadrant, sampled at (36, 28),
    // draws red.
    EXPECT_TRUE(sameColours({readBack().at(36, 28)}, {kRed}));
}

TEST_F(SpriteTest, SpriteOutsideTheWindowQueuesNothing)
{
    Node* root = Node::create();
    Sprite* sprite = Sprite::createWithTexture(quadrants());
    root->addChild(sprite);
    // The 8 x 8 sprite now spans x 196 to 204.
    sprite->setPosition(200, 32);
    EXPECT_EQ(drawFrame(root), 0);
    // At this position it spans x 56 to 64.
    sprite->setPosition(60, 32); // partly inside
    EXPECT_EQ(drawFrame(root), 1);
}

TEST_F(SpriteTest, FileTexturesComeFromTheTextureCache)
{
    LogCapture log;
    // A file that cannot be loaded makes creation fail and is named in the log.
    EXPECT_EQ(Sprite::create("missing.png"), nullptr);
    EXPECT_TRUE(log.contains("missing.png"));

    Sprite* sprite = Sprite::createWithTexture(quadrants());
    sprite->setTexture(std::string("missing.png"));
    EXPECT_EQ(sprite->getTexture(), director->getTextureCache()->getTextureForKey(Sprite::WHITE_TEXTURE_KEY));
    EXPECT_TRUE(sprite->getTextureRect().equals(Rect::ZERO));
}

} // namespace
} // namespace e2d::test
