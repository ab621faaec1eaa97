#pragma once
// Renderer: turns the render commands queued during a scene visit into GL
// draw calls. It owns the render queues (queue 0 receives the scene; further
// queues hold the children of group commands), the stack that says which
// queue receives new commands, two preallocated batch buffers in client memory
// (quads, and indexed triangles) with their GL buffers, and the frame's draw
// statistics. Neighbouring quad (or triangles) commands with the same non-zero
// material id are merged into one draw call, their positions transformed on
// the CPU while copying. Main thread only, with the GL context current.

#include "engine/core/Geometry.h"
#include "engine/core/Mat4.h"
#include "engine/render/QuadVertex.h"
#include "engine/render/SavedRenderState.h"

#include <GLES2/gl2.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace e2d {

class RenderCommand;
class QuadCommand;
class TrianglesCommand;
class MeshCommand;
class GroupCommandManager;
class StagedQuadRun;

// The commands of one render group, filed into five lists.
class RenderQueue {
public:
    enum QueueGroup {
        GLOBALZ_NEG = 0,    // global order below 0, sorted ascending
        OPAQUE_3D = 1,      // global order 0, 3D, opaque, in insertion order
        TRANSPARENT_3D = 2, // global order 0, 3D, transparent, farthest first
        GLOBALZ_ZERO = 3,   // global order 0 (or not a number), 2D, in insertion order
        GLOBALZ_POS = 4,    // global order above 0, sorted ascending
        QUEUE_COUNT = 5,
    };

    void push_back(RenderCommand* command);
    // The list push_back files a command of this global order into.
    static QueueGroup groupOf(float globalOrder, bool is3D, bool isTransparent);
    // Sorts groups 0 and 4 by global order and group 2 by depth (descending).
    // Unstable: commands with equal keys may come out in any order.
    void sort();
    // Empties the five lists.
    void clear();
    // Commands in all five lists.
    size_t size() const;
    const std::vector<RenderCommand*>& getSubQueue(QueueGroup group) const { return _commands[group]; }

    // Remembers and restores face culling, depth test and depth writes.
    void saveRenderState() { _savedState.save(); }
    void restoreRenderState() const { _savedState.restore(); }

private:
    std::vector<RenderCommand*> _commands[QUEUE_COUNT];
    SavedRenderState _savedState;
};

class Renderer {
public:
    // Batch limits: 16384 quads, or 65536 vertices and 98304 indices.
    static constexpr int VBO_SIZE = 65536;
    static constexpr int INDEX_VBO_SIZE = VBO_SIZE * 6 / 4;
    static constexpr int MAX_BATCHED_QUADS = VBO_SIZE / 4;
    static constexpr int BATCH_TRIAGCOMMAND_RESERVED_SIZE = 64;
    static constexpr uint32_t MATERIAL_ID_DO_NOT_BATCH = 0;

