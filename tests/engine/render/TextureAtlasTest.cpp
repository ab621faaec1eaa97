// TextureAtlas: quad edits (update, insert, remove) and their index checks,
// the 16-bit capacity limit, resizing, and draws read back from the GPU with
// exact index counts, through each buffer path (VAO with mapping, VAO
// without, no VAO).

#include "tests/engine/render/RenderTestSupport.h"

#include "engine/render/BatchCommand.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureAtlas.h"

#include <string>
#include <vector>

namespace e2d::test {
namespace {

constexpr int kWindow = 64;
// Eight columns of 8 x 8 points along the bottom row of the window.
constexpr float kCell = 8;

// A quad in column `column`, coloured by its column so the read-back tells
// which quads were drawn.
VertexQuad columnQuad(int column, uint8_t shade = 255)
{
    return makeQuad(column * kCell, 0, kCell, kCell, Color4B(shade, static_cast<uint8_t>(column * 30), 0, 255));
}

// The column each quad of the atlas stands in (its left edge / kCell).
std::vector<int> columnsOf(TextureAtlas& atlas)
{
    std::vector<int> columns;
    const VertexQuad* quads = atlas.getQuads();
    for (ssize_t i = 0; i < atlas.getTotalQuads(); ++i) {
        columns.push_back(static_cast<int>(quads[i].bl.position.x / kCell));
    }
    return columns;
}

// The buffer paths the atlas is drawn through.
enum BufferPath { kMappedVAO, kVAOWithoutMapping, kPlainBuffers };

class TextureAtlasTest : public RenderTest, public ::testing::WithParamInterface<int> {
protected:
    TextureAtlasTest() : RenderTest(kWindow) {}

    void SetUp() override
    {
        RenderTest::SetUp();
        glext::disableVertexArrayObjects(GetParam() == kPlainBuffers);
        glext::disableMapBuffer(GetParam() != kMappedVAO);
        makeRenderer();
        const unsigned char white[4] = {255, 255, 255, 255};
        texture = new Texture2D();
        ASSERT_TRUE(texture->initWithData(white, 4, PixelFormat::RGBA8888, 1, 1, Size()));
    }

    void TearDown() override
    {
        texture->release();
        RenderTest::TearDown();
    }

    // Draws with the textured, coloured program as a batch command would.
    void draw(TextureAtlas& atlas, ssize_t count, ssize_t start)
    {
        GLProgram* program = GLProgramCache::getInstance()->getGLProgram("ShaderPositionTextureColor");
        program->use();
        program->setUniformsForBuiltins(Mat4::IDENTITY);
        GL::blendFunc(GL_ONE, GL_ZERO);
        atlas.drawNumberOfQuads(count, start);
    }

    // Which of the eight columns show a drawn quad: "x" drawn, "." not.
    std::string drawnColumns()
    {
        const Pixels pixels = readBack();
        std::string drawn;
        for (int column = 0; column < 8; ++column) {
            drawn += pixels.at(column * 8 + 4, 4).a == 255 ? 'x' : '.';
        }
        return drawn;
    }

    // Quads 0 ... count - 1 standing in columns 0 ... count - 1.
    static void fillColumns(TextureAtlas& atlas, int count)
    {
        for (int i = 0; i < count; ++i) {
            VertexQuad quad = columnQuad(i);
            atlas.updateQuad(&quad, i);
        }
    }

