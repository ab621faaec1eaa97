// SpriteBatchNode: one draw call for a whole tree of sprites with the same
// pixels as the sprites drawn alone; the quad order (descendant i owns quad
// i) through appends, removals, sorting and the low-level entry points;
// capacity growth; hidden parents; colour updates; and the refusal of
// anything but sprites.

#include "tests/engine/scene/DrawFixture.h"

#include "engine/render/TextureAtlas.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteBatchNode.h"

#include <string>
#include <vector>

namespace e2d::test {
namespace {

// Each test draws into a 128 x 128 window, and every sprite made by `sprite()` shares one 16 x 16
// texture, the same one each batch is created with.
class SpriteBatchNodeTest : public DrawFixture {
protected:
    SpriteBatchNodeTest() : DrawFixture(128, 128) {}

    void SetUp() override
    {
        DrawFixture::SetUp();
        // A 16 x 16 texture with a different colour per 4 x 4 cell.
        texture = makeTexture(16, 16, [](int x, int y) {
            // Red rises with x and green with y, so every texel differs and a wrong texture
            // coordinate shows in the image comparison. Blue marks the 4 x 4 cells as a
            // checkerboard. For texel (5, 2): red 60 + 60 = 120, green 60 + 24 = 84, and 5 / 4 + 2
            // / 4 = 1 is odd, so blue is 255.
            return Color4B(static_cast<uint8_t>(60 + x * 12), static_cast<uint8_t>(60 + y * 12),
                           static_cast<uint8_t>((x / 4 + y / 4) % 2 ? 255 : 40), 255);
        });
        // The fixture holds its own reference until TearDown, so pool drains during a test cannot
        // take the texture away.
        texture->retain();
    }

    void TearDown() override
    {
        // Dropped before the base teardown runs, in reverse order of SetUp.
        texture->release();
        DrawFixture::TearDown();
    }

    // The default rect is the whole texture, so a default sprite is 16 x 16 points;
    // RemovingKeepsTheIndicesConsecutive relies on this for its quad corner at x 16.
    Sprite* sprite(const Rect& rect = Rect(0, 0, 16, 16)) { return Sprite::createWithTextureRect(texture, rect); }

    // The sprites of `batch` in atlas order, by tag.
    static std::vector<int> atlasOrder(SpriteBatchNode* batch)
    {
        std::vector<int> tags;
        const std::vector<Sprite*>& descendants = batch->getDescendants();
        // Checks the batch's invariant while collecting the tags: descendant i owns atlas quad i,
        // and the atlas holds exactly one quad per descendant.
        for (size_t i = 0; i < descendants.size(); ++i) {
            EXPECT_EQ(descendants[i]->getAtlasIndex(), static_cast<ssize_t>(i)) << "descendant " << i;
            tags.push_back(descendants[i]->getTag());
        }
        EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), static_cast<ssize_t>(descendants.size()));
        return tags;
    }

    // Returns the same sprite so a tag can be set inside an addChild call.
    static Sprite* tagged(Sprite* s, int tag)
    {
        s->setTag(tag);
        return s;
    }

    // The same tree of sprites under `parent`: positions, rotations,
    // scales, flips, colours, opacities, nested children in front and
    // behind, one hidden branch.
    void buildScene(Node* parent)
    {
        // There are 40 sprites, 8 per row, 15 points apart, in 5 rows 24 points apart. For i = 9:
        // the rect is (0, 0, 12, 12), the position is (23.25, 34.25), the rotation is 153 % 90 -
        // 45 = 18, the scale is 1.25, green is 210 and opacity is 228. At i = 39, green is still
        // 60 and opacity is 138, so neither wraps.
        for (int i = 0; i < 40; ++i) {
            Sprite* s = sprite(Rect(static_cast<float>(i % 3) * 4, 0, 8 + static_cast<float>(i % 2) * 4, 12));
            s->setPosition(8.25f + static_cast<float>(i % 8) * 15, 10.25f + static_cast<float>(i / 8) * 24);
            s->setRotation(static_cast<float>(i * 17 % 90) - 45);
            s->setScale(1.0f + static_cast<float>(i % 4) * 0.25f);
            s->setFlippedX(i % 5 == 0);
            s->setFlippedY(i % 7 == 0);
            s->setColor(Color3B(255, static_cast<uint8_t>(255 - i * 5), 200));
            s->setOpacity(static_cast<uint8_t>(255 - i * 3));
            // A z of -1, 0 or 1 makes the sort interleave z order with arrival order.
            parent->addChild(s, i % 3 - 1);
            // Sprites 0, 4, ..., 36 each get three more sprites: one behind, one in front, and
            // that one's own child. Together with sprite 9's child this makes 71 sprites.
            if (i % 4 == 0) {
                Sprite* behind = sprite(Rect(8, 8, 8, 8));
                behind->setPosition(2, 2);
                s->addChild(behind, -1);
                Sprite* front = sprite(Rect(0, 8, 6, 6));
                front->setPosition(10, 12);
                front->setRotation(30);
                s->addChild(front, 1);
                Sprite* grandchild = sprite(Rect(4, 4, 4, 4));
                grandchild->setPosition(3, 3);
                front->addChild(grandchild);
            }
            // The hidden branch still owns atlas quads, so the batch must leave it undrawn without
            // dropping its slots.
            if (i == 9) {
                s->setVisible(false);
                s->addChild(sprite(Rect(0, 0, 4, 4)));
            }
        }
    }

