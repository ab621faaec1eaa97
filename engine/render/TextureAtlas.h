#pragma once
// TextureAtlas: an array of textured quads drawn from one texture in one draw
// call. Sprite batches, atlas nodes, quad particles, labels and tile maps keep
// their quads here and edit them in place. The atlas holds the quads in
// client memory with a matching 16-bit index array, and a vertex and an index
// buffer on the GPU (with a vertex array object where the context shares
// them); the quads in use are uploaded again only when they changed.
//
// Indices are 16-bit, so an atlas holds at most kMaxQuads quads. Quad edits
// with an index out of range are refused with a log line. Reference counted;
// the texture is retained. Main thread only (the GL context).

#include "engine/core/Ref.h"
#include "engine/render/BatchCommand.h"
#include "engine/render/QuadVertex.h"

#include <GLES2/gl2.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace e2d {

class Texture2D;

class TextureAtlas : public Ref, public BatchAtlas {
public:
    // Quads whose 4 corners 16-bit indices can still address (65,536 vertices).
    static constexpr ssize_t kMaxQuads = 16384;

    // An atlas initialised with initWithTexture; autoreleased, null (logged)
    // when it cannot be made.
    static TextureAtlas* create(Texture2D* texture, ssize_t capacity);

    TextureAtlas();
    // Frees the arrays, deletes the GL buffers (and the VAO), releases the texture.
    ~TextureAtlas() override;

    // "<TextureAtlas | totalQuads = %d>"
    virtual std::string getDescription() const;

    // Takes the texture (retained) and allocates `capacity` zeroed quads and
    // their indices, and the GL buffers. False when the capacity is negative
    // or above kMaxQuads, or memory runs out.
    bool initWithTexture(Texture2D* texture, ssize_t capacity);

    ssize_t getTotalQuads() const { return _totalQuads; }
    ssize_t getCapacity() const { return _capacity; }
    Texture2D* getTexture() const { return _texture; }
    // Retains the new texture, then releases the old.
    void setTexture(Texture2D* texture);

    // The quad array (capacity quads). Marks the atlas dirty: the caller may
    // write into it.
    VertexQuad* getQuads();
    // Copies the quad to `index` (below the capacity); the quads in use grow
    // to cover it.
    void updateQuad(const VertexQuad* quad, ssize_t index);
    // Moves the quads from `index` (at most the quads in use) one place up and
    // copies the quad there. Refused when the atlas is full.
    void insertQuad(const VertexQuad* quad, ssize_t index);
    // Moves the quads after `index` (below the quads in use) one place down.
    void removeQuadAtIndex(ssize_t index);
    // No quads in use (the dirty flag is left as it was).
    void removeAllQuads();
    // Adds to the quads in use; refused when the result would leave 0 ... capacity.
    void increaseTotalQuadsWith(ssize_t amount);
    // Reallocates to `capacity` quads (new ones zeroed; the quads in use are
    // cut to it) and re-specifies the GL buffers. False when the capacity is
    // negative or above kMaxQuads (the atlas unchanged), or when memory runs
    // out (the atlas then holds nothing).
    bool resizeCapacity(ssize_t capacity);

    // drawNumberOfQuads(quads in use, 0).
    void drawQuads() override;
    // Draws `count` quads from quad `start` with the program in use: the
    // texture on unit 0, one glDrawElements of count x 6 indices. A range
    // beyond the capacity is refused. Counts one batch and count x 6 vertices
    // in the renderer's statistics.
    void drawNumberOfQuads(ssize_t count, ssize_t start);

    // BatchAtlas: the texture's GL name.
    GLuint getBatchTextureName() const override;

    bool isDirty() const { return _dirty; }
    void setDirty(bool dirty) { _dirty = dirty; }
    // Whether the buffers are drawn through a vertex array object.
    bool usesVAO() const { return _useVAO; }

protected:
    // Writes the index pattern of every quad of the capacity.
    void setupIndices();
    // Creates the VAO and both buffers, with the quads and the indices.
    void setupVBOandVAO();
    // Creates both buffers.
    void setupVBO();
    // (Re)specifies both buffers with the whole arrays.
    void mapBuffers();
    // Frees both arrays and empties the atlas.
    void freeArrays();

    uint16_t* _indices = nullptr;
    GLuint _vaoName = 0;
    GLuint _buffersVBO[2] = {0, 0}; // vertices, indices
    bool _dirty = false;
    ssize_t _totalQuads = 0;
    ssize_t _capacity = 0;
    Texture2D* _texture = nullptr;
    VertexQuad* _quads = nullptr;
    bool _useVAO = false;
};

} // namespace e2d
