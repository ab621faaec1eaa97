// The label module through the real host on the headless surface: labels of
// a bitmap font, a character map, a TrueType file and the system font (the
// stand-in for a TrueType file that is not there) created, changed and drawn
// from scripts; glyph atlases made ahead of use and the purge of the glyph
// cache; and the reports for wrong arguments.
#include "tests/game/ScreenHostFixture.h"

#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListenerCustom.h"
#include "engine/text/FontAtlas.h"
#include "engine/text/FontAtlasCache.h"
#include "engine/text/Label.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace e2d::test {
namespace {

const Rgba kRed{255, 0, 0, 255};
const Rgba kGreen{0, 255, 0, 255};
const Rgba kBlue{0, 0, 255, 255};
const Rgba kWhite{255, 255, 255, 255};
const Rgba kBlack{0, 0, 0, 255};

// A bitmap font of two 8 x 8 glyphs side by side in glyphs.png: A (white)
// and B (red), advancing 8 points, lines 8 points high.
const char* const kBitmapFont = "info face=\"Cells\" size=8 unicode=1 padding=0,0,0,0 spacing=0,0\n"
                                "common lineHeight=8 base=8 scaleW=16 scaleH=8 pages=1 packed=0\n"
                                "page id=0 file=\"glyphs.png\"\n"
                                "chars count=3\n"
                                "char id=65 x=0 y=0 width=8 height=8 xoffset=0 yoffset=0 xadvance=8 page=0\n"
                                "char id=66 x=8 y=0 width=8 height=8 xoffset=0 yoffset=0 xadvance=8 page=0\n"
                                "char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=8 page=0\n";

// The ten cells of digits.png, one per digit from '0'.
const Rgba kDigitColours[10] = {kRed,  kGreen, kBlue, kWhite, {255, 255, 0, 255}, {0, 255, 255, 255},
                                {255, 0, 255, 255}, {128, 0, 0, 255}, {0, 128, 0, 255}, {0, 0, 128, 255}};

class LabelBindingsTest : public ScreenHostTest {
protected:
    LabelBindingsTest() : ScreenHostTest(96, 64) {}

    void SetUp() override
    {
        ScreenHostTest::SetUp();
        writeImage("bundle/glyphs.png", 16, 8, [](int x, int) { return x < 8 ? kWhite : kRed; });
        ASSERT_TRUE(dir.write("bundle/cells.fnt", kBitmapFont));
        ASSERT_TRUE(dir.write("bundle/moved.fnt", kBitmapFont));
        writeImage("bundle/digits.png", 100, 10, [](int x, int) { return kDigitColours[x / 10]; });
        writeImage("bundle/wide.png", 200, 20);
        writeImage("bundle/narrow.png", 9, 20);
        std::filesystem::create_directories(dir.file("bundle/fonts"));
        std::filesystem::copy_file(E2D_TEST_FONT_SANS, dir.file("bundle/fonts/Sans.ttf"));
        ASSERT_TRUE(dir.write("bundle/fonts/Broken.ttf", "not a font at all"));
        launch(std::string(kStageScript) + R"(
-- Puts a node on the stage at (x, y), anchored at its lower-left corner.
function place(n, x, y)
  P.geNode_setAnchorPoint(n, 0, 0)
  P.geNode_setPosition(n, x, y)
  P.geNode_addChild(stage, n)
  return n
end
)");
    }

    // Pixels of the last frame inside (x0, y0) ... (x1, y1) whose red, green
    // or blue is above 128.
    int brightPixels(int x0, int y0, int x1, int y1) const
    {
        int count = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const Rgba c = lastFrame().at(x, y);
                count += c.r > 128 || c.g > 128 || c.b > 128;
            }
        }
        return count;
    }

    // Whether every bright pixel of the box leans to `channel` (0 red, 1
    // green, 2 blue): that channel above 128 and the others below 64.
    bool brightPixelsAre(int channel, int x0, int y0, int x1, int y1) const
    {
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const Rgba c = lastFrame().at(x, y);
                const int v[3] = {c.r, c.g, c.b};
                if (v[0] > 128 || v[1] > 128 || v[2] > 128) {
                    for (int i = 0; i < 3; ++i) {
                        if ((i == channel) != (v[i] > 64)) {
                            return false;
                        }
                    }
                }
            }
        }
        return true;
    }
};