    Texture2D* texture = nullptr;
};

TEST_F(SpriteBatchNodeTest, BatchDrawsTheSamePixelsAsAloneSpritesInOneDrawCall)
{
    // The reference image comes from the same tree drawn as plain sprites under an ordinary node.
    Node* alone = Node::create();
    buildScene(alone);
    drawFrame(alone);
    const Pixels expected = readBack();
    size_t covered = 0;
    // Counts the pixels with non-zero alpha (byte 3 of each RGBA group), so a blank reference
    // cannot make the comparison pass trivially.
    for (size_t i = 3; i < expected.rgba.size(); i += 4) {
        covered += expected.rgba[i] != 0;
    }
    EXPECT_GT(covered, 3000u) << "the scene covers much of the window";

    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture);
    ASSERT_NE(batch, nullptr);
    buildScene(batch);
    // The whole 71-sprite tree goes out as a single draw call and must match the reference within
    // a tolerance of 3.
    EXPECT_EQ(drawFrame(batch), 1);
    EXPECT_TRUE(imageNear(readBack(), expected, 3));

    // Moving a sprite after the first frame moves its quad.
    batch->getChildren().at(3)->setPosition(100, 100);
    // Both trees were built and sorted the same way, so index 3 is the same sprite in each.
    alone->getChildren().at(3)->setPosition(100, 100);
    drawFrame(alone);
    const Pixels moved = readBack();
    EXPECT_EQ(drawFrame(batch), 1);
    EXPECT_TRUE(imageNear(readBack(), moved, 3));
}

TEST_F(SpriteBatchNodeTest, CapacityStartsAt29AndGrowsByAThird)
{
    // A capacity of 0 asks for the default, which is 29 quads.
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture, 0);
    EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), 29);
    for (int i = 0; i < 29; ++i) {
        batch->addChild(sprite());
    }
    EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), 29);
    // The 30th sprite overflows 29 quads. The new capacity of 40 is 30 plus a third of 30.
    batch->addChild(sprite());
    EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), 40);
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 30);
}

TEST_F(SpriteBatchNodeTest, ChildrenBehindTheirParentPrecedeItInTheAtlas)
{
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture);
    Sprite* parent = tagged(sprite(), 1);
    parent->addChild(tagged(sprite(), 3), 1);
    parent->addChild(tagged(sprite(), 2), -1);
    batch->addChild(parent);
    batch->addChild(tagged(sprite(), 4), -5);
    // Before the first visit, quads are appended depth first in insertion order, ignoring z:
    // parent 1, its children 3 and 2, then 4.
    EXPECT_EQ(atlasOrder(batch), (std::vector<int>{1, 3, 2, 4})) << "appended depth first, in child order";

    drawFrame(batch);
    // The visit sorts by z at each level: 4 (z -5), then parent 1's subtree with 2 (z -1) before 1
    // and 3 (z 1) after it.
    EXPECT_EQ(atlasOrder(batch), (std::vector<int>{4, 2, 1, 3}));

    // Reordering moves the quads at the next visit.
    batch->reorderChild(parent, -10);
    parent->reorderChild(parent->getChildByTag(2), 5);
    drawFrame(batch);
    // Parent 1 at z -10 now precedes 4. Inside its subtree, 2 at z 5 now follows 3 at z 1.
    EXPECT_EQ(atlasOrder(batch), (std::vector<int>{1, 3, 2, 4}));
}

