// The font atlas cache: its keys, one atlas shared by every request of a
// key, references given back, failures that cache nothing, the purge that
// makes labels of many-page atlases rebuild, and atlases that outlive the
// director's reset.

#include "tests/engine/text/FontFixture.h"

#include "engine/render/Texture2D.h"
#include "engine/text/FontCharMap.h"
#include "engine/text/FontFreeType.h"

#include <algorithm>
#include <string>
#include <vector>

namespace e2d::test {
namespace {

using FontAtlasCacheTest = FontFixture;

// Each case is traced through the key format: file, underscore, collection name, underscore, size,
// with "df" before the size when the distance field is on. A collection value outside the named
// ones, such as 9, drops both the name and the underscores, giving "a.ttf8".
TEST_F(FontAtlasCacheTest, KeysNameTheFileTheGlyphsTheFieldAndTheSize)
{
    struct Case {
        GlyphCollection glyphs;
        bool distanceField;
        int size;
        const char* expected;
    } cases[] = {
        {GlyphCollection::DYNAMIC, false, 24, "a.ttf_DYNAMIC_24"},
        {GlyphCollection::NEHE, false, 24, "a.ttf_NEHE_24"},
        {GlyphCollection::ASCII, false, 12, "a.ttf_ASCII_12"},
        {GlyphCollection::CUSTOM, false, 0, "a.ttf_CUSTOM_0"},
        {GlyphCollection::DYNAMIC, true, 25, "a.ttf_DYNAMIC_df25"},
        {static_cast<GlyphCollection>(9), false, 8, "a.ttf8"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FontAtlasCache::generateFontName("a.ttf", c.size, c.glyphs, c.distanceField), c.expected);
    }
}

TEST_F(FontAtlasCacheTest, OneTrueTypeAtlasPerFileSizeAndOutline)
{
    // Each successful get adds one reference that the caller owns. That is why the test later
    // gives back four references for only two cached atlases.
    FontAtlas* first = FontAtlasCache::getFontAtlasTTF(TTFConfig(kSansFont, 24));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getReferenceCount(), 1u) << "the caller's reference only";
    // The same file and size with another collection hits the entry the DYNAMIC request made, so
    // the count rises to 2 rather than a new atlas being built.
    FontAtlas* again = FontAtlasCache::getFontAtlasTTF(TTFConfig(kSansFont, 24, GlyphCollection::ASCII));
    EXPECT_EQ(again, first) << "the glyph collection is not part of the key";
    EXPECT_EQ(first->getReferenceCount(), 2u);
    FontLetterDefinition d;
    // 'A' has no definition because the shared atlas was built for DYNAMIC by the first request,
    // and nothing has been prepared yet.
    EXPECT_FALSE(first->getLetterDefinitionForChar(u'A', d)) << "the first request decided what was prepared";

    // An outline of 2 makes a separate key from the plain atlas above.
    FontAtlas* outlined = FontAtlasCache::getFontAtlasTTF(TTFConfig(kSansFont, 24, GlyphCollection::DYNAMIC,
                                                                    nullptr, false, 2));
    FontAtlas* outlinedField = FontAtlasCache::getFontAtlasTTF(TTFConfig(kSansFont, 24, GlyphCollection::DYNAMIC,
                                                                         nullptr, true, 2));
    ASSERT_NE(outlined, nullptr);
    EXPECT_NE(outlined, first);
    // Both outlined requests return one atlas even though only the second asked for a distance
    // field. The font check below confirms the flag was dropped.
    EXPECT_EQ(outlinedField, outlined) << "with an outline the distance field is ignored";
    EXPECT_FALSE(static_cast<FontFreeType*>(outlined->getFont())->isDistanceFieldEnabled());
    EXPECT_EQ(FontAtlasCache::getCachedAtlasCount(), 2u);

