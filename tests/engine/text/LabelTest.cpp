// Labels drawn on the headless surface: TrueType, bitmap-font, character-map
// and system-font labels; the content size following the text; outline,
// glow and shadow; letter sprites from getLetter; atlases shared through the
// cache and labels rebuilding after a purge; labels whose font or texture
// is missing, which draw nothing; and sizes no font is made at.

#include "tests/engine/text/FontFixture.h"

#include "engine/render/TextureAtlas.h"
#include "engine/scene/Sprite.h"
#include "engine/text/FontCharMap.h"
#include "engine/text/FontFNT.h"
#include "engine/text/Label.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <string>

namespace e2d::test {
namespace {

// The pixels that pass a test, and the box around them (GL coordinates).
struct Coverage {
    int count = 0;
    int left = 1 << 20, bottom = 1 << 20, right = -1, top = -1;

    bool inside(float x0, float y0, float x1, float y1) const
    {
        return count > 0 && left >= x0 - 1 && bottom >= y0 - 1 && right <= x1 + 1 && top <= y1 + 1;
    }
};

Coverage coverage(const Pixels& pixels, const std::function<bool(const Rgba&)>& test)
{
    Coverage c;
    for (int y = 0; y < pixels.height; ++y) {
        for (int x = 0; x < pixels.width; ++x) {
            if (test(pixels.at(x, y))) {
                ++c.count;
                c.left = std::min(c.left, x);
                c.right = std::max(c.right, x);
                c.bottom = std::min(c.bottom, y);
                c.top = std::max(c.top, y);
            }
        }
    }
    return c;
}

bool lit(const Rgba& c)
{
    return c.r > 128 || c.g > 128 || c.b > 128;
}
bool white(const Rgba& c)
{
    return c.r > 200 && c.g > 200 && c.b > 200;
}
bool red(const Rgba& c)
{
    return c.r > 150 && c.g < 80 && c.b < 80;
}
bool green(const Rgba& c)
{
    return c.g > 40 && c.r * 2 < c.g && c.b * 2 < c.g;
}
bool blue(const Rgba& c)
{
    return c.b > 150 && c.r < 80 && c.g < 80;
}

class LabelTest : public FontFixture {
protected:
    LabelTest() : FontFixture(200, 128) {}

    void TearDown() override
    {
        FontFNT::purgeCachedData();
        FontFixture::TearDown();
    }

    // A bitmap font of a 32 x 16 image: "A" the red 8 x 10 cell at its left,
    // "B" the green one beside it, a space 4 wide; lines 10 high.
    std::string bitmapFont()
    {
        writeImage("ab.png", 32, 16, [](int x, int) {
            return x < 8 ? Color4B(255, 0, 0, 255) : x < 16 ? Color4B(0, 255, 0, 255) : Color4B(0, 0, 255, 255);
        });
        EXPECT_TRUE(folder.write("ab.fnt",
                                 "info face=\"AB\" size=10 bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 "
                                 "smooth=1 aa=1 padding=0,0,0,0 spacing=1,1 outline=0\n"
                                 "common lineHeight=10 base=8 scaleW=32 scaleH=16 pages=1 packed=0\n"
                                 "page id=0 file=\"ab.png\"\n"
                                 "chars count=3\n"
                                 "char id=65 x=0 y=0 width=8 height=10 xoffset=0 yoffset=0 xadvance=8 page=0\n"
                                 "char id=66 x=8 y=0 width=8 height=10 xoffset=0 yoffset=0 xadvance=8 page=0\n"
                                 "char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=4 page=0\n"));
        return folder.file("ab.fnt");
    }

