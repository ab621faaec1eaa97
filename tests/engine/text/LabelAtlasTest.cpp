// LabelAtlas: one quad per byte picking its cell of the character map, the
// content size and quad counts as the text grows and shrinks, wrapped bytes,
// the colour, and the label drawn.

#include "tests/engine/scene/DrawFixture.h"

#include "engine/render/TextureAtlas.h"
#include "engine/text/LabelAtlas.h"

#include <string>

namespace e2d::test {
namespace {

// The fixture draws into a 128 x 32 surface, wide enough for four characters at scale 2 (32
// pixels) with background to their right.
class LabelAtlasTest : public DrawFixture {
protected:
    LabelAtlasTest() : DrawFixture(128, 32) {}

    // Ten 4 x 8 cells in one row, "0" to "9": cell i has red = 20 * i + 10.
    static Texture2D* digits()
    {
        // x / 4 gives the cell index, so x = 29 falls in cell 7 and gets red 20 * 7 + 10 = 150.
        return makeTexture(40, 8, [](int x, int) { return Color4B(static_cast<uint8_t>(20 * (x / 4) + 10), 0, 0, 255); });
    }

    // The u range of quad i, in cells.
    static std::pair<float, float> cellsOf(LabelAtlas* label, int i)
    {
        // tl and tr hold the left and right u edges; times 10 turns u on the ten-cell texture into
        // cells, so cell 7 spans u 0.7 to 0.8, giving 7 to 8.
        const VertexQuad& q = label->getTextureAtlas()->getQuads()[i];
        return {q.tl.texCoord.u * 10, q.tr.texCoord.u * 10};
    }
};

TEST_F(LabelAtlasTest, EachBytePicksItsCell)
{
    // Cells are 4 x 8 and byte '0' maps to cell 0, so four bytes give a content size of 16 x 8.
    LabelAtlas* label = LabelAtlas::create("2907", digits(), 4, 8, '0');
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getString(), "2907");
    EXPECT_TRUE(label->getContentSize().equals(Size(16, 8)));
    EXPECT_EQ(label->getQuadsToDraw(), 4);
    const int expected[] = {2, 9, 0, 7};
    for (int i = 0; i < 4; ++i) {
        const auto [left, right] = cellsOf(label, i);
        EXPECT_NEAR(left, expected[i], 1e-4f) << "quad " << i;
        EXPECT_NEAR(right, expected[i] + 1, 1e-4f) << "quad " << i;
        const VertexQuad& q = label->getTextureAtlas()->getQuads()[i];
        // Quads sit side by side at 4 * i: quad 3 spans x 12 to 16.
        EXPECT_FLOAT_EQ(q.bl.position.x, 4.0f * i);
        EXPECT_FLOAT_EQ(q.tr.position.x, 4.0f * (i + 1));
        EXPECT_FLOAT_EQ(q.tr.position.y, 8.0f);
        // v runs from 0 at the quad's top to 1 at its bottom.
        EXPECT_FLOAT_EQ(q.tl.texCoord.v, 0.0f);
        EXPECT_FLOAT_EQ(q.bl.texCoord.v, 1.0f);
    }
    EXPECT_EQ(label->getDescription(), "<LabelAtlas | Tag = -1, Label = '2907'>");

    // At scale 2 with a zero anchor, character i covers x 8i to 8i + 8, so x = 8i + 4, y = 8 is
    // its centre; '9' should read red 190.
    label->setScale(2.0f);
    label->setAnchorPoint(Vec2::ZERO);
    EXPECT_EQ(drawFrame(label), 1);
    const Pixels pixels = readBack();
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(pixelNear(pixels, 8 * i + 4, 8, Rgba{static_cast<uint8_t>(20 * expected[i] + 10), 0, 0, 255}))
            << "character " << i;
    }
    // x = 33 lies past the 32-pixel text, so it should be background.
    EXPECT_TRUE(pixelNear(pixels, 33, 8, Rgba{}));
}