TEST_F(SpriteBatchNodeTest, SiblingsOfEqualZKeepTheirOrderThroughLaterSorts)
{
    // Renumbering keeps each sprite's arrival, so a later sort of many equal
    // siblings cannot shuffle them (and their quads).
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture);
    std::vector<int> expected;
    for (int i = 0; i < 60; ++i) {
        batch->addChild(tagged(sprite(), i));
        expected.push_back(i);
    }
    drawFrame(batch);
    EXPECT_EQ(atlasOrder(batch), expected);
    // Sprite 59 goes to z 1 and back to z 0 without a visit in between. It gets a newer arrival
    // than every other sprite, so after the sort it is still last and the other 59 keep their
    // places.
    batch->reorderChild(batch->getChildByTag(59), 1);
    batch->reorderChild(batch->getChildByTag(59), 0);
    drawFrame(batch);
    EXPECT_EQ(atlasOrder(batch), expected);
}

TEST_F(SpriteBatchNodeTest, RemovingKeepsTheIndicesConsecutive)
{
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture);
    for (int i = 0; i < 10; ++i) {
        batch->addChild(tagged(sprite(), i));
    }
    Sprite* third = batch->getDescendants()[3];
    // Retained so the sprite survives its removal and can be inspected afterwards.
    third->retain();
    batch->removeChild(third, true);
    // The quads after the removed one shift down, so indices stay 0 to 8 with no gap.
    EXPECT_EQ(atlasOrder(batch), (std::vector<int>{0, 1, 2, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(third->getBatchNode(), nullptr);
    EXPECT_EQ(third->getAtlasIndex(), -1);
    // Back in node space.
    EXPECT_FLOAT_EQ(third->getQuad().tr.position.x, 16);
    // The extra reference is released here, which also ends the sprite's life.
    third->release();

    // A sprite with children takes them along.
    Sprite* parent = tagged(sprite(), 20);
    parent->addChild(tagged(sprite(), 21));
    batch->addChild(parent);
    // The 9 earlier sprites plus the parent and its child make 11.
    EXPECT_EQ(batch->getDescendants().size(), 11u);
    parent->removeChild(parent->getChildByTag(21), true);
    EXPECT_EQ(batch->getDescendants().size(), 10u);
    batch->removeChild(parent, true);
    EXPECT_EQ(atlasOrder(batch), (std::vector<int>{0, 1, 2, 4, 5, 6, 7, 8, 9}));

    // Removing what is not a child changes nothing.
    Sprite* stranger = sprite();
    // The stranger was never added, so the batch still holds 9 descendants.
    batch->removeChild(stranger, true);
    EXPECT_EQ(batch->getDescendants().size(), 9u);

    batch->removeAllChildrenWithCleanup(true);
    EXPECT_TRUE(batch->getDescendants().empty());
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 0);
    // An empty batch queues nothing, so the frame records 0 draw calls.
    EXPECT_EQ(drawFrame(batch), 0) << "an empty batch queues nothing";
}

TEST_F(SpriteBatchNodeTest, OnlySpritesJoinABatch)
{
    LogCapture log;
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture);
    // A plain node is refused, and the refusal is logged.
    batch->addChild(Node::create());
    EXPECT_EQ(batch->getChildrenCount(), 0);
    EXPECT_TRUE(log.contains("SpriteBatchNode::addChild"));

    // Nor a sprite carrying another kind of node.
    Sprite* carrier = sprite();
    carrier->addChild(Node::create());
    // The whole subtree is refused, and the carrier is never marked as batched.
    batch->addChild(carrier);
    EXPECT_EQ(batch->getChildrenCount(), 0);
    EXPECT_EQ(carrier->getBatchNode(), nullptr);

    // A batched sprite refuses them too.
    Sprite* member = sprite();
    batch->addChild(member);
    // A sprite already in the batch also refuses a non-sprite child, which would otherwise sit
    // among quads it cannot own.
    member->addChild(Node::create(), 0, 7);
    EXPECT_EQ(member->getChildrenCount(), 0);
    EXPECT_TRUE(log.contains("Sprite::addChild"));
    EXPECT_EQ(batch->getDescendants().size(), 1u);
}

TEST_F(SpriteBatchNodeTest, ReorderingToTheSameZLeavesTheBatchSorted)
{
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture);
    Sprite* s = sprite();
    batch->addChild(s, 3);
    // The first visit sorts the children, so the batch starts out sorted.
    drawFrame(batch);
    const int arrival = s->getOrderOfArrival();
    // Reordering to the z the sprite already has keeps its arrival, so the sort order is
    // undisturbed.
    batch->reorderChild(s, 3);
    EXPECT_EQ(s->getOrderOfArrival(), arrival);
    batch->reorderChild(s, 4);
    EXPECT_NE(s->getOrderOfArrival(), arrival);
}

