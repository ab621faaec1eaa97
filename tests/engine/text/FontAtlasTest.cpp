// TrueType font atlases: the first page, letters placed in rows with their
// gap, a second prepare that places nothing, rows and pages filling up at a
// large size (with the glyphs really on the pages), glyphs too tall or too
// wide for a page, distance-field padding, the prepared collections, the
// page table, and the purge events.

#include "tests/engine/text/FontFixture.h"

#include "engine/render/Texture2D.h"
#include "engine/scene/Sprite.h"
#include "engine/text/FontCharMap.h"
#include "engine/text/FontFreeType.h"

#include <memory>

namespace e2d::test {
namespace {

// Releases an atlas made straight from a font at the end of a test.
struct AtlasDeleter {
    // Paired with AtlasPtr below, so each atlas made by atlasOf is released once when the test's
    // scope ends, also when an ASSERT returns early.
    void operator()(FontAtlas* atlas) const { atlas->release(); }
};
using AtlasPtr = std::unique_ptr<FontAtlas, AtlasDeleter>;

// Makes a FreeType font with the given pixel size, outline width, distance-field flag and glyph
// collection, then asks it for an atlas; if the font cannot be made, the AtlasPtr is null, which
// is why the tests ASSERT_NE it before use.
AtlasPtr atlasOf(const std::string& file, int size, int outline = 0, bool distanceField = false,
                 GlyphCollection glyphs = GlyphCollection::DYNAMIC)
{
    FontFreeType* font = FontFreeType::create(file, size, glyphs, nullptr, distanceField, outline);
    return AtlasPtr(font ? font->createFontAtlas() : nullptr);
}

// A lookup that fails records a failure naming the letter's code point, but the definition is
// still returned as the call left it.
FontLetterDefinition letterOf(const FontAtlas& atlas, char16_t letter)
{
    FontLetterDefinition definition;
    EXPECT_TRUE(atlas.getLetterDefinitionForChar(letter, definition)) << static_cast<int>(letter);
    return definition;
}

// The 512 x 512 frame is as large as an atlas page, so a page drawn at the origin covers the frame
// pixel for pixel.
class FontAtlasTest : public FontFixture {
protected:
    FontAtlasTest() : FontFixture(512, 512) {}

    // Draws a page at the origin and counts the pixels a glyph lit in a box
    // (page rows counted from its top).
    int litPixels(Texture2D* page, float x0, float y0, float x1, float y1)
    {
        // Anchoring at zero puts the page's bottom-left corner on the frame's origin, so frame
        // column x is page column x.
        Sprite* sprite = Sprite::createWithTexture(page);
        sprite->setAnchorPoint(Vec2::ZERO);
        drawFrame(sprite);
        const Pixels pixels = readBack();
        int lit = 0;
        // The box bounds are cut to ints, so a box from U 12.6 starts counting at column 12.
        for (int y = static_cast<int>(y0); y < static_cast<int>(y1); ++y) {
            for (int x = static_cast<int>(x0); x < static_cast<int>(x1); ++x) {
                // Rows are read back from the bottom and the page's rows count from its top, so
                // page row 0 is frame row 511. Only alpha is tested, because a glyph's coverage is
                // in that channel.
                lit += pixels.at(x, 511 - y).a > 0;
            }
        }
        return lit;
    }
};

// One page is opened when the atlas is made, before any letter is prepared.
TEST_F(FontAtlasTest, TrueTypeAtlasesOpenAnEmptyPageAtTheFontsLineHeight)
{
    const AtlasPtr plain = atlasOf(kSansFont, 24);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getCommonLineHeight(), 28.0f);
    ASSERT_EQ(plain->getTextures().size(), 1u);
    Texture2D* page = plain->getTexture(0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->getPixelFormat(), PixelFormat::A8);
    EXPECT_EQ(page->getPixelsWide(), 512);
    EXPECT_EQ(page->getPixelsHigh(), 512);
    EXPECT_EQ(page->getReferenceCount(), 1u) << "the atlas holds the only reference";
    EXPECT_TRUE(page->isAntialiasEnabled());
    EXPECT_EQ(litPixels(page, 0, 0, 512, 512), 0);

