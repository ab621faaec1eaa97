// The geSprite and geSpriteFrameCache modules through the real host on the
// headless surface: sprites from files, textures and frames drawn by the
// director's frame, flips, texture rectangles, sprite sheets loaded and
// dropped, exact-name frame lookups beside alias-aware frame changes, and
// the reports for null frames and textures.
#include "tests/game/ScreenHostFixture.h"

#include "engine/render/TextureCache.h"

#include <gtest/gtest.h>

#include <string>

namespace e2d::test {
namespace {

const Rgba kRed{255, 0, 0, 255};
const Rgba kGreen{0, 255, 0, 255};
const Rgba kBlue{0, 0, 255, 255};
const Rgba kWhite{255, 255, 255, 255};

// A sheet of two 8 x 8 frames on a 16 x 8 texture: red.png (left, also known
// as "crimson") and blue.png (right).
const char* const kSheet = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>frames</key><dict>
  <key>red.png</key><dict>
    <key>aliases</key><array><string>crimson</string></array>
    <key>spriteOffset</key><string>{0,0}</string>
    <key>spriteSize</key><string>{8,8}</string>
    <key>spriteSourceSize</key><string>{8,8}</string>
    <key>textureRect</key><string>{{0,0},{8,8}}</string>
    <key>textureRotated</key><false/>
  </dict>
  <key>blue.png</key><dict>
    <key>aliases</key><array/>
    <key>spriteOffset</key><string>{0,0}</string>
    <key>spriteSize</key><string>{8,8}</string>
    <key>spriteSourceSize</key><string>{8,8}</string>
    <key>textureRect</key><string>{{8,0},{8,8}}</string>
    <key>textureRotated</key><false/>
  </dict>
</dict>
<key>metadata</key><dict>
  <key>format</key><integer>3</integer>
  <key>textureFileName</key><string>sheet.png</string>
</dict>
</dict></plist>
)";

// Sprites are placed at (32, 32) with their anchor in the middle.
const char* const kSpriteScript = R"(
cache = P.geSpriteFrameCache_getInstance()
function show(sprite)
  if sprite then
    P.geNode_setPosition(sprite, 32, 32)
    P.geNode_addChild(stage, sprite)
  end
  return sprite
end
)";

class SpriteBindingsTest : public ScreenHostTest {
protected:
    void SetUp() override
    {
        ScreenHostTest::SetUp();
        // Left half red, right half blue, as one picture or as the sheet.
        writeImage("bundle/half.png", 8, 4, [](int x, int) { return x < 4 ? kRed : kBlue; });
        writeImage("bundle/sheet.png", 16, 8, [](int x, int) { return x < 8 ? kRed : kBlue; });
        writeImage("bundle/green.png", 8, 8, [](int, int) { return kGreen; });
        ASSERT_TRUE(dir.write("bundle/sheet.plist", kSheet));
        launch(std::string(kStageScript) + kSpriteScript);
    }
};

TEST_F(SpriteBindingsTest, SpritesFromFilesAndTexturesFlipAndShowPartsOfTheirTexture)
{
    ASSERT_EQ(run("s = show(P.geSprite_create('half.png'))"), "");
    EXPECT_EQ(eval("P.getObjectTypeID(s) .. ' ' .. P.geSprite_getClassID() .. ' ' .. P.geSprite_getClassName()"),
              "N3e2d6SpriteE N3e2d6SpriteE N3e2d6SpriteE");
    tick();
    EXPECT_TRUE(pixelIs(29, 31, kRed)); // x 28 ... 35, y 30 ... 33
    EXPECT_TRUE(pixelIs(34, 31, kBlue));
    EXPECT_TRUE(pixelIs(40, 31, kBackground));

    ASSERT_EQ(run("P.geSprite_setFlippedX(s, true)"), "");
    tick();
    EXPECT_EQ(eval("tostring(P.geSprite_isFlippedX(s)) .. ',' .. tostring(P.geSprite_isFlippedY(s))"), "true,false");
    EXPECT_TRUE(pixelIs(29, 31, kBlue));
    EXPECT_TRUE(pixelIs(34, 31, kRed));
    ASSERT_EQ(run("P.geSprite_setFlippedX(s); P.geSprite_setFlippedY(s, 1)"), "");
    EXPECT_EQ(eval("tostring(P.geSprite_isFlippedX(s)) .. ',' .. tostring(P.geSprite_isFlippedY(s))"), "false,true");

    // The right half only, at its own size.
    ASSERT_EQ(run("P.geSprite_setTextureRect(s, 4, 0, 4, 4, false, 4, 4)"), "");
    EXPECT_EQ(eval("table.concat({P.geSprite_getTextureRect(s)}, ',')"), "4,0,4,4");
    EXPECT_EQ(eval("P.geSprite_isTextureRectRotated(s)"), "false");
    tick();
    EXPECT_TRUE(pixelIs(31, 31, kBlue)); // x 30 ... 33
    EXPECT_TRUE(pixelIs(29, 31, kBackground));

    // Another file; a null texture is reported and shows the white texture.
    ASSERT_EQ(run("P.geSprite_setTextureByName(s, 'green.png')"), "");
    tick();
    EXPECT_TRUE(pixelIs(32, 32, kGreen));
    ASSERT_EQ(run("P.geSprite_setTexture(s, pointer(nil))"), "");
    EXPECT_EQ(eval("reported[1].expression .. '@' .. reported[1].file .. ':' .. reported[1].line"),
              "texture@Classes/Sprite:101");
    tick();
    EXPECT_TRUE(pixelIs(32, 32, kWhite));

    // A sprite of a cached texture keeps that texture through a purge of the unused.
    ASSERT_EQ(run("tc = P.geTextureCache_getInstance(); P.geNode_removeFromParent(s); "
                  "t = show(P.geSprite_createWithTexture(P.geTextureCache_addImage(tc, 'green.png')))"),
              "");
    ASSERT_EQ(run("P.geTextureCache_removeUnusedTextures(tc)"), "");
    EXPECT_EQ(director->getTextureCache()->getTextures().count("green.png"), 1u);
    EXPECT_EQ(director->getTextureCache()->getTextures().count("half.png"), 0u);
    tick();
    EXPECT_TRUE(pixelIs(32, 32, kGreen));

    EXPECT_EQ(eval("P.geSprite_create('missing.png')"), "nil");
    EXPECT_EQ(eval("P.geSprite_createWithTexture(pointer(nil))"), "nil");
    EXPECT_EQ(eval("reported[2].expression .. ':' .. reported[2].line"), "texture:37");
    EXPECT_EQ(eval("#handled"), "0");
}

