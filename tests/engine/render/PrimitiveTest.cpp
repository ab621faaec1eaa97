// GPU-resident geometry: vertex and index buffers, vertex data, primitives and
// the primitive and batch commands that draw them, on a real context.

#include "tests/engine/render/RenderTestSupport.h"

#include "engine/render/BatchCommand.h"
#include "engine/render/Primitive.h"
#include "engine/render/PrimitiveCommand.h"
#include "engine/render/VertexBuffer.h"
#include "engine/render/VertexData.h"

#include <cstring>
#include <vector>

namespace e2d::test {
namespace {

using PrimitiveTest = RenderTest;

// Copies `floats` floats out of `buffer` by mapping it through the OES extension, then leaves
// `target` unbound.
std::vector<float> readBuffer(GLenum target, GLuint buffer, size_t floats)
{
    // GL ES 2.0 has no buffer read-back; OES mapping is write-only by name, but
    // llvmpipe maps the buffer's own storage, which is what the test wants.
    std::vector<float> values(floats);
    glBindBuffer(target, buffer);
    // If mapping fails the vector keeps its value-initialised zeros, so a failed read looks like
    // an all-zero buffer.
    if (void* mapped = glext::mapBufferOES(target, GL_WRITE_ONLY_OES)) {
        std::memcpy(values.data(), mapped, floats * sizeof(float));
        glext::unmapBufferOES(target);
    }
    glBindBuffer(target, 0);
    return values;
}

// A vertex buffer with a zero vertex size or a zero count, and an index buffer with no indices,
// are refused. A 32-bit index buffer reports four bytes per index and owns a real GL buffer.
TEST_F(PrimitiveTest, CreationFailsForEmptySizes)
{
    EXPECT_EQ(VertexBuffer::create(0, 10), nullptr);
    EXPECT_EQ(VertexBuffer::create(12, 0), nullptr);
    EXPECT_EQ(IndexBuffer::create(IndexBuffer::IndexType::INDEX_TYPE_SHORT_16, 0), nullptr);
    // A primitive without vertex data is refused.
    EXPECT_EQ(Primitive::create(nullptr, nullptr, GL_TRIANGLES), nullptr);
    IndexBuffer* indices = IndexBuffer::create(IndexBuffer::IndexType::INDEX_TYPE_UINT_32, 4);
    ASSERT_NE(indices, nullptr);
    EXPECT_EQ(indices->getSizePerIndex(), 4);
    EXPECT_TRUE(glIsBuffer(indices->getVBO()));
}

// Traced over 100 zeros: null data and a count of 0 are rejected. Ten ones at 95 write only
// elements 95..99. Three twos at -4 write elements 0..2, so element 3 stays 0. Three twos at 150
// return true but write nothing.
TEST_F(PrimitiveTest, UpdatesAreClippedToTheBufferEnd)
{
    // readBuffer depends on mapping. Without it every element would read back as 0 and the checks
    // would mean nothing.
    ASSERT_TRUE(glext::useMapBuffer());
    VertexBuffer* buffer = VertexBuffer::create(sizeof(float), 100, GL_DYNAMIC_DRAW);
    ASSERT_NE(buffer, nullptr);
    std::vector<float> ones(10, 1.0f), twos(10, 2.0f), zeros(100, 0.0f);
    // Zeroing the whole buffer first makes every element that an update skipped checkable as 0.
    ASSERT_TRUE(buffer->updateVertices(zeros.data(), 100, 0));

    struct Case {
        const char* name;
        const float* data;
        int count;
        int begin;
        bool result;
    };
    const Case cases[] = {
        {"no data", nullptr, 10, 0, false},
        {"count below one", ones.data(), 0, 0, false},
        {"clipped at the end", ones.data(), 10, 95, true},
        {"negative start counts as 0", twos.data(), 3, -4, true},
        {"starts past the end", twos.data(), 3, 150, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(buffer->updateVertices(c.data, c.count, c.begin), c.result) << c.name;
    }
    // Neither the clipped update nor the out-of-range update raises a GL error.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const std::vector<float> stored = readBuffer(GL_ARRAY_BUFFER, buffer->getVBO(), 100);
    EXPECT_EQ(stored[0], 2.0f);
    EXPECT_EQ(stored[3], 0.0f);
    EXPECT_EQ(stored[94], 0.0f);
    EXPECT_EQ(stored[95], 1.0f);
    EXPECT_EQ(stored[99], 1.0f);
}

// The retain lets the test watch the count: 3 after the first setStream. Replacing the stream for
// the same semantic drops it to 2, so the old buffer is released exactly once.
TEST_F(PrimitiveTest, SecondStreamForASemanticReleasesTheFirstBufferOnce)
{
    VertexBuffer* first = VertexBuffer::create(12, 4);
    VertexBuffer* second = VertexBuffer::create(12, 4);
    first->retain();
    VertexData* data = VertexData::create();
    VertexStreamLayout layout;
    layout.semantic = GLProgram::VERTEX_ATTRIB_POSITION;
    layout.size = 3;
    EXPECT_TRUE(data->setStream(first, layout));
    EXPECT_EQ(first->getReferenceCount(), 3u); // test, pool, data
    EXPECT_TRUE(data->setStream(second, layout));
    EXPECT_EQ(first->getReferenceCount(), 2u);
    // The replacement takes the place of the old stream instead of adding a second stream for the
    // same semantic.
    EXPECT_EQ(data->getStreamCount(), 1u);
    EXPECT_EQ(data->getStreamBuffer(GLProgram::VERTEX_ATTRIB_POSITION), second);
    // A null buffer is refused.
    EXPECT_FALSE(data->setStream(nullptr, layout));
    // Balances the retain taken above. The pool's reference goes when TearDown drains the pool.
    first->release();
}

// Two triangles covering [x0, x1] × [y0, y1], drawn through a primitive
// command with "ShaderPositionColor" (positions transformed by the program).
struct ColoredRect {
    // The corners are stored in the order (x0,y0), (x1,y0), (x0,y1), (x1,y1). Indices 0,1,2 and
    // 2,1,3 therefore cover the rectangle with two triangles.
    ColoredRect(float x0, float y0, float x1, float y1, Color4B color, bool indexed32)
    {
        const float vertices[] = {x0, y0, x1, y0, x0, y1, x1, y1};
        positions = VertexBuffer::create(2 * sizeof(float), 4);
        positions->updateVertices(vertices, 4, 0);
        const Color4B colourData[] = {color, color, color, color};
        colours = VertexBuffer::create(sizeof(Color4B), 4);
        colours->updateVertices(colourData, 4, 0);

        VertexData* data = VertexData::create();
        data->setStream(positions, {false, 0, GLProgram::VERTEX_ATTRIB_POSITION, GL_FLOAT, 2});
        data->setStream(colours, {true, 0, GLProgram::VERTEX_ATTRIB_COLOR, GL_UNSIGNED_BYTE, 4});

        // Indices are written after six leading dummies: the range starts at 6.
        if (indexed32) {
            // A range starting at 0 would take the leading 9s, and they point past the four stored
            // vertices. Start 6 with count 6 takes exactly the two real triangles.
            const uint32_t idx[] = {9, 9, 9, 9, 9, 9, 0, 1, 2, 2, 1, 3};
            indices = IndexBuffer::create(IndexBuffer::IndexType::INDEX_TYPE_UINT_32, 12);
            indices->updateIndices(idx, 12, 0);
        } else {
            const uint16_t idx[] = {9, 9, 9, 9, 9, 9, 0, 1, 2, 2, 1, 3};
            indices = IndexBuffer::create(IndexBuffer::IndexType::INDEX_TYPE_SHORT_16, 12);
            indices->updateIndices(idx, 12, 0);
        }
        // Start and count count positions in the index buffer, not vertices.
        primitive = Primitive::create(data, indices, GL_TRIANGLES);
        primitive->setStart(6);
        primitive->setCount(6);
    }
    VertexBuffer* positions;
    VertexBuffer* colours;
    IndexBuffer* indices;
    Primitive* primitive;
};

// The red rectangle covers 4..20. The green one covers 30..50 and moves up 5, to y 35..55. So (40,
// 52) is green and (40, 32) is left empty. Two commands of six indices each give 2 batches and 12
// counted vertices.
TEST_F(PrimitiveTest, PrimitiveCommandDrawsItsRangeAndCountsIt)
{
    makeRenderer();
    GLProgramState* state = builtinState("ShaderPositionColor");
    ColoredRect shortRect(4, 4, 20, 20, Color4B(255, 0, 0, 255), false);
    ColoredRect intRect(30, 30, 50, 50, Color4B(0, 255, 0, 255), true);
    PrimitiveCommand a, b;
    a.init(0, 0, state, BlendFunc::DISABLE, shortRect.primitive, Mat4::IDENTITY, 0);
    Mat4 up;
    Mat4::createTranslation(0, 5, 0, &up);
    // Only b gets a translation, which shows that each command carries its own model-view.
    b.init(0, 0, state, BlendFunc::DISABLE, intRect.primitive, up, 0);
    renderer->addCommand(&a);
    renderer->addCommand(&b);
    renderer->render();

    EXPECT_EQ(renderer->getDrawnBatches(), 2);
    EXPECT_EQ(renderer->getDrawnVertices(), 12);
    const Pixels pixels = readBack();
    EXPECT_TRUE(pixelNear(pixels, 10, 10, {255, 0, 0, 255}));
    EXPECT_TRUE(pixelNear(pixels, 40, 52, {0, 255, 0, 255})) << "moved up by the model-view";
    EXPECT_TRUE(pixelNear(pixels, 40, 32, {0, 0, 0, 0}));
}

// The first vertex (99, 99) is skipped by start 1. The remaining four make a strip over the full
// 64×64 window, so its centre turns blue.
TEST_F(PrimitiveTest, PrimitiveWithoutIndicesDrawsArraysFromStart)
{
    const float vertices[] = {99, 99, 0, 0, 64, 0, 0, 64, 64, 64};
    VertexBuffer* positions = VertexBuffer::create(2 * sizeof(float), 5);
    positions->updateVertices(vertices, 5, 0);
    VertexData* data = VertexData::create();
    data->setStream(positions, {false, 0, GLProgram::VERTEX_ATTRIB_POSITION, GL_FLOAT, 2});
    Primitive* strip = Primitive::create(data, nullptr, GL_TRIANGLE_STRIP);
    strip->setStart(1);
    strip->setCount(4);

    GLProgramState* state = builtinState("ShaderPosition_uColor");
    state->setUniformVec4("u_color", Vec4(0, 0, 1, 1));
    // No renderer or command is involved here, so the state is applied by hand before the
    // primitive draws itself.
    state->apply(Mat4::IDENTITY);
    strip->draw();
    EXPECT_TRUE(pixelNear(readBack(), 32, 32, {0, 0, 255, 255}));
}

// A stand-in atlas: one quad drawn with the attribute arrays it sets itself.
struct OneQuadAtlas : BatchAtlas {
    GLuint texture = 0;
    VertexQuad quad = makeQuad(16, 16, 16, 16, Color4B::WHITE);
    int draws = 0;
    GLuint getBatchTextureName() const override { return texture; }
    void drawQuads() override
    {
        ++draws;
        GL::enableVertexAttribs(GL::VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
        // With no array buffer bound, the pointer arguments below are read as client-memory
        // addresses inside `quad`, not as offsets into a buffer.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        const auto* base = reinterpret_cast<const char*>(&quad);
        // Attribute 0 takes the position: three floats at offset 0. Attribute 1 takes the colour:
        // four normalised bytes at 12. Attribute 2 takes the texture coordinates at 16. All use
        // the QuadVertex stride.
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(QuadVertex), base);
        glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(QuadVertex), base + 12);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(QuadVertex), base + 16);
        const uint16_t indices[] = {0, 1, 2, 3, 2, 1};
        glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, indices);
    }
};