    // Makes the queues and the group-id manager; no GL call.
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Writes the quad index pattern and creates the GL buffers (and VAOs when
    // the context has them). Call once, with the context current; until then
    // render() only drops the queued commands.
    void initGLView();

    // Files the command into the queue on top of the group stack. The command
    // must stay alive and unchanged until render() returns.
    void addCommand(RenderCommand* command);
    // Files the command into the given queue.
    void addCommand(RenderCommand* command, int renderQueueID);
    // Files a quad command whose quads stay as they are until the render
    // pass (a sprite's own quad): its vertices are transformed now, while the
    // caller has them in the cache, into a staging array that the render pass
    // then reads in order, instead of going back to every command's quads.
    // Commands too large for one batch are filed as by addCommand.
    void addStagedCommand(QuadCommand* command);
    // Files quads that stay as they are until the render pass (a sprite's
    // own quad), drawn with the material and skip flag of `model` under
    // `mv`: they are transformed now into the staging array and join the run
    // of staged quads filed just before them when that run is last in the
    // same list with the same material and global order, so that the render
    // pass takes one entry per run instead of one per node (and never goes
    // back to the nodes). `model` itself is not filed. False, with nothing
    // filed, for quads that need a command of their own (3D, a material that
    // never batches, skip-batching, no quads or more than one batch holds):
    // the caller then initialises `model` and files it.
    bool addStagedQuads(const QuadCommand& model, float globalOrder, const Mat4& mv, const VertexQuad* quads,
                        ptrdiff_t quadCount, uint32_t flags);

    // The queue that receives addCommand while a group's children are visited.
    void pushGroup(int renderQueueID);
    // Pops the group stack; the bottom queue 0 is never popped (logged).
    void popGroup();
    // Appends an empty queue and answers its id (used by the group-id manager).
    int createRenderQueue();

    // Sorts every queue, draws queue 0 (and the groups it contains), then
    // empties the queues.
    void render();
    // Empties every queue and the batches without drawing.
    void clean();
    // Clears colour, and depth when anything may have used it since its last
    // clear (depth writes on for the clear, off after).
    void clear();
    // The next clear() clears depth as well (the depth buffer was made anew,
    // or its contents are otherwise unknown).
    void requestDepthClear() { _depthClearNeeded = true; }

    // Whether global-order groups 0 and 3 (the 2D ones) draw with the depth test.
    void setDepthTest(bool enable);
    bool getDepthTest() const { return _isDepthTestFor2D; }

    // Draw statistics of the frame: draw calls, and elements drawn (indices for
    // indexed draws, so 6 per batched quad).
    int64_t getDrawnBatches() const { return _drawnBatches; }
    void addDrawnBatches(int64_t number) { _drawnBatches += number; }
    void setDrawnBatches(int64_t number) { _drawnBatches = number; }
    int64_t getDrawnVertices() const { return _drawnVertices; }
    void addDrawnVertices(int64_t number) { _drawnVertices += number; }
    void setDrawnVertices(int64_t number) { _drawnVertices = number; }

    // Whether a node of `size` (points) under `transform` can touch the window;
    // always true while a camera other than the scene's default one visits.
    bool checkVisibility(const Mat4& transform, const Size& size) const;

    GroupCommandManager* getGroupCommandManager() const { return _groupCommandManager; }
    // Number of render queues (queue 0 included).
    int getRenderQueueCount() const { return static_cast<int>(_renderGroups.size()); }
    // The commands a queue holds until the next render() or clean(), for
    // tools and tests that look at what was queued; null for an unknown id.
    const RenderQueue* getRenderQueue(int renderQueueID) const
    {
        return renderQueueID >= 0 && renderQueueID < getRenderQueueCount()
                   ? &_renderGroups[static_cast<size_t>(renderQueueID)]
                   : nullptr;
    }
    // Whether the buffers use vertex array objects (decided by initGLView).
    bool usesVAO() const { return _useVAO; }

    // Draws pending quads and triangles and closes an open mesh batch.
    void flush();

private:
    // A batched command's data in a batch buffer (or one slice of a command
    // too large for it), as the indices it draws.
    template <typename Command>
    struct BatchRun {
        const Command* command;
        int indexCount;
    };

    void setupBuffer();
    void setupVBOAndVAO();
    void setupVBO();
    void createVAO(GLuint* vao, const GLuint* buffers, const void* vertices, const void* indices);
    void uploadVertices(GLuint vao, GLuint vbo, const void* data, size_t bytes);

    void visitRenderQueue(size_t queueID);
    void processRenderCommand(RenderCommand* command);
    void processQuadCommand(const QuadCommand* command);
    void processTrianglesCommand(const TrianglesCommand* command);
    void processMeshCommand(MeshCommand* command);
    void endMeshBatch();
    void applyDepthRuleFor2D();

    // Adds a command's indices to the batch, extending the last run when the
    // command has the same non-zero material.
    template <typename Command>
    void appendRun(std::vector<BatchRun<Command>>& runs, const Command* command, int indexCount);
    void fillQuads(const QuadCommand* command, ptrdiff_t firstQuad, int quadCount);
    // Copies the batch so far from the staging array into the quad buffer,
    // where the rest of it goes.
    void takeBatchFromStaging();
    // Transforms quads into the staging array; false (nothing staged) when
    // they cannot be: none, more than a batch holds, or the array is full.
    bool stageQuads(const Mat4& mv, const VertexQuad* quads, ptrdiff_t quadCount, size_t* firstVertex);
    // Makes room for `vertexCount` staged vertices (rare: the array keeps its size).
    void growStaging(size_t vertexCount);
    void fillVerticesAndIndices(const TrianglesCommand* command, ptrdiff_t firstIndex, int indexCount);
    // Draws a quad command larger than the quad buffer in buffer-sized slices.
    void drawQuadsInSlices(const QuadCommand* command);
    // Draws a triangles command larger than the triangle buffer in slices of
    // its indices.
    void drawTrianglesInSlices(const TrianglesCommand* command);

    void drawBatchedQuads();
    void drawBatchedTriangles();
    void drawBatches();
    // Draws the runs of a batch buffer whose vertices and indices are in
    // place: one draw call per run of equal non-zero materials. Unbinds after.
    template <typename Command>
    void drawRuns(const std::vector<BatchRun<Command>>& runs);
    // Issues the pending indices of a run walk as one draw call.
    void drawPending(int& pending, int& start);

    std::vector<int> _commandGroupStack;
    std::vector<RenderQueue> _renderGroups;
    std::vector<bool> _visitingGroups; // guards against a group drawing itself

    uint32_t _lastMaterialID = 0;
    MeshCommand* _lastBatchedMeshCommand = nullptr;

    std::vector<BatchRun<TrianglesCommand>> _batchedTriangles;
    std::unique_ptr<QuadVertex[]> _triVerts;
    std::unique_ptr<uint16_t[]> _triIndices;
    GLuint _triVAO = 0;
    GLuint _triBuffersVBO[2] = {0, 0}; // vertices, indices
    int _filledVertex = 0;
    int _filledIndex = 0;

    std::vector<BatchRun<QuadCommand>> _batchQuadCommands;
    std::unique_ptr<QuadVertex[]> _quadVerts;
    std::unique_ptr<uint16_t[]> _quadIndices;
    GLuint _quadVAO = 0;
    GLuint _quadBuffersVBO[2] = {0, 0};
    int _numberQuads = 0;

    // Vertices of staged quad commands, transformed, in the order they were
    // filed; valid until the render pass that draws them ends (`_staging`
    // then moves on, so commands still pointing here are no longer staged).
    std::vector<QuadVertex> _stagedVerts;
    size_t _stagedVertexCount = 0;
    uint32_t _staging = 1;
    // Whether the quads of the batch being filled are all in the staging
    // array, in order from `_stagedBatchFirst` (the batch is then uploaded
    // from there), rather than in the quad buffer.
    bool _quadsInStaging = false;
    size_t _stagedBatchFirst = 0;
    // The commands standing for runs of staged quads (addStagedQuads), kept
    // from pass to pass; the first `_stagedRunsUsed` are filed in this one,
    // in the order they were started.
    std::vector<std::unique_ptr<StagedQuadRun>> _stagedRuns;
    size_t _stagedRunsUsed = 0;

    bool _glViewAssigned = false;
    bool _useVAO = false;
    int64_t _drawnBatches = 0;
    int64_t _drawnVertices = 0;
    bool _isDepthTestFor2D = false;
    // Whether the depth buffer may hold anything but its cleared value.
    bool _depthClearNeeded = true;
    GroupCommandManager* _groupCommandManager = nullptr;
};

} // namespace e2d