    // There is one release per get, including the repeats. The entry is only removed after the
    // second release of each atlas.
    for (FontAtlas* atlas : {first, again, outlined, outlinedField}) {
        EXPECT_TRUE(FontAtlasCache::releaseFontAtlas(atlas));
    }
    EXPECT_EQ(FontAtlasCache::getCachedAtlasCount(), 0u) << "the last holder's release takes it out";
}

TEST_F(FontAtlasCacheTest, DistanceFieldAtlasesAreRenderedAtFiftyPoints)
{
    // The scale factor is set before any request, so both atlases and the reference font below are
    // made under it.
    setContentScaleFactor(2.0f);
    FontAtlas* small = FontAtlasCache::getFontAtlasTTF(TTFConfig(kSansFont, 12, GlyphCollection::DYNAMIC, nullptr, true));
    FontAtlas* large = FontAtlasCache::getFontAtlasTTF(TTFConfig(kSansFont, 40, GlyphCollection::DYNAMIC, nullptr, true));
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small, large) << "every size shares the 25-point atlas";
    auto* font = static_cast<FontFreeType*>(small->getFont());
    EXPECT_TRUE(font->isDistanceFieldEnabled());
    // The reference font is built at 25 points. Equal maximum heights show that the shared atlas's
    // font was made at that size, not at 12 or 40. Its own release follows because create gave the
    // test a reference.
    FontFreeType* reference = FontFreeType::create(kSansFont, 25, GlyphCollection::DYNAMIC, nullptr);
    EXPECT_EQ(font->getFontMaxHeight(), reference->getFontMaxHeight());
    reference->release();
    // Both requests returned the same atlas, so it holds two references and needs two releases.
    FontAtlasCache::releaseFontAtlas(small);
    FontAtlasCache::releaseFontAtlas(large);
}

TEST_F(FontAtlasCacheTest, BitmapAndCharacterMapAtlasesAreSharedByTheirSource)
{
    // The image is 40 x 8, wide enough for ten 4 x 8 cells. The .fnt and .plist below both point
    // at this file.
    const std::string image = writeImage("digits.png", 40, 8, [](int, int) { return Color4B(255, 255, 255, 255); });
    ASSERT_TRUE(folder.write("digits.fnt", "common lineHeight=8\npage id=0 file=\"digits.png\"\n"
                                           "char id=48 x=0 y=0 width=4 height=8 xoffset=0 yoffset=0 xadvance=4\n"));
    ASSERT_TRUE(folder.write("digits.plist", "<plist version=\"1.0\"><dict>"
                                             "<key>textureFilename</key><string>digits.png</string>"
                                             "<key>itemWidth</key><integer>4</integer>"
                                             "<key>itemHeight</key><integer>8</integer>"
                                             "<key>firstChar</key><integer>48</integer></dict></plist>"));
    Texture2D* texture = makeTexture(40, 8, [](int, int) { return Color4B(255, 255, 255, 255); });

    // Every returned pointer is kept, repeats included, so that each reference taken is given back
    // at the end.
    std::vector<FontAtlas*> held;
    auto pair = [&](FontAtlas* a, FontAtlas* b) {
        held.push_back(a);
        held.push_back(b);
        // True only when both requests succeeded and returned the same atlas.
        return a != nullptr && a == b;
    };
    EXPECT_TRUE(pair(FontAtlasCache::getFontAtlasFNT(folder.file("digits.fnt")),
                     FontAtlasCache::getFontAtlasFNT(folder.file("digits.fnt"), Vec2(3, 3))))
        << "the image offset is not part of the key";
    EXPECT_TRUE(pair(FontAtlasCache::getFontAtlasCharMap(folder.file("digits.plist")),
                     FontAtlasCache::getFontAtlasCharMap(folder.file("digits.plist"))));
    EXPECT_TRUE(pair(FontAtlasCache::getFontAtlasCharMap(texture, 4, 8, '0'),
                     FontAtlasCache::getFontAtlasCharMap(texture, 4, 8, '0')));
    EXPECT_TRUE(pair(FontAtlasCache::getFontAtlasCharMap(image, 4, 8, '0'),
                     FontAtlasCache::getFontAtlasCharMap(image, 4, 8, '0')));
    // Starting the map at 'a' instead of '0' gives a new entry. Its pair check fails because the
    // two pointers differ.
    EXPECT_FALSE(pair(FontAtlasCache::getFontAtlasCharMap(image, 4, 8, 'a'),
                      FontAtlasCache::getFontAtlasCharMap(image, 4, 8, '0')))
        << "another first character is another map";
    // The five entries are the .fnt, the .plist, the texture, the image starting at '0' and the
    // image starting at 'a'.
    EXPECT_EQ(FontAtlasCache::getCachedAtlasCount(), 5u);

    // Ten releases in all. Each one must succeed, so none of the requests above returned null.
    for (FontAtlas* atlas : held) {
        EXPECT_TRUE(FontAtlasCache::releaseFontAtlas(atlas));
    }
}