// The quad at 16..32 is moved 10 to the right, to x 26..42. So (34, 24) shows the yellow texture
// and (20, 24) stays empty. The atlas is drawn exactly once.
TEST_F(PrimitiveTest, BatchCommandDrawsTheAtlasWithItsTextureAndModelView)
{
    makeRenderer();
    OneQuadAtlas atlas;
    atlas.texture = makeSolidTexture(2, Color4B(255, 255, 0, 255));
    Mat4 mv;
    Mat4::createTranslation(10, 0, 0, &mv);
    BatchCommand command;
    command.init(0, GLProgramCache::getInstance()->getGLProgram("ShaderPositionTextureColor"),
                 BlendFunc::DISABLE, &atlas, mv, 0);
    EXPECT_EQ(command.getTextureID(), atlas.texture);
    renderer->addCommand(&command);
    renderer->render();
    EXPECT_EQ(atlas.draws, 1);
    const Pixels pixels = readBack();
    EXPECT_TRUE(pixelNear(pixels, 34, 24, {255, 255, 0, 255}));
    EXPECT_TRUE(pixelNear(pixels, 20, 24, {0, 0, 0, 0}));
    // The texture was made by the test, so the test deletes it.
    GL::deleteTexture(atlas.texture);
}

} // namespace
} // namespace e2d::test