TEST_F(SpriteBatchNodeTest, LowLevelEntryPointsLeaveTheOrderToTheCaller)
{
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture);
    const int indices[] = {0, 1, 7};
    for (int index : indices) {
        Sprite* s = tagged(sprite(), index);
        // This appends a quad at the atlas end and then registers the sprite without a quad,
        // passing the same value for both remaining arguments.
        batch->insertQuadFromSprite(s, batch->getTextureAtlas()->getTotalQuads());
        batch->addSpriteWithoutQuad(s, index, index);
    }
    Sprite* five = tagged(sprite(), 5);
    batch->insertQuadFromSprite(five, 3);
    EXPECT_EQ(five->getBatchNode(), batch);
    EXPECT_EQ(five->getAtlasIndex(), 3);
    // The descendants come out as 0, 1, 5, 7 even though five's quad sits after seven's. Keeping
    // quads and descendants in step is the caller's job.
    batch->addSpriteWithoutQuad(five, 5, 5);
    std::vector<int> tags;
    for (Sprite* d : batch->getDescendants()) {
        tags.push_back(d->getTag());
    }
    EXPECT_EQ(tags, (std::vector<int>{0, 1, 5, 7}));
    EXPECT_EQ(batch->getChildrenCount(), 4);

    // A quad inserted past the capacity grows the atlas first.
    Sprite* far = sprite();
    // The atlas holds 4 quads, so index 4 appends this one.
    batch->insertQuadFromSprite(far, 4);
    // Index 40 needs 41 slots, more than the default capacity of 29.
    batch->insertQuadFromSprite(sprite(), 40);
    EXPECT_GE(batch->getTextureAtlas()->getCapacity(), 41);
}

TEST_F(SpriteBatchNodeTest, HiddenParentZeroesItsChildrenButKeepsTheirSlots)
{
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture);
    Sprite* parent = sprite();
    Sprite* child = sprite();
    parent->addChild(child);
    parent->setPosition(40, 40);
    batch->addChild(parent);
    parent->setVisible(false);
    drawFrame(batch);
    // `child` was added to `parent` before the parent joined the batch, so the child comes after
    // it, at index 1.
    const VertexQuad& quad = batch->getTextureAtlas()->getQuads()[child->getAtlasIndex()];
    // The hidden parent's child keeps its slot, but its quad is zeroed so it draws nothing.
    EXPECT_EQ(quad.tr.position.x, 0.0f);
    EXPECT_EQ(quad.tr.position.y, 0.0f);
    EXPECT_EQ(child->getAtlasIndex(), 1);
    EXPECT_TRUE(pixelNear(readBack(), 40, 40, Rgba{}));

    parent->setVisible(true);
    drawFrame(batch);
    // Showing the parent again rewrites the child's quad on the next visit.
    EXPECT_NE(batch->getTextureAtlas()->getQuads()[1].tr.position.x, 0.0f);
}

TEST_F(SpriteBatchNodeTest, BatchedSpritesWriteColourAtOnceAndKeepTheirTexture)
{
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture);
    Sprite* s = sprite();
    batch->addChild(s);
    drawFrame(batch);
    s->setColor(Color3B(10, 20, 30));
    // The colour reaches the atlas quad straight away, without another visit.
    EXPECT_EQ(batch->getTextureAtlas()->getQuads()[0].bl.color, Color4B(10, 20, 30, 255));

    Texture2D* other = makeTexture(2, 2, [](int, int) { return Color4B(1, 2, 3, 4); });
    // A batched sprite keeps the batch's texture, so this call changes nothing.
    s->setTexture(other);
    EXPECT_EQ(s->getTexture(), texture);
    // The description also names the batch texture's id.
    EXPECT_NE(s->getDescription().find("TextureID = " + std::to_string(texture->getName())), std::string::npos);
}

TEST_F(SpriteBatchNodeTest, SpritesOutlivingTheirBatchLeaveIt)
{
    Sprite* s = sprite();
    s->retain();
    {
        SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(texture);
        batch->retain();
        batch->addChild(s);
        // This drain clears the batch's autorelease, so the release below drops its last
        // reference.
        drainPool();
        batch->release();
    }
    // Destroying the batch detaches the surviving sprite and clears its atlas index.
    EXPECT_EQ(s->getBatchNode(), nullptr);
    EXPECT_EQ(s->getAtlasIndex(), -1);
    s->release();
}

} // namespace
} // namespace e2d::test