TEST_F(SpriteBindingsTest, SheetsGiveFramesByExactNameAndSpritesTakeAliases)
{
    ASSERT_EQ(run("P.geSpriteFrameCache_addSpriteFrames(cache, 'sheet.plist')"), "");
    ASSERT_EQ(run("red = P.geSpriteFrameCache_getSpriteFrame(cache, 'red.png')"), "");
    EXPECT_EQ(eval("red ~= nil and P.geSpriteFrameCache_getSpriteFrame(cache, 'blue.png') ~= nil"), "true");
    // The cache's own lookup knows no aliases ...
    EXPECT_EQ(eval("P.geSpriteFrameCache_getSpriteFrame(cache, 'crimson')"), "nil");

    ASSERT_EQ(run("s = show(P.geSprite_createWithSpriteFrame(red))"), "");
    tick();
    EXPECT_TRUE(pixelIs(32, 32, kRed));
    ASSERT_EQ(run("P.geSprite_setSpriteFrameByName(s, 'blue.png')"), "");
    tick();
    EXPECT_TRUE(pixelIs(32, 32, kBlue));
    EXPECT_EQ(eval("table.concat({P.geSprite_getTextureRect(s)}, ',')"), "8,0,8,8");
    // ... but a sprite's frame change does.
    ASSERT_EQ(run("P.geSprite_setSpriteFrameByName(s, 'crimson')"), "");
    tick();
    EXPECT_TRUE(pixelIs(32, 32, kRed));
    ASSERT_EQ(run("P.geSprite_setSpriteFrame(s, P.geSpriteFrameCache_getSpriteFrame(cache, 'blue.png'))"), "");
    tick();
    EXPECT_TRUE(pixelIs(32, 32, kBlue));

    // Dropping the sheet forgets its frames (the sprite keeps its own); it
    // can be read again.
    ASSERT_EQ(run("P.geSpriteFrameCache_removeSpriteFrames(cache, 'sheet.plist')"), "");
    EXPECT_EQ(eval("P.geSpriteFrameCache_getSpriteFrame(cache, 'red.png')"), "nil");
    tick();
    EXPECT_TRUE(pixelIs(32, 32, kBlue));
    ASSERT_EQ(run("P.geSpriteFrameCache_addSpriteFrames(cache, 'sheet.plist')"), "");
    EXPECT_EQ(eval("P.geSpriteFrameCache_getSpriteFrame(cache, 'red.png') ~= nil"), "true");

    // Null frames are reported and change nothing.
    ASSERT_EQ(run("P.geSprite_setSpriteFrame(s, pointer(nil))"), "");
    EXPECT_EQ(eval("P.geSprite_createWithSpriteFrame(pointer(nil))"), "nil");
    EXPECT_EQ(eval("reported[1].expression .. ':' .. reported[1].line .. ' ' .. reported[2].expression .. ':' .. "
                   "reported[2].line"),
              "frame:83 frame:29");
    tick();
    EXPECT_TRUE(pixelIs(32, 32, kBlue));
}

TEST_F(SpriteBindingsTest, WrongArgumentsRaiseOrAreReportedAndTheHostGoesOn)
{
    ASSERT_EQ(run("s = show(P.geSprite_create('green.png')); n = P.geNode_create()"), "");
    expectWrongCalls({
        {"P.geSprite_create()", "error:bad argument #1"},
        {"P.geSprite_create({})", "error:bad argument #1"},
        {"P.geSprite_createWithSpriteFrame('red.png')", "error:bad argument #1"},
        {"P.geSprite_createWithSpriteFrame(n)", "report:frame"},
        {"P.geSprite_setFlippedX(n, true)", "report:self"},
        {"P.geSprite_isFlippedY(pointer(nil))", "report:self"},
        {"P.geSprite_setSpriteFrameByName(s)", "error:bad argument #2"},
        {"P.geSprite_setSpriteFrame(s, n)", "report:frame"},
        {"P.geSprite_setTexture(s, n)", "report:texture"},
        {"P.geSprite_setTextureRect(s, 0, 0, 4, 4, false, 4)", "error:bad argument #8"},
        {"P.geSprite_getTextureRect('sprite')", "error:bad argument #1"},
        {"P.geSpriteFrameCache_addSpriteFrames(cache)", "error:bad argument #2"},
        {"P.geSpriteFrameCache_getSpriteFrame(s, 'red.png')", "report:self"},
        {"P.geSpriteFrameCache_removeSpriteFrames(pointer(nil), 'sheet.plist')", "report:self"},
    });
    EXPECT_EQ(eval("#handled"), "0");
    // A sheet that is not there loads nothing.
    ASSERT_EQ(run("P.geSpriteFrameCache_addSpriteFrames(cache, 'missing.plist')"), "");
    tick();
    EXPECT_TRUE(pixelIs(32, 32, kGreen));
}

} // namespace
} // namespace e2d::test