TEST_F(LabelBindingsTest, BitmapFontLabelsDrawTheirGlyphsAndTakeNewTextAndColour)
{
    ASSERT_EQ(run("b = place(P.geLabel_createWithBMFont('cells.fnt', 'AB', 0, 0, 0, 0), 8, 8)"), "");
    EXPECT_EQ(eval("P.getObjectTypeID(b) .. ' ' .. P.geLabel_getClassID() .. ' ' .. P.geLabel_getClassName()"),
              "N3e2d5LabelE N3e2d5LabelE N3e2d5LabelE");
    EXPECT_EQ(eval("P.geLabel_getString(b) .. ' ' .. table.concat({P.geNode_getContentSize(b)}, 'x')"), "AB 16x8");
    tick();
    EXPECT_TRUE(pixelIs(12, 12, kWhite));
    EXPECT_TRUE(pixelIs(20, 12, kRed));
    EXPECT_TRUE(pixelIs(26, 12, kBackground));

    ASSERT_EQ(run("P.geLabel_setString(b, 'BA')"), "");
    tick();
    EXPECT_TRUE(pixelIs(12, 12, kRed));
    EXPECT_TRUE(pixelIs(20, 12, kWhite));

    // A bitmap-font label takes the text colour's red, green and blue as
    // its tint (white shows green, red shows black) and keeps its text
    // colour.
    ASSERT_EQ(run("P.geLabel_setTextColor(b, 0, 255, 0, 255)"), "");
    EXPECT_EQ(eval("table.concat({P.geLabel_getTextColor(b)}, ',')"), "255,255,255,255");
    tick();
    EXPECT_TRUE(pixelIs(12, 12, kBlack));
    EXPECT_TRUE(pixelIs(20, 12, kGreen));

    // The image offset moves every glyph's cell 8 pixels on: A reads B's
    // (the offset counts when a font is first read: another file here).
    // A maximum line width breaks at the space.
    ASSERT_EQ(run("o = place(P.geLabel_createWithBMFont('moved.fnt', 'A', 0, 0, 8, 0), 8, 40); "
                  "w = P.geLabel_createWithBMFont('cells.fnt', 'A B', 0, 12, 0, 0)"),
              "");
    EXPECT_EQ(eval("table.concat({P.geNode_getContentSize(w)}, 'x')"), "8x16");
    tick();
    EXPECT_TRUE(pixelIs(12, 44, kRed));

    // A font that cannot be read makes no label.
    EXPECT_EQ(eval("P.geLabel_createWithBMFont('none.fnt', 'AB', 0, 0, 0, 0)"), "nil");
    EXPECT_EQ(eval("P.geLabel_createWithBMFont('digits.png', 'AB', 0, 0, 0, 0)"), "nil");
    EXPECT_EQ(eval("#reported .. ',' .. #handled"), "0,0");
}