    // Draws the label with its lower-left corner at (x, y).
    Pixels drawAt(Label* label, float x = 0, float y = 0)
    {
        label->setAnchorPoint(Vec2::ZERO);
        label->setPosition(x, y);
        drawFrame(label);
        return readBack();
    }
};

TEST_F(LabelTest, TrueTypeLabelDrawsItsTextInsideItsContentSize)
{
    Label* label = Label::createWithTTF("Hig", kSansFont, 24);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getLabelType(), Label::LabelType::TTF);
    EXPECT_EQ(label->getString(), "Hig");
    const Size size = label->getContentSize();
    EXPECT_FLOAT_EQ(size.height, label->getFontAtlas()->getCommonLineHeight()) << "one line";
    EXPECT_GT(size.width, 30);
    EXPECT_LT(size.width, 60);

    const Pixels pixels = drawAt(label, 10, 8);
    const Coverage text = coverage(pixels, white);
    EXPECT_GT(text.count, 60);
    EXPECT_TRUE(text.inside(10, 8, 10 + size.width, 8 + size.height))
        << text.left << "," << text.bottom << " - " << text.right << "," << text.top;
    EXPECT_LT(text.bottom, 8 + size.height / 3) << "the descender of g reaches low";

    // The text colour tints TrueType glyphs (and is what scripts read back).
    label->setTextColor(Color4B(255, 0, 0, 255));
    EXPECT_EQ(label->getTextColor(), Color4B(255, 0, 0, 255));
    const Pixels tinted = drawAt(label, 10, 8);
    EXPECT_EQ(coverage(tinted, [](const Rgba& c) { return c.g > 20 || c.b > 20; }).count, 0);
    EXPECT_GT(coverage(tinted, red).count, 60);
}

TEST_F(LabelTest, TheContentSizeFollowsTheText)
{
    Label* label = Label::createWithTTF("ab", kSansFont, 20);
    ASSERT_NE(label, nullptr);
    const float two = label->getContentSize().width;
    label->setString("abab");
    EXPECT_NEAR(label->getContentSize().width, 2 * two, 3);
    label->setString("ab\nab");
    EXPECT_NEAR(label->getContentSize().height, 2 * label->getFontAtlas()->getCommonLineHeight(), 0.01);
    EXPECT_NEAR(label->getBoundingBox().size.width, two, 1) << "the bounding box lays out first";

    // A label off the screen issues nothing.
    label->setPosition(-500, -500);
    EXPECT_EQ(drawFrame(label), 0);
    label->setPosition(20, 20);
    EXPECT_EQ(drawFrame(label), 1);

    label->setString("");
    EXPECT_TRUE(label->getContentSize().equals(Size::ZERO));
    EXPECT_EQ(drawFrame(label), 0) << "an empty text draws nothing";
    EXPECT_EQ(label->getShownLetterCount(), 0);

    // A text that is not UTF-8 is kept, but the last good one is shown.
    label->setString("ok");
    label->setString("bad \xFF");
    EXPECT_EQ(label->getString(), "bad \xFF");
    EXPECT_EQ(label->getStringLength(), 2);
}

TEST_F(LabelTest, BitmapFontLabelShowsItsGlyphImages)
{
    const std::string font = bitmapFont();
    Label* label = Label::createWithBMFont(font, "AB BA");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getLabelType(), Label::LabelType::BMFONT);
    EXPECT_EQ(label->getBMFontFilePath(), font);
    EXPECT_TRUE(label->getContentSize().equals(Size(36, 10)));

    Pixels pixels = drawAt(label);
    EXPECT_TRUE(pixelNear(pixels, 4, 5, Rgba{255, 0, 0, 255}));
    EXPECT_TRUE(pixelNear(pixels, 12, 5, Rgba{0, 255, 0, 255}));
    EXPECT_TRUE(pixelNear(pixels, 18, 5, Rgba{})) << "the space";
    EXPECT_TRUE(pixelNear(pixels, 24, 5, Rgba{0, 255, 0, 255}));
    EXPECT_TRUE(pixelNear(pixels, 32, 5, Rgba{255, 0, 0, 255}));
    EXPECT_TRUE(pixelNear(pixels, 4, 11, Rgba{}));