    Texture2D* texture = nullptr;
    LogCapture log;
};

TEST_P(TextureAtlasTest, UpdateInsertAndRemoveMoveTheQuads)
{
    TextureAtlas atlas;
    ASSERT_TRUE(atlas.initWithTexture(texture, 8));
    EXPECT_EQ(atlas.usesVAO(), GetParam() != kPlainBuffers);
    EXPECT_EQ(texture->getReferenceCount(), 2u);

    fillColumns(atlas, 2);
    // Updating past the quads in use extends them; the quads between stay as they were.
    VertexQuad fifth = columnQuad(5);
    atlas.updateQuad(&fifth, 5);
    EXPECT_EQ(atlas.getTotalQuads(), 6);
    EXPECT_EQ(atlas.getQuads()[3].tl.color, Color4B(0, 0, 0, 0));
    EXPECT_EQ(columnsOf(atlas), (std::vector<int>{0, 1, 0, 0, 0, 5}));

    VertexQuad third = columnQuad(3);
    atlas.insertQuad(&third, 1);
    EXPECT_EQ(columnsOf(atlas), (std::vector<int>{0, 3, 1, 0, 0, 0, 5}));
    atlas.removeQuadAtIndex(2);
    EXPECT_EQ(columnsOf(atlas), (std::vector<int>{0, 3, 0, 0, 0, 5}));
    atlas.removeQuadAtIndex(5); // the last one: only the count drops
    EXPECT_EQ(columnsOf(atlas), (std::vector<int>{0, 3, 0, 0, 0}));
    VertexQuad seventh = columnQuad(7);
    atlas.insertQuad(&seventh, 5); // at the end
    EXPECT_EQ(columnsOf(atlas), (std::vector<int>{0, 3, 0, 0, 0, 7}));
    EXPECT_EQ(atlas.getDescription(), "<TextureAtlas | totalQuads = 6>");
    EXPECT_TRUE(log.lines().empty());
}

TEST_P(TextureAtlasTest, OutOfRangeEditsAreRefusedAndLogged)
{
    TextureAtlas atlas;
    ASSERT_TRUE(atlas.initWithTexture(texture, 3));
    VertexQuad quad = columnQuad(1);
    struct Case {
        const char* name;
        void (*edit)(TextureAtlas&, const VertexQuad&);
    } cases[] = {
        {"update at the capacity", [](TextureAtlas& a, const VertexQuad& q) { a.updateQuad(&q, 3); }},
        {"update at -1", [](TextureAtlas& a, const VertexQuad& q) { a.updateQuad(&q, -1); }},
        {"insert past the quads in use", [](TextureAtlas& a, const VertexQuad& q) { a.insertQuad(&q, 3); }},
        {"remove past the quads in use", [](TextureAtlas& a, const VertexQuad&) { a.removeQuadAtIndex(2); }},
        {"remove at -1", [](TextureAtlas& a, const VertexQuad&) { a.removeQuadAtIndex(-1); }},
        {"grow past the capacity", [](TextureAtlas& a, const VertexQuad&) { a.increaseTotalQuadsWith(2); }},
        {"shrink below zero", [](TextureAtlas& a, const VertexQuad&) { a.increaseTotalQuadsWith(-3); }},
    };
    atlas.updateQuad(&quad, 0);
    atlas.updateQuad(&quad, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t lines = log.lines().size();
        c.edit(atlas, quad);
        EXPECT_EQ(atlas.getTotalQuads(), 2);
        EXPECT_EQ(log.lines().size(), lines + 1);
    }
    // A full atlas takes no insert.
    atlas.insertQuad(&quad, 2);
    EXPECT_EQ(atlas.getTotalQuads(), 3);
    atlas.insertQuad(&quad, 0);
    EXPECT_EQ(atlas.getTotalQuads(), 3);
    EXPECT_TRUE(log.contains("insertQuad"));
}

TEST_P(TextureAtlasTest, CapacityIsLimitedToSixteenBitIndices)
{
    TextureAtlas tooLarge;
    EXPECT_FALSE(tooLarge.initWithTexture(texture, TextureAtlas::kMaxQuads + 1));
    EXPECT_TRUE(log.contains("capacity 16385 refused"));

    TextureAtlas atlas;
    ASSERT_TRUE(atlas.initWithTexture(texture, 4));
    EXPECT_FALSE(atlas.resizeCapacity(TextureAtlas::kMaxQuads + 1));
    EXPECT_EQ(atlas.getCapacity(), 4);
    ASSERT_TRUE(atlas.resizeCapacity(TextureAtlas::kMaxQuads));

    // The last quad of the largest atlas uses the last 16-bit vertex index.
    VertexQuad quad = columnQuad(6);
    atlas.updateQuad(&quad, TextureAtlas::kMaxQuads - 1);
    draw(atlas, 1, TextureAtlas::kMaxQuads - 1);
    EXPECT_EQ(drawnColumns(), "......x.");
}

TEST_P(TextureAtlasTest, ResizingCutsOrZeroesQuads)
{
    TextureAtlas atlas;
    ASSERT_TRUE(atlas.initWithTexture(texture, 4));
    fillColumns(atlas, 4);
    ASSERT_TRUE(atlas.resizeCapacity(2));
    EXPECT_EQ(atlas.getTotalQuads(), 2);
    ASSERT_TRUE(atlas.resizeCapacity(6));
    EXPECT_EQ(atlas.getCapacity(), 6);
    EXPECT_EQ(atlas.getQuads()[5].br.position, Vec3(0, 0, 0));
    EXPECT_EQ(columnsOf(atlas), (std::vector<int>{0, 1}));
    EXPECT_TRUE(atlas.resizeCapacity(6));

    // The resized buffers draw.
    draw(atlas, 2, 0);
    EXPECT_EQ(drawnColumns(), "xx......");
}

TEST_P(TextureAtlasTest, DrawsExactlyTheAskedRangeAndCountsIt)
{
    TextureAtlas atlas;
    ASSERT_TRUE(atlas.initWithTexture(texture, 8));
    fillColumns(atlas, 6);
    renderer->setDrawnBatches(0);
    renderer->setDrawnVertices(0);
    // Three quads from quad 2: 18 indices from byte 24 of the index buffer.
    draw(atlas, 3, 2);
    EXPECT_EQ(renderer->getDrawnBatches(), 1);
    EXPECT_EQ(renderer->getDrawnVertices(), 18);
    EXPECT_EQ(drawnColumns(), "..xxx...");
    EXPECT_FALSE(atlas.isDirty());

    // An edit is uploaded before the next draw.
    glClear(GL_COLOR_BUFFER_BIT);
    VertexQuad moved = columnQuad(7);
    atlas.updateQuad(&moved, 0);
    draw(atlas, 1, 0);
    EXPECT_EQ(drawnColumns(), ".......x");

    // Nothing in use: nothing drawn, nothing counted.
    atlas.removeAllQuads();
    atlas.drawQuads();
    EXPECT_EQ(renderer->getDrawnBatches(), 2);
    EXPECT_EQ(renderer->getDrawnVertices(), 24);
    // A range past the capacity is refused.
    draw(atlas, 2, 7);
    EXPECT_EQ(renderer->getDrawnBatches(), 2);
    EXPECT_TRUE(log.contains("drawNumberOfQuads"));
}

TEST_P(TextureAtlasTest, DrawsThroughABatchCommand)
{
    TextureAtlas atlas;
    ASSERT_TRUE(atlas.initWithTexture(texture, 2));
    for (int i : {2, 4}) {
        VertexQuad quad = columnQuad(i);
        atlas.insertQuad(&quad, atlas.getTotalQuads());
    }
    BatchCommand command;
    command.init(0, GLProgramCache::getInstance()->getGLProgram("ShaderPositionTextureColor"), BlendFunc::DISABLE,
                 &atlas, Mat4::IDENTITY, 0);
    EXPECT_EQ(command.getTextureID(), texture->getName());
    renderer->addCommand(&command);
    renderer->render();
    EXPECT_EQ(drawnColumns(), "..x.x...");
}

std::string bufferPathName(const ::testing::TestParamInfo<int>& info)
{
    static const char* const names[] = {"MappedVAO", "VAOWithoutMapping", "PlainBuffers"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(BufferPaths, TextureAtlasTest,
                         ::testing::Values(kMappedVAO, kVAOWithoutMapping, kPlainBuffers),
                         bufferPathName);

} // namespace
} // namespace e2d::test