TEST_F(LabelBindingsTest, CharacterMapLabelsCutTheirImageIntoTenColumns)
{
    ASSERT_EQ(run("c = place(P.geLabel_createWithCharMap('digits.png', 48, '0123'), 8, 8)"), "");
    EXPECT_EQ(eval("P.getObjectTypeID(c) .. ' ' .. P.geLabelAtlas_getClassID() .. ' ' .. "
                   "P.geLabelAtlas_getClassName()"),
              "N3e2d10LabelAtlasE N3e2d10LabelAtlasE N3e2d10LabelAtlasE");
    EXPECT_EQ(eval("P.geLabelAtlas_getString(c) .. ' ' .. table.concat({P.geNode_getContentSize(c)}, 'x')"),
              "0123 40x10");
    tick();
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(pixelIs(13 + 10 * i, 13, kDigitColours[i])) << "digit " << i;
    }
    EXPECT_TRUE(pixelIs(53, 13, kBackground));

    ASSERT_EQ(run("P.geLabelAtlas_setString(c, '93')"), "");
    tick();
    EXPECT_TRUE(pixelIs(13, 13, kDigitColours[9]));
    EXPECT_TRUE(pixelIs(23, 13, kWhite));
    EXPECT_TRUE(pixelIs(33, 13, kBackground));

    // The colour tints the whole label: white shows red, navy shows black.
    EXPECT_EQ(eval("table.concat({P.geLabelAtlas_getTextColor(c)}, ',')"), "255,255,255");
    ASSERT_EQ(run("P.geLabelAtlas_setTextColor(c, 255, 0, 512)"), "");
    EXPECT_EQ(eval("table.concat({P.geLabelAtlas_getTextColor(c)}, ',')"), "255,0,0");
    tick();
    EXPECT_TRUE(pixelIs(13, 13, kBlack));
    EXPECT_TRUE(pixelIs(23, 13, kRed));

    // An image 200 points wide makes cells 20 points wide.
    EXPECT_EQ(eval("table.concat({P.geNode_getContentSize(P.geLabel_createWithCharMap('wide.png', 48, '00'))}, "
                   "'x')"),
              "40x20");
    // No label when the image does not load or a cell would be empty.
    const struct {
        const char* call;
        const char* logged;
    } refused[] = {
        {"P.geLabel_createWithCharMap('missing.png', 48, '0')", "the image missing.png cannot be loaded"},
        {"P.geLabel_createWithCharMap('cells.fnt', 48, '0')", "the image cells.fnt cannot be loaded"},
        {"P.geLabel_createWithCharMap('narrow.png', 48, '0')", "narrow.png (9 x 20 points) is too small"},
    };
    for (const auto& r : refused) {
        log.clear();
        EXPECT_EQ(eval(r.call), "nil") << r.call;
        EXPECT_TRUE(log.contains(r.logged)) << r.call;
    }
    EXPECT_EQ(eval("#reported .. ',' .. #handled"), "0,0");
}

TEST_F(LabelBindingsTest, TrueTypeLabelsDrawTheirTextInTheTextColour)
{
    ASSERT_EQ(run("t = P.geLabel_createWithTTF('fonts/Sans.ttf', 'Hi', 24, 0, 0, 0, 0); "
                  "P.geNode_setPosition(t, 48, 32); P.geNode_addChild(stage, t)"),
              "");
    EXPECT_EQ(global<Label>("t")->getLabelType(), Label::LabelType::TTF);
    EXPECT_EQ(eval("P.geLabel_getString(t) .. ' ' .. table.concat({P.geLabel_getTextColor(t)}, ',')"),
              "Hi 255,255,255,255");
    tick();
    const int lit = brightPixels(0, 0, 96, 64);
    EXPECT_GT(lit, 40) << "the two letters show";
    EXPECT_GT(brightPixels(32, 20, 64, 44), lit - 5) << "around the label's position";

    ASSERT_EQ(run("P.geLabel_setTextColor(t, 0, 0, 255, 511)"), "");
    EXPECT_EQ(eval("table.concat({P.geLabel_getTextColor(t)}, ',')"), "0,0,255,255"); // the low 8 bits
    tick();
    EXPECT_GT(brightPixels(0, 0, 96, 64), 40);
    EXPECT_TRUE(brightPixelsAre(2, 0, 0, 96, 64));

    const std::string text = "h\xC3\xA9llo";
    ASSERT_EQ(run("P.geLabel_setString(t, '" + text + "')"), "");
    EXPECT_EQ(eval("P.geLabel_getString(t)"), text);
    ASSERT_EQ(run("P.geLabel_setString(t, '')"), "");
    tick();
    EXPECT_EQ(brightPixels(0, 0, 96, 64), 0);

    // Sizes, a box and alignments reach the label.
    ASSERT_EQ(run("a = P.geLabel_createWithTTF('fonts/Sans.ttf', 'x', 12.5, 80, 30, 2, 1)"), "");
    Label* aligned = global<Label>("a");
    ASSERT_NE(aligned, nullptr);
    EXPECT_EQ(aligned->getTTFConfig().fontSize, 12);
    EXPECT_EQ(aligned->getDimensions().width, 80.0f);
    EXPECT_EQ(aligned->getDimensions().height, 30.0f);
    EXPECT_EQ(aligned->getHorizontalAlignment(), TextHAlignment::RIGHT);
    EXPECT_EQ(aligned->getVerticalAlignment(), TextVAlignment::CENTER);
    // A file that is there but is no font makes no label.
    EXPECT_EQ(eval("P.geLabel_createWithTTF('fonts/Broken.ttf', 'Hi', 24, 0, 0, 0, 0)"), "nil");
    EXPECT_EQ(eval("#reported .. ',' .. #handled"), "0,0");
}