    // Other label types take the text colour as their node colour; the text
    // colour field stays white.
    label->setTextColor(Color4B(128, 128, 128, 255));
    EXPECT_EQ(label->getColor(), Color3B(128, 128, 128));
    EXPECT_EQ(label->getTextColor(), Color4B::WHITE);
    pixels = drawAt(label);
    EXPECT_TRUE(pixelNear(pixels, 4, 5, Rgba{128, 0, 0, 255}));

    // Glow is for TrueType only.
    label->enableGlow(Color4B::GREEN);
    EXPECT_EQ(label->getLabelEffectType(), Label::LabelEffect::NORMAL);

    EXPECT_EQ(Label::createWithBMFont(folder.file("none.fnt"), "A"), nullptr);
}

TEST_F(LabelTest, CharacterMapLabelShowsItsCells)
{
    // "0" to "3" in 4 x 8 cells: red, green, blue, white.
    const Color4B cells[] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
    Texture2D* map = makeTexture(16, 8, [&](int x, int) { return cells[x / 4]; });
    Label* label = Label::create();
    ASSERT_TRUE(label->setCharMap(map, 4, 8, '0'));
    EXPECT_EQ(label->getLabelType(), Label::LabelType::CHARMAP);
    label->setString("3012");
    label->setScale(2);
    const Pixels pixels = drawAt(label);
    const char order[] = "3012";
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(pixelNear(pixels, 8 * i + 4, 8, rgba(cells[order[i] - '0']))) << "cell " << i;
    }

    // A map that cannot be used leaves a system-font label.
    LogCapture log;
    EXPECT_FALSE(label->setCharMap(folder.file("missing.png"), 4, 8, '0'));
    EXPECT_EQ(label->getLabelType(), Label::LabelType::STRING_TEXTURE);
    EXPECT_EQ(label->getFontAtlas(), nullptr);
    EXPECT_EQ(label->getSystemFontName(), "Helvetica");
}

TEST_F(LabelTest, SystemFontLabelsDrawTheirTextWithAnyFontName)
{
    struct Case {
        const char* name;
        std::string font;
    } cases[] = {
        {"the default", ""},
        {"a UIKit name", "Thonburi"},
        {"an unknown name", "No Such Family"},
        {"a font file", kMonoFont},
    };
    for (const Case& c : cases) {
        Label* label = Label::create();
        if (!c.font.empty()) {
            label->setSystemFontName(c.font);
        }
        label->setSystemFontSize(20);
        label->setString("Hello");
        const Size size = label->getContentSize();
        EXPECT_EQ(label->getLabelType(), Label::LabelType::STRING_TEXTURE) << c.name;
        EXPECT_GT(size.width, 30) << c.name;
        EXPECT_GT(size.height, 15) << c.name;
        EXPECT_LT(size.height, 40) << c.name;

        const Pixels pixels = drawAt(label, 20, 20);
        const Coverage text = coverage(pixels, lit);
        EXPECT_GT(text.count, 40) << c.name;
        EXPECT_TRUE(text.inside(20, 20, 20 + size.width, 20 + size.height)) << c.name;

        // A longer text and a larger size make a larger label.
        label->setString("Hello, world");
        EXPECT_GT(label->getContentSize().width, size.width * 1.5f) << c.name;
        label->setSystemFontSize(30);
        EXPECT_GT(label->getContentSize().height, size.height) << c.name;
    }

    // A system font name given to a TrueType label switches it over.
    Label* label = Label::createWithTTF("Hi", kSansFont, 20);
    ASSERT_NE(label, nullptr);
    label->setSystemFontName("Helvetica Neue");
    label->getContentSize();
    EXPECT_EQ(label->getLabelType(), Label::LabelType::STRING_TEXTURE);
    EXPECT_EQ(label->getFontAtlas(), nullptr) << "the atlas went back to the cache";
    EXPECT_EQ(label->getLetter(0), nullptr);
}