TEST_F(FontAtlasCacheTest, WhatCannotBeMadeIsNotCached)
{
    LogCapture log;
    // The line height is not a number, so the file exists but cannot be parsed.
    ASSERT_TRUE(folder.write("bad.fnt", "common lineHeight=oops\n"));
    // The failing sources are a missing TrueType file, the malformed .fnt, a missing .plist, a
    // null texture and a missing image. None of them may leave an entry behind.
    EXPECT_EQ(FontAtlasCache::getFontAtlasTTF(TTFConfig(folder.file("none.ttf"), 24)), nullptr);
    EXPECT_EQ(FontAtlasCache::getFontAtlasFNT(folder.file("bad.fnt")), nullptr);
    EXPECT_EQ(FontAtlasCache::getFontAtlasCharMap(folder.file("none.plist")), nullptr);
    EXPECT_EQ(FontAtlasCache::getFontAtlasCharMap(nullptr, 4, 8, '0'), nullptr);
    EXPECT_EQ(FontAtlasCache::getFontAtlasCharMap(folder.file("none.png"), 4, 8, '0'), nullptr);
    EXPECT_EQ(FontAtlasCache::getCachedAtlasCount(), 0u);

    // Giving back what the cache does not hold changes nothing.
    EXPECT_FALSE(FontAtlasCache::releaseFontAtlas(nullptr));
    // This atlas is made straight from a font and never goes through the cache. The cache refuses
    // it and leaves its single reference untouched, and the test drops that reference itself.
    FontAtlas* loose = FontFreeType::create(kSansFont, 12, GlyphCollection::DYNAMIC, nullptr)->createFontAtlas();
    EXPECT_FALSE(FontAtlasCache::releaseFontAtlas(loose));
    EXPECT_EQ(loose->getReferenceCount(), 1u);
    loose->release();
}

// Stands in for the labels: each holds an atlas from the cache, gives it
// back on the purge event for it and takes a fresh one on the reset event.
struct LabelStandIn {
    // The config is kept so a label can ask the cache again after a purge.
    TTFConfig config;
    FontAtlas* atlas = nullptr;
    // This records which atlas the label gave back. The reset handler acts only when it matches,
    // so a label never re-requests an atlas it still holds.
    FontAtlas* purged = nullptr;
};

