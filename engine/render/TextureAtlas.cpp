/*
 * Batches textured quads that share one texture. A client array of VertexQuads, sized by the
 * capacity, sits beside a matching array of 16-bit indices, and both are mirrored into two GL
 * buffers. Where vertex array objects are available, a VAO also records the attribute layout.
 * updateQuad, insertQuad, removeQuadAtIndex and getQuads change only the client array and set
 * _dirty; drawNumberOfQuads uploads the quads in use when dirty, binds the texture and issues one
 * indexed draw. initWithTexture (through create) must run first, and resizeCapacity reallocates
 * both arrays and re-specifies the buffers.
 */
#include "engine/render/TextureAtlas.h"

#include "engine/core/Log.h"
#include "engine/core/StringUtils.h"
#include "engine/render/GLExtensions.h"
#include "engine/render/GLProgram.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/RenderHost.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"

#include <cstdlib>
#include <cstring>

namespace e2d {

namespace {

// Two triangles per quad take six 16-bit indices, so a capacity of 10 needs 60 indices, or 120
// bytes.
constexpr ssize_t kIndicesPerQuad = 6;

size_t quadBytes(ssize_t quads)
{
    return sizeof(VertexQuad) * static_cast<size_t>(quads);
}

size_t indexBytes(ssize_t quads)
{
    return sizeof(uint16_t) * kIndicesPerQuad * static_cast<size_t>(quads);
}

// Shared range check for initWithTexture and resizeCapacity: it logs and refuses a negative
// capacity or one above kMaxQuads.
bool capacityAllowed(ssize_t capacity, const char* operation)
{
    if (capacity < 0 || capacity > TextureAtlas::kMaxQuads) {
        e2d::log("TextureAtlas::%s: capacity %zd refused (0 to %zd quads fit 16-bit indices)", operation, capacity,
                 TextureAtlas::kMaxQuads);
        return false;
    }
    return true;
}

} // namespace

TextureAtlas::TextureAtlas() = default;

TextureAtlas::~TextureAtlas()
{
    std::free(_quads);
    std::free(_indices);
    // Buffer names stay 0 until a setup method generates them, so an atlas whose init failed
    // earlier deletes none.
    if (_buffersVBO[0] != 0 || _buffersVBO[1] != 0) {
        glDeleteBuffers(2, _buffersVBO);
    }
    if (_useVAO && _vaoName != 0) {
        glext::deleteVertexArraysOES(1, &_vaoName);
        GL::bindVAO(0);
    }
    if (_texture) {
        _texture->release();
    }
}

std::string TextureAtlas::getDescription() const
{
    return StringUtils::format("<TextureAtlas | totalQuads = %d>", static_cast<int>(_totalQuads));
}

// Leaves the atlas empty with capacity 0; the GL buffers and the texture are not touched.
void TextureAtlas::freeArrays()
{
    std::free(_quads);
    std::free(_indices);
    _quads = nullptr;
    _indices = nullptr;
    _totalQuads = 0;
    _capacity = 0;
}

// On failure the new atlas is released and null is returned; on success it is autoreleased, so a
// caller keeping it must retain it.
TextureAtlas* TextureAtlas::create(Texture2D* texture, ssize_t capacity)
{
    auto* atlas = new TextureAtlas();
    if (!atlas->initWithTexture(texture, capacity)) {
        atlas->release();
        return nullptr;
    }
    atlas->autorelease();
    return atlas;
}

bool TextureAtlas::initWithTexture(Texture2D* texture, ssize_t capacity)
{
    if (!capacityAllowed(capacity, "initWithTexture")) {
        return false;
    }
    _totalQuads = 0;
    _capacity = capacity;
    setTexture(texture);

    _quads = static_cast<VertexQuad*>(std::calloc(static_cast<size_t>(capacity), sizeof(VertexQuad)));
    _indices = static_cast<uint16_t*>(std::calloc(static_cast<size_t>(capacity) * kIndicesPerQuad, sizeof(uint16_t)));
    // calloc of zero elements may return null, so a null array counts as an error only for a
    // positive capacity; on that failure the texture set above is released again.
    if ((!_quads || !_indices) && capacity > 0) {
        e2d::log("TextureAtlas: cannot allocate %zd quads", capacity);
        freeArrays();
        setTexture(nullptr);
        return false;
    }
    setupIndices();

    glext::load();
    _useVAO = glext::useVertexArrayObjects();
    if (_useVAO) {
        setupVBOandVAO();
    } else {
        setupVBO();
    }
    _dirty = true;
    return true;
}

void TextureAtlas::setTexture(Texture2D* texture)
{
    if (texture) {
        texture->retain();
    }
    if (_texture) {
        _texture->release();
    }
    _texture = texture;
}

GLuint TextureAtlas::getBatchTextureName() const
{
    return _texture ? _texture->getName() : 0;
}

// Indices cover the whole capacity, not only the quads in use, so adding quads never changes the
// index buffer; it is refilled only on resize.
void TextureAtlas::setupIndices()
{
    fillQuadIndices(_indices, static_cast<size_t>(_capacity));
}

void TextureAtlas::setupVBOandVAO()
{
    glext::genVertexArraysOES(1, &_vaoName);
    GL::bindVAO(_vaoName);
    glGenBuffers(2, _buffersVBO);
    glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quadBytes(_capacity)), _quads, GL_DYNAMIC_DRAW);
    // With the VAO bound, these enables, the attribute pointers (into the vertex buffer bound now)
    // and the element-array binding below are recorded in it.
    glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_POSITION);
    glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_COLOR);
    glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_TEX_COORD);
    setQuadVertexAttribPointers();
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffersVBO[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexBytes(_capacity)), _indices, GL_STATIC_DRAW);
    // The VAO is unbound before the element-array buffer, because unbinding that buffer with the
    // VAO still bound would remove it from the VAO.
    GL::bindVAO(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void TextureAtlas::setupVBO()
{
    glGenBuffers(2, _buffersVBO);
    // Storage is specified at full capacity now, so later draws only need glBufferSubData.
    mapBuffers();
}

void TextureAtlas::mapBuffers()
{
    // The element-array binding belongs to the bound VAO: specify the buffers
    // with the default one bound (the VAO keeps pointing at the same names).
    GL::bindVAO(0);
    glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quadBytes(_capacity)), _quads, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffersVBO[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexBytes(_capacity)), _indices, GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

VertexQuad* TextureAtlas::getQuads()
{
    // The caller may write through the pointer, so the quads are uploaded at the next draw; quads
    // written beyond those in use need increaseTotalQuadsWith before drawQuads draws them.
    _dirty = true;
    return _quads;
}

void TextureAtlas::updateQuad(const VertexQuad* quad, ssize_t index)
{
    if (!quad || index < 0 || index >= _capacity) {
        e2d::log("TextureAtlas::updateQuad: index %zd outside the capacity %zd", index, _capacity);
        return;
    }
    // Writing past the end extends the quads in use over any gap: with 2 in use, index 5 makes 6,
    // and quads 2 to 4 keep whatever the array held.
    if (index + 1 > _totalQuads) {
        _totalQuads = index + 1;
    }
    _quads[index] = *quad;
    _dirty = true;
}

void TextureAtlas::insertQuad(const VertexQuad* quad, ssize_t index)
{
    // index may equal _totalQuads to append; a full atlas refuses every insert.
    if (!quad || index < 0 || index > _totalQuads || _totalQuads >= _capacity) {
        e2d::log("TextureAtlas::insertQuad: index %zd refused (%zd quads in use, capacity %zd)", index, _totalQuads,
                 _capacity);
        return;
    }
    // With 3 quads in use, inserting at 1 moves quads 1 and 2 up to 2 and 3; the ranges overlap,
    // hence memmove.
    const ssize_t moving = _totalQuads - index;
    if (moving > 0) {
        std::memmove(static_cast<void*>(&_quads[index + 1]), &_quads[index], quadBytes(moving));
    }
    _quads[index] = *quad;
    ++_totalQuads;
    _dirty = true;
}

void TextureAtlas::removeQuadAtIndex(ssize_t index)
{
    if (index < 0 || index >= _totalQuads) {
        e2d::log("TextureAtlas::removeQuadAtIndex: index %zd outside the %zd quads in use", index, _totalQuads);
        return;
    }
    // With 4 in use, removing 1 moves quads 2 and 3 down; the last slot keeps a stale copy outside
    // the quads in use.
    const ssize_t moving = _totalQuads - index - 1;
    if (moving > 0) {
        std::memmove(static_cast<void*>(&_quads[index]), &_quads[index + 1], quadBytes(moving));
    }
    --_totalQuads;
    _dirty = true;
}

void TextureAtlas::removeAllQuads()
{
    // Only the count is reset: the quad data and _dirty stay, and drawQuads draws nothing until
    // quads are in use again.
    _totalQuads = 0;
}

void TextureAtlas::increaseTotalQuadsWith(ssize_t amount)
{
    // amount may be negative; the total must stay between 0 and the capacity, so this only counts
    // already written quads in or drops them from the end.
    const ssize_t total = _totalQuads + amount;
    if (total < 0 || total > _capacity) {
        e2d::log("TextureAtlas::increaseTotalQuadsWith: %zd + %zd quads do not fit the capacity %zd", _totalQuads,
                 amount, _capacity);
        return;
    }
    _totalQuads = total;
}

bool TextureAtlas::resizeCapacity(ssize_t capacity)
{
    if (capacity == _capacity) {
        return true;
    }
    if (!capacityAllowed(capacity, "resizeCapacity")) {
        return false;
    }
    const ssize_t oldCapacity = _capacity;
    // Shrinking drops the quads past the new capacity: 8 in use, resized to 4, leaves 4.
    _totalQuads = _totalQuads < capacity ? _totalQuads : capacity;
    _capacity = capacity;

    // At least one quad is requested, since realloc to size 0 may return null, which would read as
    // failure.
    auto* quads = static_cast<VertexQuad*>(std::realloc(_quads, quadBytes(capacity > 0 ? capacity : 1)));
    // Each pointer is stored as soon as its realloc succeeds, so if the other fails, freeArrays
    // frees the live blocks.
    if (quads) {
        _quads = quads;
    }
    auto* indices = static_cast<uint16_t*>(std::realloc(_indices, indexBytes(capacity > 0 ? capacity : 1)));
    if (indices) {
        _indices = indices;
    }
    if (!quads || !indices) {
        e2d::log("TextureAtlas::resizeCapacity: cannot allocate %zd quads", capacity);
        // The atlas ends empty with capacity 0, while the GL buffers keep their old size.
        freeArrays();
        return false;
    }
    // New slots are zeroed as calloc does in initWithTexture; then the indices are refilled and
    // both buffers re-specified at the new size.
    if (capacity > oldCapacity) {
        std::memset(static_cast<void*>(&_quads[oldCapacity]), 0, quadBytes(capacity - oldCapacity));
    }
    setupIndices();
    mapBuffers();
    _dirty = true;
    return true;
}

void TextureAtlas::drawQuads()
{
    drawNumberOfQuads(_totalQuads, 0);
}

void TextureAtlas::drawNumberOfQuads(ssize_t count, ssize_t start)
{
    // Zero quads returns before any GL call; the range is checked against the capacity, not the
    // quads in use.
    if (count == 0) {
        return;
    }
    if (count < 0 || start < 0 || start + count > _capacity) {
        e2d::log("TextureAtlas::drawNumberOfQuads: %zd quads from %zd outside the capacity %zd", count, start,
                 _capacity);
        return;
    }
    GL::bindTexture2D(getBatchTextureName());

    // A byte offset into the index buffer: start 3 gives 3 x 6 x 2 = 36 bytes, and count 4 draws
    // 24 indices.
    const auto* firstIndex = reinterpret_cast<const GLvoid*>(sizeof(uint16_t) * kIndicesPerQuad * start);
    const auto indexCount = static_cast<GLsizei>(count * kIndicesPerQuad);
    if (_useVAO) {
        if (_dirty) {
            glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
            // Orphan the storage draws may still read, then write the quads in use.
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quadBytes(_capacity)), nullptr, GL_DYNAMIC_DRAW);
            // Mapping is used when the extension is present and the map succeeds; otherwise the
            // same bytes go through glBufferSubData. Only the quads in use are written.
            void* mapped = glext::useMapBuffer() ? glext::mapBufferOES(GL_ARRAY_BUFFER, GL_WRITE_ONLY_OES) : nullptr;
            if (mapped) {
                std::memcpy(mapped, _quads, quadBytes(_totalQuads));
                glext::unmapBufferOES(GL_ARRAY_BUFFER);
            } else {
                glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(quadBytes(_totalQuads)), _quads);
            }
            glBindBuffer(GL_ARRAY_BUFFER, 0);
            _dirty = false;
        }
        // The VAO supplies layout and index buffer; it is unbound afterwards so later
        // element-array binds do not change it.
        GL::bindVAO(_vaoName);
        glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, firstIndex);
        GL::bindVAO(0);
    } else {
        glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
        if (_dirty) {
            glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(quadBytes(_totalQuads)), _quads);
            _dirty = false;
        }
        GL::enableVertexAttribs(GL::VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
        // Attribute pointers take offsets into the bound array buffer, so the vertex buffer must
        // already be bound here.
        setQuadVertexAttribPointers();
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffersVBO[1]);
        glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, firstIndex);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }

    // One batch per call, and the index count (6 per quad) is what is counted as vertices.
    if (Renderer* renderer = RenderHost::get()->getRenderer()) {
        renderer->addDrawnBatches(1);
        renderer->addDrawnVertices(indexCount);
    }
}

} // namespace e2d