TEST_F(LabelBindingsTest, AMissingTrueTypeFileGivesASystemFontLabel)
{
    ASSERT_EQ(run("s = P.geLabel_createWithTTF('fonts/Marker Felt.ttf', 'Hi', 20, 90, 40, 1, 2); "
                  "P.geNode_setPosition(s, 48, 32); P.geNode_addChild(stage, s)"),
              "");
    EXPECT_TRUE(log.contains("no font file fonts/Marker Felt.ttf; the label uses the system font"));
    Label* label = global<Label>("s");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getLabelType(), Label::LabelType::STRING_TEXTURE);
    EXPECT_EQ(label->getSystemFontName(), "fonts/Marker Felt.ttf");
    EXPECT_EQ(label->getSystemFontSize(), 20.0f);
    EXPECT_EQ(label->getDimensions().width, 90.0f);
    EXPECT_EQ(label->getDimensions().height, 40.0f);
    EXPECT_EQ(label->getHorizontalAlignment(), TextHAlignment::CENTER);
    EXPECT_EQ(label->getVerticalAlignment(), TextVAlignment::BOTTOM);
    EXPECT_EQ(eval("P.getObjectTypeID(s) .. ' ' .. P.geLabel_getString(s)"), "N3e2d5LabelE Hi");
    tick();
    EXPECT_GT(brightPixels(0, 0, 96, 64), 30) << "the text shows in the platform's font";
    // Bottom-aligned in its 40-point box: nothing in the box's top half.
    EXPECT_EQ(brightPixels(0, 34, 96, 52), 0);

    ASSERT_EQ(run("P.geLabel_setString(s, 'Hello'); P.geLabel_setTextColor(s, 255, 0, 0, 255)"), "");
    EXPECT_EQ(eval("P.geLabel_getString(s)"), "Hello");
    tick();
    EXPECT_GT(brightPixels(0, 0, 96, 64), 30);
    EXPECT_TRUE(brightPixelsAre(0, 0, 0, 96, 64));
    EXPECT_EQ(eval("#reported .. ',' .. #handled"), "0,0");
}