TEST_F(FontAtlasCacheTest, PurgingRebuildsTheLabelsOfManyPageAtlasesOnly)
{
    // The first two labels share one 150-point atlas. The 20-point label gets its own.
    std::vector<LabelStandIn> labels = {{TTFConfig(kSansFont, 150)}, {TTFConfig(kSansFont, 150)},
                                        {TTFConfig(kSansFont, 20)}};
    for (LabelStandIn& label : labels) {
        label.atlas = FontAtlasCache::getFontAtlasTTF(label.config);
        ASSERT_NE(label.atlas, nullptr);
    }
    // Sixteen capitals at 150 points fill a second texture page. The page count is checked through
    // labels[1], which holds the same atlas. The same letters at 20 points stay on one page.
    labels[0].atlas->prepareLetterDefinitions(u"ABCDEFGHIJKLMNOP");
    labels[2].atlas->prepareLetterDefinitions(u"ABCDEFGHIJKLMNOP");
    ASSERT_EQ(labels[1].atlas->getTextures().size(), 2u);
    FontAtlas* small = labels[2].atlas;

    // On purge, every label holding the atlas gives it back, which drops the count to zero and
    // removes the entry. On reset, each of those labels requests again: the first builds a fresh
    // atlas and the second shares it.
    AtlasEvents events(director->getEventDispatcher(), [&](const std::string& name, FontAtlas* atlas) {
        for (LabelStandIn& label : labels) {
            if (name == FontAtlas::CMD_PURGE_FONTATLAS && label.atlas == atlas) {
                label.purged = atlas;
                FontAtlasCache::releaseFontAtlas(atlas);
            } else if (name == FontAtlas::CMD_RESET_FONTATLAS && label.purged == atlas && label.atlas == atlas) {
                label.atlas = FontAtlasCache::getFontAtlasTTF(label.config);
            }
        }
    });
    FontAtlasCache::purgeCachedData();

    // The 20-point atlas has one page, so it raises no events.
    ASSERT_EQ(events.received.size(), 2u) << "one purge and one reset, for the one many-page atlas";
    EXPECT_NE(labels[0].atlas, nullptr);
    EXPECT_EQ(labels[0].atlas, labels[1].atlas) << "the rebuilt labels share the fresh atlas";
    // The fresh atlas has only one page because nothing has been prepared on it.
    EXPECT_EQ(labels[0].atlas->getTextures().size(), 1u);
    // There is one reference for each rebuilt label.
    EXPECT_EQ(labels[0].atlas->getReferenceCount(), 2u);
    EXPECT_EQ(labels[2].atlas, small) << "a one-page atlas is left alone";
    EXPECT_EQ(labels[2].purged, nullptr);
    // The two entries are the fresh 150-point atlas and the untouched 20-point one.
    EXPECT_EQ(FontAtlasCache::getCachedAtlasCount(), 2u);

    for (LabelStandIn& label : labels) {
        EXPECT_TRUE(FontAtlasCache::releaseFontAtlas(label.atlas));
    }
}

TEST_F(FontAtlasCacheTest, AtlasesOutliveTheDirectorsReset)
{
    FontAtlas* atlas = FontAtlasCache::getFontAtlasTTF(TTFConfig(kSansFont, 24, GlyphCollection::DYNAMIC, nullptr,
                                                                 false, 1));
    ASSERT_NE(atlas, nullptr);
    // Glyphs are prepared before the reset, so the atlas has already used its font once.
    atlas->prepareLetterDefinitions(u"before");

    // The reset lets FreeType go; the atlas's font keeps its own library.
    Director::destroyInstance();
    // The fixture's pointer is refreshed so later use goes to the new director.
    director = Director::getInstance();
    atlas->prepareLetterDefinitions(u"after");
    FontLetterDefinition t;
    // 't' occurs only in "after", so its valid definition proves a glyph was rendered after the
    // reset.
    ASSERT_TRUE(atlas->getLetterDefinitionForChar(u't', t));
    EXPECT_TRUE(t.validDefinition);
    EXPECT_GT(t.width, 0.0f);

    // A new size after the reset shows the cache can still build atlases, not just reuse old ones.
    FontAtlas* fresh = FontAtlasCache::getFontAtlasTTF(TTFConfig(kSansFont, 30));
    ASSERT_NE(fresh, nullptr);
    fresh->prepareLetterDefinitions(u"after");
    EXPECT_TRUE(FontAtlasCache::releaseFontAtlas(fresh));
    EXPECT_TRUE(FontAtlasCache::releaseFontAtlas(atlas));
}

} // namespace
} // namespace e2d::test