TEST_F(LabelTest, SizesNoFontIsMadeAtGiveNoLabelOrDrawNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        float size;
    } cases[] = {
        {"NaN", nan},           {"2^25", 33554432.0f}, {"2^31", 2147483648.0f}, {"infinity", infinity},
        {"-infinity", -infinity}, {"zero", 0.0f},      {"a half", 0.5f},       {"above the largest", 1025.0f},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(Label::createWithTTF("Hi", kSansFont, c.size), nullptr) << c.name;
        EXPECT_TRUE(log.contains("no font is made at size")) << c.name;

        // The system-font path holds the size to what it draws: nothing for
        // NaN and sizes below a point, the largest size for larger ones.
        Label* label = Label::create();
        label->setSystemFontSize(c.size);
        label->setString("Hi");
        const Size size = label->getContentSize();
        EXPECT_GE(size.width, 0.0f) << c.name;
        drawAt(label, 0, 0);
    }
    Label* largest = Label::createWithTTF("Hi", kSansFont, static_cast<float>(kMaxFontSize) + 0.5f);
    ASSERT_NE(largest, nullptr);
    EXPECT_EQ(largest->getTTFConfig().fontSize, kMaxFontSize);
}

TEST_F(LabelTest, OutlineGlowAndShadow)
{
    // An outline: red around white glyphs, from an outlined atlas.
    Label* outlined = Label::createWithTTF("O", kSansFont, 40);
    ASSERT_NE(outlined, nullptr);
    const float plainWidth = outlined->getContentSize().width;
    outlined->enableOutline(Color4B(255, 0, 0, 255), 3);
    EXPECT_EQ(outlined->getLabelEffectType(), Label::LabelEffect::OUTLINE);
    EXPECT_EQ(outlined->getTTFConfig().outlineSize, 3);
    EXPECT_GT(outlined->getContentSize().width, plainWidth);
    Pixels pixels = drawAt(outlined, 10, 10);
    const Coverage ring = coverage(pixels, red);
    const Coverage core = coverage(pixels, white);
    EXPECT_GT(ring.count, 50);
    EXPECT_GT(core.count, 50);
    EXPECT_LT(ring.left, core.left);
    EXPECT_GT(ring.top, core.top);

    outlined->disableEffect();
    EXPECT_EQ(outlined->getTTFConfig().outlineSize, 0);
    pixels = drawAt(outlined, 10, 10);
    EXPECT_EQ(coverage(pixels, red).count, 0);

    // Glow: a distance-field atlas at 50 points, scaled to the asked size.
    Label* glowing = Label::createWithTTF("O", kSansFont, 30);
    ASSERT_NE(glowing, nullptr);
    glowing->enableGlow(Color4B(0, 255, 0, 255));
    EXPECT_TRUE(glowing->getTTFConfig().distanceFieldEnabled);
    EXPECT_EQ(glowing->getLabelEffectType(), Label::LabelEffect::GLOW);
    EXPECT_FLOAT_EQ(glowing->getScaleX(), 1.0f);
    EXPECT_FLOAT_EQ(glowing->Node::getScaleX(), 30.0f / 50.0f);
    glowing->setScale(2);
    EXPECT_FLOAT_EQ(glowing->getScaleY(), 2.0f);
    EXPECT_FLOAT_EQ(glowing->Node::getScaleY(), 2 * 30.0f / 50.0f);
    glowing->setScale(1);
    pixels = drawAt(glowing, 10, 10);
    EXPECT_GT(coverage(pixels, white).count, 30);
    EXPECT_GT(coverage(pixels, green).count, 20);
    // Leaving the distance field gives the node its own scale back.
    glowing->enableOutline(Color4B::RED, 1);
    EXPECT_FALSE(glowing->getTTFConfig().distanceFieldEnabled);
    EXPECT_FLOAT_EQ(glowing->Node::getScaleX(), 1.0f);

    // Shadow: a blue copy 5 points to the right and below.
    Label* shaded = Label::createWithTTF("I", kSansFont, 40);
    ASSERT_NE(shaded, nullptr);
    shaded->enableShadow(Color4B(0, 0, 255, 255), Size(5, -5));
    pixels = drawAt(shaded, 20, 20);
    const Coverage shadow = coverage(pixels, blue);
    const Coverage text = coverage(pixels, white);
    ASSERT_GT(shadow.count, 20);
    ASSERT_GT(text.count, 20);
    // (Its left part lies under the text.)
    EXPECT_NEAR(shadow.right - text.right, 5, 1.5);
    EXPECT_NEAR(text.bottom - shadow.bottom, 5, 1.5);
    shaded->disableEffect();
    pixels = drawAt(shaded, 20, 20);
    EXPECT_EQ(coverage(pixels, blue).count, 0);

    // A system-font label draws its shadow with a sprite of the same text.
    Label* system = Label::create();
    system->setSystemFontSize(30);
    system->setString("I");
    system->enableShadow(Color4B(0, 0, 255, 255), Size(4, -4));
    pixels = drawAt(system, 20, 20);
    EXPECT_GT(coverage(pixels, blue).count, 10);
    EXPECT_NEAR(coverage(pixels, blue).right - coverage(pixels, white).right, 4, 1.5);
    EXPECT_NEAR(coverage(pixels, white).bottom - coverage(pixels, blue).bottom, 4, 1.5);
}