TEST_F(LabelBindingsTest, AtlasesMadeAheadAreSharedAndThePurgeRebuildsLabels)
{
    const size_t cachedBefore = FontAtlasCache::getCachedAtlasCount();
    ASSERT_EQ(run("a = P.geFontCache_addTTF('fonts/Sans.ttf', 30); again = P.geFontCache_addTTF('fonts/Sans.ttf', 30); "
                  "f = P.geFontCache_addFNT('cells.fnt')"),
              "");
    EXPECT_EQ(eval("P.getObjectTypeID(a) .. ' ' .. tostring(a == again) .. ' ' .. P.getObjectTypeID(f)"),
              "N3e2d9FontAtlasE true N3e2d9FontAtlasE");
    auto* atlas = global<FontAtlas>("a");
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->getReferenceCount(), 1u) << "the scripts hold one reference however often they ask";
    EXPECT_EQ(FontAtlasCache::getCachedAtlasCount(), cachedBefore + 2);
    // A label of that font and size shares the atlas made ahead.
    ASSERT_EQ(run("shared = P.geLabel_createWithTTF('fonts/Sans.ttf', 'ab', 30, 0, 0, 0, 0); "
                  "P.geNode_addChild(stage, shared)"),
              "");
    EXPECT_EQ(global<Label>("shared")->getFontAtlas(), atlas);
    EXPECT_EQ(FontAtlasCache::getCachedAtlasCount(), cachedBefore + 2);
    EXPECT_EQ(eval("P.geFontCache_addTTF('fonts/None.ttf', 30)"), "nil");
    EXPECT_EQ(eval("P.geFontCache_addTTF('fonts/Broken.ttf', 30)"), "nil");
    EXPECT_EQ(eval("P.geFontCache_addFNT('none.fnt')"), "nil");

    // A label whose glyphs fill two pages: the purge makes it give its
    // atlas back and rebuild from a fresh one, and it goes on drawing.
    ASSERT_EQ(run("big = P.geLabel_createWithTTF('fonts/Sans.ttf', 'ABCDEFGHIJKLMNOP', 150, 0, 0, 0, 0); "
                  "P.geNode_setPosition(big, 48, 32); P.geNode_addChild(stage, big)"),
              "");
    tick();
    ASSERT_EQ(global<Label>("big")->getFontAtlas()->getTextures().size(), 2u);
    const int lit = brightPixels(0, 0, 96, 64);
    EXPECT_GT(lit, 100);
    int purges = 0;
    EventListenerCustom* listener = director->getEventDispatcher()->addCustomEventListener(
        FontAtlas::CMD_PURGE_FONTATLAS, [&purges](EventCustom*) { ++purges; });
    ASSERT_EQ(run("P.geFontCache_clear()"), "");
    director->getEventDispatcher()->removeEventListener(listener);
    EXPECT_EQ(purges, 1) << "only the two-page atlas is purged";
    EXPECT_EQ(global<Label>("big")->getFontAtlas()->getTextures().size(), 1u) << "a fresh atlas";
    tick();
    EXPECT_EQ(global<Label>("big")->getFontAtlas()->getTextures().size(), 2u);
    EXPECT_EQ(brightPixels(0, 0, 96, 64), lit);
    EXPECT_EQ(global<Label>("shared")->getFontAtlas(), atlas) << "one-page atlases stay";

    // The scripts' atlases go back at shutdown: the one no label holds
    // leaves the cache.
    ASSERT_EQ(run("P.geNode_removeFromParent(big, true); big = nil"), "");
    tick();
    const size_t cachedWithScripts = FontAtlasCache::getCachedAtlasCount();
    app->shutdown();
    EXPECT_EQ(FontAtlasCache::getCachedAtlasCount(), cachedWithScripts - 1) << "the bitmap font's atlas";
    EXPECT_EQ(atlas->getReferenceCount(), 1u) << "still held by its label";
}

