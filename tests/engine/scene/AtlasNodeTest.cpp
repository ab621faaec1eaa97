// AtlasNode: item counts from the texture and the item size, the colour
// premultiplied by opacity, and the quad command of its first quads.

#include "tests/engine/scene/DrawFixture.h"

#include "engine/render/TextureAtlas.h"
#include "engine/scene/AtlasNode.h"

namespace e2d::test {
namespace {

class AtlasNodeTest : public DrawFixture {};

// An atlas node that may ignore the content scale factor from its start.
struct PlainAtlasNode : AtlasNode {
    static PlainAtlasNode* make(Texture2D* texture, int itemWidth, int itemHeight, bool ignoreScale)
    {
        auto* node = new PlainAtlasNode();
        node->setIgnoreContentScaleFactor(ignoreScale);
        node->initWithTexture(texture, itemWidth, itemHeight, 1);
        node->autorelease();
        return node;
    }
};

TEST_F(AtlasNodeTest, ItemCountsComeFromTheTextureSize)
{
    struct Case {
        int textureWidth, textureHeight, itemWidth, itemHeight;
        float scaleFactor;
        bool ignoreScale;
        int perRow, perColumn;
    };
    const Case cases[] = {
        {256, 64, 16, 32, 1.0f, false, 16, 2},
        {256, 64, 17, 32, 1.0f, false, 15, 2},
        // Content size in points at a scale factor of 2, pixels when ignoring it.
        {256, 64, 16, 32, 2.0f, false, 8, 1},
        {256, 64, 16, 32, 2.0f, true, 16, 2},
        // An empty item size fits nothing instead of dividing by zero.
        {256, 64, 0, 32, 1.0f, false, 0, 2},
    };
    for (const Case& c : cases) {
        setContentScaleFactor(c.scaleFactor);
        Texture2D* texture = makeTexture(c.textureWidth, c.textureHeight, [](int, int) { return Color4B::WHITE; });
        AtlasNode* node = PlainAtlasNode::make(texture, c.itemWidth, c.itemHeight, c.ignoreScale);
        EXPECT_EQ(node->getItemsPerRow(), c.perRow) << c.itemWidth << " at " << c.scaleFactor;
        EXPECT_EQ(node->getItemsPerColumn(), c.perColumn) << c.itemWidth << " at " << c.scaleFactor;
        EXPECT_EQ(node->getQuadsToDraw(), 1);
        EXPECT_EQ(node->getTextureAtlas()->getCapacity(), 1);
    }
    EXPECT_EQ(AtlasNode::create(nullptr, 16, 16, 1), nullptr);
}

TEST_F(AtlasNodeTest, ColourIsPremultipliedByOpacityButAnsweredAsSet)
{
    Texture2D* texture = makeTexture(16, 16, [](int, int) { return Color4B::WHITE; });
    AtlasNode* node = AtlasNode::create(texture, 8, 8, 1);
    // Not premultiplied textures start with the flag off; this node wants it on.
    node->setOpacityModifyRGB(true);
    node->setOpacity(128);
    node->setColor(Color3B(255, 100, 0));
    EXPECT_EQ(node->Node::getColor(), Color3B(128, 50, 0));
    EXPECT_EQ(node->getColor(), Color3B(255, 100, 0));

    // The premultiplied colour follows the opacity.
    node->setOpacity(255);
    EXPECT_EQ(node->Node::getColor(), Color3B(255, 100, 0));

    // Turning the flag off keeps the colour the caller set.
    node->setOpacity(128);
    node->setOpacityModifyRGB(false);
    EXPECT_EQ(node->getColor(), Color3B(255, 100, 0));
    EXPECT_EQ(node->Node::getColor(), Color3B(255, 100, 0));
}

TEST_F(AtlasNodeTest, DrawsItsFirstQuadsWithOneCommand)
{
    Texture2D* texture = makeTexture(4, 4, [](int, int) { return Color4B(0, 255, 0, 255); });
    AtlasNode* node = AtlasNode::create(texture, 4, 4, 3);
    node->updateAtlasValues(); // nothing in the base class
    EXPECT_EQ(node->getTextureAtlas()->getTotalQuads(), 0);

    // Fill two quads by hand and draw only the first.
    VertexQuad* quads = node->getTextureAtlas()->getQuads();
    for (int i = 0; i < 2; ++i) {
        const auto x = static_cast<float>(i * 20);
        quads[i].bl = {Vec3(x, 0, 0), Color4B::WHITE, Tex2F(0, 1)};
        quads[i].br = {Vec3(x + 10, 0, 0), Color4B::WHITE, Tex2F(1, 1)};
        quads[i].tl = {Vec3(x, 10, 0), Color4B::WHITE, Tex2F(0, 0)};
        quads[i].tr = {Vec3(x + 10, 10, 0), Color4B::WHITE, Tex2F(1, 0)};
    }
    node->setQuadsToDraw(1);
    EXPECT_EQ(drawFrame(node), 1);
    const Pixels pixels = readBack();
    EXPECT_TRUE(pixelNear(pixels, 5, 5, Rgba{0, 255, 0, 255}));
    EXPECT_TRUE(pixelNear(pixels, 25, 5, Rgba{}));
}

} // namespace
} // namespace e2d::test