TEST_F(LabelTest, GetLetterGivesASpriteThatDrivesItsLetter)
{
    Label* label = Label::createWithBMFont(bitmapFont(), "AB");
    ASSERT_NE(label, nullptr);
    Sprite* b = label->getLetter(1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(label->getLetter(1), b) << "the same sprite every time";
    EXPECT_TRUE(b->getPosition().equals(Vec2(12, 5)));
    EXPECT_EQ(label->getLetter(2), nullptr);
    EXPECT_EQ(label->getLetter(-1), nullptr);

    b->setPosition(b->getPosition() + Vec2(16, 0));
    Pixels pixels = drawAt(label);
    EXPECT_TRUE(pixelNear(pixels, 4, 5, Rgba{255, 0, 0, 255}));
    EXPECT_TRUE(pixelNear(pixels, 12, 5, Rgba{})) << "the letter moved";
    EXPECT_TRUE(pixelNear(pixels, 28, 5, Rgba{0, 255, 0, 255}));

    // A new text: the sprite drives its position's new letter.
    label->setString("BA");
    pixels = drawAt(label);
    EXPECT_TRUE(pixelNear(pixels, 4, 5, Rgba{0, 255, 0, 255}));
    EXPECT_TRUE(pixelNear(pixels, 12, 5, Rgba{}));
    EXPECT_TRUE(pixelNear(pixels, 28, 5, Rgba{255, 0, 0, 255}));
    // A shorter text drops it.
    label->setString("A");
    pixels = drawAt(label);
    EXPECT_EQ(label->getChildByTag(1), nullptr);
    EXPECT_TRUE(pixelNear(pixels, 28, 5, Rgba{}));
    EXPECT_TRUE(pixelNear(pixels, 4, 5, Rgba{255, 0, 0, 255}));

    // No sprite for a line break, nor for a system-font label.
    Label* lines = Label::createWithTTF("A\nB", kSansFont, 20);
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(lines->getLetter(1), nullptr);
    EXPECT_NE(lines->getLetter(2), nullptr);
    Label* system = Label::create();
    system->setString("A");
    EXPECT_EQ(system->getLetter(0), nullptr);
}

TEST_F(LabelTest, LabelsOfOneFontAndSizeShareAnAtlas)
{
    Label* first = Label::createWithTTF("one", kSansFont, 18);
    Label* second = Label::createWithTTF("two", kSansFont, 18);
    Label* larger = Label::createWithTTF("three", kSansFont, 19);
    ASSERT_TRUE(first && second && larger);
    EXPECT_EQ(first->getFontAtlas(), second->getFontAtlas());
    EXPECT_NE(first->getFontAtlas(), larger->getFontAtlas());
    // Another glyph collection asks for the same atlas: the first request
    // fixed which glyphs it prepared.
    ASSERT_TRUE(second->setTTFConfig(TTFConfig(kSansFont, 18, GlyphCollection::NEHE)));
    EXPECT_EQ(second->getFontAtlas(), first->getFontAtlas());
    FontLetterDefinition z;
    EXPECT_FALSE(second->getFontAtlas()->getLetterDefinitionForChar(u'Z', z));
    EXPECT_EQ(FontAtlasCache::getCachedAtlasCount(), 2u);
    EXPECT_EQ(first->getFontAtlas()->getReferenceCount(), 2u) << "one reference per label";

    // The glyphs of the first label are in the atlas the second one uses.
    first->getContentSize();
    FontLetterDefinition o;
    EXPECT_TRUE(second->getFontAtlas()->getLetterDefinitionForChar(u'o', o));

    EXPECT_EQ(Label::createWithTTF("x", folder.file("missing.ttf"), 18), nullptr);
    EXPECT_EQ(FontAtlasCache::getCachedAtlasCount(), 2u);
}

TEST_F(LabelTest, TrueTypeLabelsRebuildAfterThePurge)
{
    // At 100 points the alphabet fills more than one 512 x 512 page.
    Label* label = Label::createWithTTF("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", kSansFont, 100);
    ASSERT_NE(label, nullptr);
    label->onEnter(); // its listeners hear events only while it runs
    label->getContentSize();
    ASSERT_GE(label->getFontAtlas()->getTextures().size(), 2u);

    label->setString("Ab");
    const Pixels before = drawAt(label, 10, 4);
    EXPECT_GT(coverage(before, white).count, 100);

    FontAtlasCache::purgeCachedData();
    ASSERT_NE(label->getFontAtlas(), nullptr);
    EXPECT_EQ(label->getLabelType(), Label::LabelType::TTF);
    const Pixels after = drawAt(label, 10, 4);
    EXPECT_EQ(label->getFontAtlas()->getTextures().size(), 1u) << "a fresh atlas with the glyphs of the text";
    EXPECT_TRUE(imageNear(after, before));
    EXPECT_EQ(FontAtlasCache::getCachedAtlasCount(), 1u);
    label->onExit();
}

TEST_F(LabelTest, ALabelWithoutItsTextureDrawsNothingAndSaysSoOnce)
{
    // An atlas with letters but no page, made outside the cache.
    FontCharMap* font = FontCharMap::create(makeTexture(8, 10, [](int, int) { return Color4B::WHITE; }), 8, 10, 'a');
    auto* atlas = new FontAtlas(*font);
    FontLetterDefinition a;
    a.letter = u'a';
    a.width = 8;
    a.height = 10;
    a.xAdvance = 8;
    a.validDefinition = true;
    atlas->addLetterDefinition(a);
    atlas->setCommonLineHeight(10);

    LogCapture log;
    {
        Label* label = Label::create();
        atlas->retain(); // the label's reference (the cache cannot take it back)
        label->setFontAtlas(atlas);
        label->setString("aaa");
        EXPECT_TRUE(label->getContentSize().equals(Size(24, 10)));
        EXPECT_EQ(label->getTexture(), nullptr);
        EXPECT_EQ(drawFrame(label), 0);
        EXPECT_EQ(drawFrame(label), 0);
        EXPECT_TRUE(log.contains("Label: the font atlas has no first page; nothing is drawn"));
        EXPECT_EQ(log.count(), 1u) << "said once";
        drainPool();
    }
    EXPECT_EQ(atlas->getReferenceCount(), 2u);
    atlas->release();
    atlas->release();

    // A label with no font at all is just as quiet: no texture, no
    // children of others, nothing drawn.
    Label* empty = Label::create();
    EXPECT_EQ(empty->getTexture(), nullptr);
    EXPECT_EQ(drawFrame(empty), 0);
    empty->addChild(Sprite::create(), 0, 7);
    empty->addChild(Sprite::create());
    EXPECT_EQ(empty->getChildrenCount(), 0);
    empty->removeAllChildren();
    EXPECT_EQ(empty->getDescription(), "<Label | Tag = -1, Label = ''>");
}

} // namespace
} // namespace e2d::test