TEST_F(LabelBindingsTest, WrongArgumentsAreReportedOrRaised)
{
    ASSERT_EQ(run("t = P.geLabel_createWithTTF('fonts/Sans.ttf', 'x', 12, 0, 0, 0, 0); "
                  "c = P.geLabel_createWithCharMap('digits.png', 48, '0'); n = P.geNode_create()"),
              "");
    expectWrongCalls({
        {"P.geLabel_createWithBMFont('cells.fnt', 'A', 0, 0, 0)", "error:bad argument #6"},
        {"P.geLabel_createWithBMFont('cells.fnt', 'A', 'left', 0, 0, 0)", "error:bad argument #3"},
        {"P.geLabel_createWithBMFont('cells.fnt', nil, 0, 0, 0, 0)", "error:bad argument #2"},
        {"P.geLabel_createWithBMFont('cells.fnt', 'A', 3, 0, 0, 0)", "report:hAlign"},
        {"P.geLabel_createWithCharMap('digits.png', 'zero', '0')", "error:bad argument #2"},
        {"P.geLabel_createWithCharMap({}, 48, '0')", "error:bad argument #1"},
        {"P.geLabel_createWithTTF('fonts/Sans.ttf', 'x', 12, 0, 0, 0)", "error:bad argument #7"},
        {"P.geLabel_createWithTTF('fonts/Sans.ttf', 'x', 'big', 0, 0, 0, 0)", "error:bad argument #3"},
        {"P.geLabel_createWithTTF('fonts/Sans.ttf', 'x', 12, 0, 0, -1, 0)", "report:hAlign"},
        {"P.geLabel_createWithTTF('fonts/Missing.ttf', 'x', 12, 0, 0, 0, 3)", "report:vAlign"},
        {"P.geLabel_setString(t)", "error:bad argument #2"},
        {"P.geLabel_setString('t', 'x')", "error:bad argument #1"},
        {"P.geLabel_setString(c, 'x')", "report:self"},
        {"P.geLabel_getString(n)", "report:self"},
        {"P.geLabel_getString(pointer(nil))", "report:self"},
        {"P.geLabel_setTextColor(t, 1, 2, 3)", "error:bad argument #5"},
        {"P.geLabel_setTextColor(n, 1, 2, 3, 4)", "report:self"},
        {"P.geLabel_getTextColor(c)", "report:self"},
        {"P.geLabelAtlas_setString(c)", "error:bad argument #2"},
        {"P.geLabelAtlas_setString(t, 'x')", "report:self"},
        {"P.geLabelAtlas_getString(n)", "report:self"},
        {"P.geLabelAtlas_setTextColor(c, 1, 2)", "error:bad argument #4"},
        {"P.geLabelAtlas_setTextColor(t, 1, 2, 3)", "report:self"},
        {"P.geLabelAtlas_getTextColor(pointer(nil))", "report:self"},
        {"P.geLabelAtlas_getTextColor()", "error:bad argument #1"},
        {"P.geFontCache_addTTF('fonts/Sans.ttf')", "error:bad argument #2"},
        {"P.geFontCache_addTTF(nil, 12)", "error:bad argument #1"},
        {"P.geFontCache_addFNT()", "error:bad argument #1"},
        // Sizes no font is made at: 2^25 points no longer fit FreeType's
        // 26.6 sizes in an int.
        {"P.geLabel_createWithTTF('fonts/Sans.ttf', 'x', 2^25, 0, 0, 0, 0)", "report:fontSize"},
        {"P.geLabel_createWithTTF('fonts/Sans.ttf', 'x', 0/0, 0, 0, 0, 0)", "report:fontSize"},
        {"P.geLabel_createWithTTF('fonts/Sans.ttf', 'x', 30000, 0, 0, 0, 0)", "report:fontSize"},
        {"P.geLabel_createWithTTF('fonts/Sans.ttf', 'x', 0, 0, 0, 0, 0)", "report:fontSize"},
        {"P.geLabel_createWithTTF('fonts/Missing.ttf', 'x', -1/0, 0, 0, 0, 0)", "report:fontSize"},
        {"P.geFontCache_addTTF('fonts/Sans.ttf', 2^25)", "report:fontSize"},
        {"P.geFontCache_addTTF('fonts/Sans.ttf', 0/0)", "report:fontSize"},
        {"P.geFontCache_addTTF('fonts/Sans.ttf', 2^31)", "report:fontSize"},
    });
    EXPECT_EQ(eval("#handled"), "0");
    // Refused rows answer nil or nothing and change nothing.
    EXPECT_EQ(eval("P.geLabel_createWithTTF('fonts/Sans.ttf', 'x', 12, 0, 0, 7, 0)"), "nil");
    EXPECT_EQ(eval("P.geLabel_createWithTTF('fonts/Sans.ttf', 'x', 2^25, 0, 0, 0, 0)"), "nil");
    EXPECT_EQ(eval("P.geFontCache_addTTF('fonts/Sans.ttf', 0/0)"), "nil");
    EXPECT_EQ(eval("select('#', P.geLabel_getString(c))"), "0");
    EXPECT_EQ(eval("P.geLabel_getString(t) .. P.geLabelAtlas_getString(c)"), "x0");
    EXPECT_EQ(eval("table.concat({P.geLabel_getTextColor(t)}, ',')"), "255,255,255,255");
}

} // namespace
} // namespace e2d::test