TEST_F(LabelAtlasTest, TheAtlasGrowsToTheTextAndDrawsOnlyItsLength)
{
    LabelAtlas* label = LabelAtlas::create("12", digits(), 4, 8, '0');
    label->setString("12345");
    EXPECT_EQ(label->getTextureAtlas()->getCapacity(), 5);
    EXPECT_EQ(label->getTextureAtlas()->getTotalQuads(), 5);
    EXPECT_EQ(label->getQuadsToDraw(), 5);

    label->setString("9");
    // Shrinking keeps all five quads; only the draw count drops to 1.
    EXPECT_EQ(label->getTextureAtlas()->getTotalQuads(), 5) << "the quads in use stay";
    EXPECT_EQ(label->getQuadsToDraw(), 1);
    EXPECT_TRUE(label->getContentSize().equals(Size(4, 8)));

    label->setAnchorPoint(Vec2::ZERO);
    drawFrame(label);
    const Pixels pixels = readBack();
    // '9' is red 20 * 9 + 10 = 190; x = 6 lies past the single 4-pixel character.
    EXPECT_TRUE(pixelNear(pixels, 2, 4, Rgba{190, 0, 0, 255}));
    EXPECT_TRUE(pixelNear(pixels, 6, 4, Rgba{}));

    label->setString("");
    EXPECT_EQ(label->getQuadsToDraw(), 0);
    // An empty text keeps the cell height of 8 with a width of 0.
    EXPECT_TRUE(label->getContentSize().equals(Size(0, 8)));
}

TEST_F(LabelAtlasTest, BytesBelowTheFirstCharacterWrapAround)
{
    // "." (46) with first character "0" (48) is cell 254: row 25, column 4
    // of a ten-cell row, far below the texture.
    LabelAtlas* label = LabelAtlas::create(".", digits(), 4, 8, '0');
    const VertexQuad& q = label->getTextureAtlas()->getQuads()[0];
    EXPECT_NEAR(q.tl.texCoord.u, 0.4f, 1e-5f);
    EXPECT_NEAR(q.tl.texCoord.v, 25.0f, 1e-5f);

    // Each byte of a multi-byte UTF-8 character is a cell of its own.
    label->setString("\xC3\xA9");
    EXPECT_EQ(label->getQuadsToDraw(), 2);
}

TEST_F(LabelAtlasTest, ColourAndOpacityReachTheQuadsOnce)
{
    Texture2D* texture = digits();
    LabelAtlas* label = LabelAtlas::create("00", texture, 4, 8, '0');
    // With opacity modifying RGB, colour is multiplied by opacity: 255 * 128 / 255 = 128, and
    // later 200 * 128 / 255 is about 100.
    label->setOpacityModifyRGB(true);
    label->setColor(Color3B(255, 255, 255));
    label->setOpacity(128);
    EXPECT_EQ(label->getTextureAtlas()->getQuads()[1].br.color, Color4B(128, 128, 128, 128));
    label->setColor(Color3B(0, 200, 0));
    // Checking another quad and vertex shows the new colour reaches every quad, not only the one
    // tested before.
    EXPECT_EQ(label->getTextureAtlas()->getQuads()[0].tl.color, Color4B(0, 100, 0, 128));
    EXPECT_EQ(label->getColor(), Color3B(0, 200, 0));
}

TEST_F(LabelAtlasTest, UninitialisedLabelIsHarmless)
{
    LogCapture log;
    LabelAtlas* label = LabelAtlas::create();
    // A null texture fails init; the setters after it must not fail, and the frame draws nothing.
    EXPECT_FALSE(label->initWithString("12", nullptr, 4, 8, '0'));
    label->setString("34");
    label->setColor(Color3B(1, 2, 3));
    EXPECT_EQ(drawFrame(label), 0);
    EXPECT_EQ(LabelAtlas::create("1", nullptr, 4, 8, '0'), nullptr);
}

} // namespace
} // namespace e2d::test