    const AtlasPtr outlined = atlasOf(kSansFont, 24, 2);
    ASSERT_NE(outlined, nullptr);
    // An outline of 2 adds 2 pixels above and 2 below the 28-pixel line, giving 32. The extra
    // channel holds the outline, hence the two-byte format.
    EXPECT_EQ(outlined->getCommonLineHeight(), 28.0f + 4.0f);
    EXPECT_EQ(outlined->getTexture(0)->getPixelFormat(), PixelFormat::AI88);

    EXPECT_TRUE(outlined->prepareLetterDefinitions(u"")) << "nothing to add is no failure";
}

// The atlas's definition of A is compared with the bitmap a separate font of the same file and
// size gives for A.
TEST_F(FontAtlasTest, LettersGoInARowOnePixelApart)
{
    const AtlasPtr atlas = atlasOf(kSansFont, 24);
    // This font is independent of the atlas and is released at the end of the test.
    FontFreeType* font = FontFreeType::create(kSansFont, 24, GlyphCollection::DYNAMIC, nullptr);
    ASSERT_TRUE(atlas->prepareLetterDefinitions(u"AB B"));

    const FontLetterDefinition a = letterOf(*atlas, u'A');
    const FontLetterDefinition b = letterOf(*atlas, u'B');
    const FontLetterDefinition space = letterOf(*atlas, u' ');
    long w = 0, h = 0;
    Rect rect;
    int advance = 0;
    font->getGlyphBitmap(u'A', w, h, rect, advance);
    EXPECT_TRUE(a.validDefinition);
    EXPECT_EQ(a.U, 0.0f);
    EXPECT_EQ(a.V, 0.0f);
    EXPECT_EQ(a.width, rect.size.width);
    EXPECT_EQ(a.height, rect.size.height);
    EXPECT_EQ(a.offsetX, rect.origin.x);
    EXPECT_EQ(a.offsetY, 23.0f + rect.origin.y) << "ascender plus the negative bearing: from the line's top";
    EXPECT_EQ(a.xAdvance, advance);
    EXPECT_EQ(a.textureID, 0);

    // For example, an A 15 pixels wide at U 0 puts B at U 16.
    EXPECT_EQ(b.U, a.width + 1) << "one empty column between glyphs";
    EXPECT_EQ(b.V, 0.0f);
    EXPECT_TRUE(space.validDefinition) << "a space is drawn as its advance";
    EXPECT_EQ(space.width, 0.0f);
    // This is the same 8-pixel advance the font reports for a space at 24 px.
    EXPECT_EQ(space.xAdvance, 8);

    // The glyphs are on the page, where their definitions say.
    EXPECT_GT(litPixels(atlas->getTexture(0), a.U, a.V, a.U + a.width, a.V + a.height), 20);
    EXPECT_GT(litPixels(atlas->getTexture(0), b.U, b.V, b.U + b.width, b.V + b.height), 20);
    // Every glyph of the first row lies within its 28-pixel line, so nothing is lit from page row
    // 40 down.
    EXPECT_EQ(litPixels(atlas->getTexture(0), 0, 40, 512, 512), 0);

    // A letter the font lacks gets a definition that is not valid.
    atlas->prepareLetterDefinitions(u"\uFFFF");
    // The atlas still holds an entry for the letter, so the lookup succeeds while the flag says
    // the definition is not valid.
    FontLetterDefinition missing = letterOf(*atlas, 0xFFFF);
    EXPECT_FALSE(missing.validDefinition);

    // Asking for an unknown letter clears only the valid flag.
    FontLetterDefinition probe = a;
    // The probe starts as a copy of A, so the checks below show which fields the failed lookup
    // changed.
    EXPECT_FALSE(atlas->getLetterDefinitionForChar(u'Z', probe));
    EXPECT_FALSE(probe.validDefinition);
    EXPECT_EQ(probe.width, a.width);
    font->release();
}

// Letters that are already placed must not be placed again, or they would move the pen along the
// row.
TEST_F(FontAtlasTest, ASecondPrepareOfTheSameTextPlacesNothing)
{
    const AtlasPtr atlas = atlasOf(kSansFont, 24);
    atlas->prepareLetterDefinitions(u"ab");
    const FontLetterDefinition b = letterOf(*atlas, u'b');
    atlas->prepareLetterDefinitions(u"ab");
    atlas->prepareLetterDefinitions(u"bab");
    atlas->prepareLetterDefinitions(u"c");
    // If either later prepare had placed b again, the pen would be further right and c would land
    // past this U.
    EXPECT_EQ(letterOf(*atlas, u'c').U, b.U + b.width + 1) << "the pen did not move for letters already there";
    EXPECT_EQ(letterOf(*atlas, u'b').U, b.U);
}

TEST_F(FontAtlasTest, RowsFillAndTheThirdRowOpensASecondPage)
{
    // At 150 px the line is 175 px high: two rows fit on a 512-pixel page.
    const AtlasPtr atlas = atlasOf(kSansFont, 150);
    ASSERT_NE(atlas, nullptr);
    // Filtering is switched before any letter is prepared, so page 1, which opens later, has to
    // pick it up from the atlas.
    atlas->setAliasTexParameters();
    const float line = atlas->getCommonLineHeight();
    // 150 px gives a 175-pixel line, so two rows need 350 pixels and fit on a 512-pixel page; a
    // third would need 525.
    ASSERT_EQ(line, 175.0f);
    const std::u16string letters = u"ABCDEFGHIJKLMNOP";
    atlas->prepareLetterDefinitions(letters);
    ASSERT_EQ(atlas->getTextures().size(), 2u);
    ASSERT_NE(atlas->getTexture(1), nullptr);
    EXPECT_FALSE(atlas->getTexture(1)->isAntialiasEnabled()) << "new pages take the atlas's filtering";

    FontLetterDefinition previous;
    int secondPageLetters = 0;
    for (size_t i = 0; i < letters.size(); ++i) {
        const FontLetterDefinition d = letterOf(*atlas, letters[i]);
        SCOPED_TRACE(static_cast<char>(letters[i]));
        // A U back at 0 marks the first glyph of a new row.
        if (i > 0 && d.U == 0.0f) {
            // A new row: this glyph did not fit after the last one.
            EXPECT_GT(previous.U + previous.width + 1 + d.width, 512.0f);
            // A new row is either the next row down on the same page, or row 0 of the next page.
            EXPECT_TRUE(d.V == previous.V + line || (d.V == 0.0f && d.textureID == previous.textureID + 1));
        } else if (i > 0) {
            EXPECT_EQ(d.U, previous.U + previous.width + 1);
            EXPECT_EQ(d.V, previous.V);
        }
        // Only two rows fit on a page, so every V is 0 or one line down.
        EXPECT_TRUE(d.V == 0.0f || d.V == line);
        secondPageLetters += d.textureID == 1;
        previous = d;
    }
    EXPECT_GT(secondPageLetters, 0);

    // Both pages hold their glyphs: page 0 full, page 1 from its top.
    const FontLetterDefinition a = letterOf(*atlas, u'A');
    const FontLetterDefinition p = letterOf(*atlas, u'P');
    ASSERT_EQ(p.textureID, 1);
    EXPECT_GT(litPixels(atlas->getTexture(0), a.U, a.V, a.U + a.width, a.V + a.height), 1000);
    EXPECT_GT(litPixels(atlas->getTexture(1), p.U, p.V, p.U + p.width, p.V + p.height), 1000);
    // Page 1 uses only its first row, so nothing is lit from row 205 (175 + 30) down.
    EXPECT_EQ(litPixels(atlas->getTexture(1), 0, line + 30, 512, 512), 0);
}

TEST_F(FontAtlasTest, GlyphsTooBigForAPageAreCutOrSkipped)
{
    // The log is captured so the message about the W that was skipped can be checked.
    LogCapture log;
    // At 600 px the line is taller than a page and a W wider than one.
    const AtlasPtr atlas = atlasOf(kSansFont, 600);
    ASSERT_NE(atlas, nullptr);
    ASSERT_GT(atlas->getCommonLineHeight(), 512.0f);
    atlas->prepareLetterDefinitions(u"W|.");
    const FontLetterDefinition w = letterOf(*atlas, u'W');
    EXPECT_TRUE(log.contains("FontAtlas: glyph U+0057 is"));
    EXPECT_EQ(w.width, 0.0f) << "skipped";
    // The W takes no room on the page, but its advance still spaces the text.
    EXPECT_GT(w.xAdvance, 512) << "but the pen still moves past it";
    EXPECT_TRUE(w.validDefinition);

    const FontLetterDefinition bar = letterOf(*atlas, u'|');
    EXPECT_GT(bar.height, 512.0f) << "the bar is taller than the page; its lower rows are cut";
    // The bottom rows of the page, 500 to 511, are lit under the bar: it is drawn down to the
    // page's edge, and the rest of it is cut.
    EXPECT_GT(litPixels(atlas->getTexture(bar.textureID), bar.U, 500, bar.U + bar.width, 512), 0);
    const FontLetterDefinition dot = letterOf(*atlas, u'.');
    // The skipped W took no room in the row, so the dot follows the bar directly.
    EXPECT_EQ(dot.U, bar.U + bar.width + 1);
}

// The distance field adds 3 pixels on each side: the box grows by 6 and the offsets shift by 3, so
// a 14 x 17 bitmap becomes a 20 x 23 letter.
TEST_F(FontAtlasTest, DistanceFieldLettersArePaddedBySixPixels)
{
    const AtlasPtr atlas = atlasOf(kSansFont, 24, 0, true);
    FontFreeType* font = FontFreeType::create(kSansFont, 24, GlyphCollection::DYNAMIC, nullptr, true);
    ASSERT_NE(atlas, nullptr);
    atlas->prepareLetterDefinitions(u"O");
    long w = 0, h = 0;
    Rect rect;
    int advance = 0;
    font->getGlyphBitmap(u'O', w, h, rect, advance);
    const FontLetterDefinition o = letterOf(*atlas, u'O');
    EXPECT_EQ(o.width, rect.size.width + 6);
    EXPECT_EQ(o.height, rect.size.height + 6);
    EXPECT_EQ(o.offsetX, rect.origin.x + 3);
    EXPECT_EQ(o.offsetY, 23.0f + rect.origin.y - 3);
    EXPECT_EQ(o.xAdvance, advance);
    // The field is drawn: a ring of inside values around the empty counter.
    EXPECT_GT(litPixels(atlas->getTexture(0), 0, 0, w + 6, h + 6), (w + 6) * (h + 6) / 2);
    font->release();
}

// The fixed collections are placed when the atlas is made; a dynamic atlas holds no letter until
// one is prepared.
TEST_F(FontAtlasTest, TheCollectionsArePreparedWithTheAtlas)
{
    const AtlasPtr extended = atlasOf(kSansFont, 12, 0, false, GlyphCollection::ASCII);
    FontLetterDefinition d;
    EXPECT_TRUE(extended->getLetterDefinitionForChar(0x00A1, d));
    EXPECT_TRUE(extended->getLetterDefinitionForChar(0x00FE, d));
    // The extended collection ends at U+00FE, so U+00FF has no definition.
    EXPECT_FALSE(extended->getLetterDefinitionForChar(0x00FF, d));
    EXPECT_TRUE(extended->getLetterDefinitionForChar(u' ', d));

    const AtlasPtr nehe = atlasOf(kSansFont, 12, 0, false, GlyphCollection::NEHE);
    EXPECT_TRUE(nehe->getLetterDefinitionForChar(u'~', d));
    EXPECT_FALSE(nehe->getLetterDefinitionForChar(0x00A1, d));

    const AtlasPtr dynamic = atlasOf(kSansFont, 12);
    EXPECT_FALSE(dynamic->getLetterDefinitionForChar(u'A', d));
}

// The page table is tested apart from any glyphs.
TEST_F(FontAtlasTest, ThePageTableKeepsWhatItIsGiven)
{
    const AtlasPtr atlas = atlasOf(kSansFont, 12);
    // Asking for a page index that is not there returns null and does not grow the table.
    EXPECT_EQ(atlas->getTexture(7), nullptr);
    EXPECT_EQ(atlas->getTextures().size(), 1u) << "asking for a missing page adds none";

    Texture2D* first = makeTexture(4, 4, [](int, int) { return Color4B(255, 255, 255, 255); });
    Texture2D* second = makeTexture(4, 4, [](int, int) { return Color4B(255, 255, 255, 255); });
    // Adding a page at index 3 makes the atlas take a reference, so the count goes from 1 to 2.
    atlas->addTexture(first, 3);
    EXPECT_EQ(first->getReferenceCount(), 2u);
    atlas->addTexture(second, 3);
    EXPECT_EQ(first->getReferenceCount(), 1u) << "the replaced page is released";
    EXPECT_EQ(atlas->getTexture(3), second);
    // Adding the page already stored at that index takes no second reference: the count stays 2,
    // not 3.
    atlas->addTexture(second, 3);
    EXPECT_EQ(second->getReferenceCount(), 2u) << "the same page again holds it once";

    // The filtering switch reaches every page in the table, including the one added by hand.
    atlas->setAliasTexParameters();
    EXPECT_FALSE(atlas->getTexture(0)->isAntialiasEnabled());
    EXPECT_FALSE(second->isAntialiasEnabled());
    atlas->setAntiAliasTexParameters();
    EXPECT_TRUE(atlas->getTexture(0)->isAntialiasEnabled());

    // Releasing the pages empties the table and drops the atlas's references, so the count of
    // second goes back to 1.
    atlas->releaseTextures();
    EXPECT_TRUE(atlas->getTextures().empty());
    EXPECT_EQ(second->getReferenceCount(), 1u);
    atlas->prepareLetterDefinitions(u"no pages left"); // harmless
}

TEST_F(FontAtlasTest, OnlyTrueTypeAtlasesOfSeveralPagesSendThePurgeEvents)
{
    // The listeners record every purge and reset event sent during the test, and are removed when
    // events goes out of scope.
    AtlasEvents events(director->getEventDispatcher());
    const AtlasPtr single = atlasOf(kSansFont, 24);
    single->prepareLetterDefinitions(u"abc");
    // An atlas of one page sends nothing when purged.
    single->purgeTexturesAtlas();
    EXPECT_TRUE(events.received.empty());

    // A 40 x 8 texture with 4 x 8 cells from '0' makes ten letters, '0' to '9'.
    FontCharMap* map = FontCharMap::create(makeTexture(40, 8, [](int, int) { return Color4B(); }), 4, 8, '0');
    const AtlasPtr grid(map->createFontAtlas());
    // Giving the grid a second page means its page count does not stop the events; only its font
    // kind can.
    grid->addTexture(grid->getTexture(0), 1);
    grid->purgeTexturesAtlas();
    EXPECT_TRUE(events.received.empty()) << "not TrueType";
    // A character-map atlas reports that it cannot prepare letters, even a letter it holds.
    EXPECT_FALSE(grid->prepareLetterDefinitions(u"0"));

    const AtlasPtr large = atlasOf(kSansFont, 150);
    large->prepareLetterDefinitions(u"ABCDEFGHIJKLMNOP");
    ASSERT_EQ(large->getTextures().size(), 2u);
    // A purge of the two-page TrueType atlas sends the purge event and then the reset event, each
    // with this atlas as its user data.
    large->purgeTexturesAtlas();
    ASSERT_EQ(events.received.size(), 2u);
    EXPECT_EQ(events.received[0].first, "__ge_PURGE_FONTATLAS");
    EXPECT_EQ(events.received[1].first, "__ge_RESET_FONTATLAS");
    EXPECT_EQ(events.received[0].second, large.get());
    EXPECT_EQ(events.received[1].second, large.get());
}

} // namespace
} // namespace e2d::test
