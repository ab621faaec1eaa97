#include "engine/render/Renderer.h"

#include "engine/core/Log.h"
#include "engine/render/BatchCommand.h"
#include "engine/render/CustomCommand.h"
#include "engine/render/GLExtensions.h"
#include "engine/render/GLProgram.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/GroupCommand.h"
#include "engine/render/MeshCommand.h"
#include "engine/render/PrimitiveCommand.h"
#include "engine/render/QuadCommand.h"
#include "engine/render/RenderHost.h"
#include "engine/render/TrianglesCommand.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace e2d {

namespace {

// Copies `count` vertices, replacing each position p by M · (p, 1). The
// products are summed in the same order in both forms, so they give the same
// bits.
inline void copyTransformed(const Mat4& transform, const QuadVertex* src, QuadVertex* dst, int count)
{
    const float* m = transform.m;
#if defined(__SSE2__)
    // One vertex per step: the position (and the colour behind it, which
    // the mask keeps) in one register, each column of M scaled by one
    // coordinate.
    const __m128 c0 = _mm_loadu_ps(m);
    const __m128 c1 = _mm_loadu_ps(m + 4);
    const __m128 c2 = _mm_loadu_ps(m + 8);
    const __m128 c3 = _mm_loadu_ps(m + 12);
    const __m128 xyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    static_assert(offsetof(QuadVertex, position) == 0 && offsetof(QuadVertex, color) == 12,
                  "position and colour fill the first 16 bytes");
#pragma GCC unroll 4
    for (int i = 0; i < count; ++i) {
        const __m128 p = _mm_loadu_ps(&src[i].position.x);
        const __m128 x = _mm_shuffle_ps(p, p, _MM_SHUFFLE(0, 0, 0, 0));
        const __m128 y = _mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 1, 1, 1));
        const __m128 z = _mm_shuffle_ps(p, p, _MM_SHUFFLE(2, 2, 2, 2));
        const __m128 r = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, x), _mm_mul_ps(c1, y)), _mm_mul_ps(c2, z)), c3);
        _mm_storeu_ps(&dst[i].position.x, _mm_or_ps(_mm_and_ps(xyz, r), _mm_andnot_ps(xyz, p)));
        dst[i].texCoord = src[i].texCoord;
    }
#else
    // The matrix is held in locals: the compiler cannot tell that the stores
    // do not change it.
    const float m0 = m[0], m1 = m[1], m2 = m[2], m4 = m[4], m5 = m[5], m6 = m[6];
    const float m8 = m[8], m9 = m[9], m10 = m[10], m12 = m[12], m13 = m[13], m14 = m[14];
    for (int i = 0; i < count; ++i) {
        const float x = src[i].position.x, y = src[i].position.y, z = src[i].position.z;
        dst[i].position.x = m0 * x + m4 * y + m8 * z + m12;
        dst[i].position.y = m1 * x + m5 * y + m9 * z + m13;
        dst[i].position.z = m2 * x + m6 * y + m10 * z + m14;
        dst[i].color = src[i].color;
        dst[i].texCoord = src[i].texCoord;
    }
#endif
}

} // namespace

// A run of staged quads filed one after another with one material into one
// queue: stands in that queue for all of them, its quads lying in order in
// the staging array.
class StagedQuadRun : public QuadCommand {
public:
    void start(int queueID, const QuadCommand& model, float globalOrder, const Mat4& mv, const VertexQuad* quads,
               ptrdiff_t quadCount, uint32_t staging, uint32_t firstVertex)
    {
        _queueID = queueID;
        init(globalOrder, model.getTextureID(), model.getGLProgramState(), model.getBlendType(), quads, quadCount, mv,
             0);
        setStaged(staging, firstVertex);
    }

    // Whether quads staged from `firstVertex` on with this material and
    // global order continue the run.
    bool continuesWith(uint32_t materialID, float globalOrder, size_t firstVertex, ptrdiff_t quadCount) const
    {
        return materialID == _material.id && globalOrder == _globalOrder
               && firstVertex == _stagedFirstVertex + static_cast<size_t>(_quadsCount) * 4
               && _quadsCount + quadCount <= Renderer::MAX_BATCHED_QUADS;
    }

    void extend(ptrdiff_t quadCount) { _quadsCount += quadCount; }
    int queueID() const { return _queueID; }

private:
    int _queueID = 0;
};

// --- RenderQueue -----------------------------------------------------------------

RenderQueue::QueueGroup RenderQueue::groupOf(float globalOrder, bool is3D, bool isTransparent)
{
    if (globalOrder < 0.0f) {
        return GLOBALZ_NEG;
    }
    if (globalOrder > 0.0f) {
        return GLOBALZ_POS;
    }
    // Global order 0 (or not a number).
    if (is3D) {
        return isTransparent ? TRANSPARENT_3D : OPAQUE_3D;
    }
    return GLOBALZ_ZERO;
}

void RenderQueue::push_back(RenderCommand* command)
{
    _commands[groupOf(command->getGlobalOrder(), command->is3D(), command->isTransparent())].push_back(command);
}

void RenderQueue::sort()
{
    // Transparent 3D: farthest first.
    std::sort(_commands[TRANSPARENT_3D].begin(), _commands[TRANSPARENT_3D].end(),
              [](const RenderCommand* a, const RenderCommand* b) { return a->getDepth() > b->getDepth(); });
    auto byGlobalOrder = [](const RenderCommand* a, const RenderCommand* b) {
        return a->getGlobalOrder() < b->getGlobalOrder();
    };
    std::sort(_commands[GLOBALZ_NEG].begin(), _commands[GLOBALZ_NEG].end(), byGlobalOrder);
    std::sort(_commands[GLOBALZ_POS].begin(), _commands[GLOBALZ_POS].end(), byGlobalOrder);
}

void RenderQueue::clear()
{
    for (auto& list : _commands) {
        list.clear();
    }
}

size_t RenderQueue::size() const
{
    size_t total = 0;
    for (const auto& list : _commands) {
        total += list.size();
    }
    return total;
}

// --- Renderer: queues --------------------------------------------------------------

Renderer::Renderer()
    : _triVerts(new QuadVertex[VBO_SIZE]()),
      _triIndices(new uint16_t[INDEX_VBO_SIZE]()),
      _quadVerts(new QuadVertex[VBO_SIZE]()),
      _quadIndices(new uint16_t[INDEX_VBO_SIZE]())
{
    _commandGroupStack.push_back(0);
    _renderGroups.emplace_back();
    _visitingGroups.push_back(false);
    _batchedTriangles.reserve(BATCH_TRIAGCOMMAND_RESERVED_SIZE);
    _batchQuadCommands.reserve(BATCH_TRIAGCOMMAND_RESERVED_SIZE);
    _groupCommandManager = new GroupCommandManager(this);
}

Renderer::~Renderer()
{
    _renderGroups.clear();
    _groupCommandManager->detachRenderer();
    _groupCommandManager->release();
    if (_glViewAssigned) {
        glDeleteBuffers(2, _triBuffersVBO);
        glDeleteBuffers(2, _quadBuffersVBO);
        if (_useVAO) {
            glext::deleteVertexArraysOES(1, &_triVAO);
            glext::deleteVertexArraysOES(1, &_quadVAO);
            GL::bindVAO(0);
        }
    }
}

void Renderer::initGLView()
{
    if (_glViewAssigned) {
        return;
    }
    // Quad i uses the triangles (0, 1, 2) and (3, 2, 1) of its four corners.
    fillQuadIndices(_quadIndices.get(), MAX_BATCHED_QUADS);
    setupBuffer();
    _glViewAssigned = true;
}

void Renderer::addCommand(RenderCommand* command)
{
    addCommand(command, _commandGroupStack.back());
}

void Renderer::addCommand(RenderCommand* command, int renderQueueID)
{
    if (!command || renderQueueID < 0 || renderQueueID >= getRenderQueueCount()) {
        log("Renderer::addCommand: no render queue %d for the command", renderQueueID);
        return;
    }
    _renderGroups[static_cast<size_t>(renderQueueID)].push_back(command);
}

void Renderer::growStaging(size_t vertexCount)
{
    constexpr size_t kFirstSize = 4096;
    _stagedVerts.resize(std::max({kFirstSize, _stagedVerts.size() * 2, vertexCount}));
}

inline bool Renderer::stageQuads(const Mat4& mv, const VertexQuad* quads, ptrdiff_t quadCount, size_t* firstVertex)
{
    // The first vertex is kept in 32 bits.
    if (quadCount <= 0 || quadCount > MAX_BATCHED_QUADS || !quads
        || _stagedVertexCount + static_cast<size_t>(quadCount) * 4 > UINT32_MAX) {
        return false;
    }
    const size_t vertexCount = static_cast<size_t>(quadCount) * 4;
    if (_stagedVertexCount + vertexCount > _stagedVerts.size()) {
        growStaging(_stagedVertexCount + vertexCount);
    }
    QuadVertex* staged = _stagedVerts.data() + _stagedVertexCount;
    if (quadCount == 1) {
        // A sprite's quad: the four corners, with the loop unrolled.
        copyTransformed(mv, &quads->tl, staged, 4);
    } else {
        copyTransformed(mv, &quads->tl, staged, static_cast<int>(vertexCount));
    }
    *firstVertex = _stagedVertexCount;
    _stagedVertexCount += vertexCount;
    return true;
}

void Renderer::addStagedCommand(QuadCommand* command)
{
    size_t first = 0;
    if (stageQuads(command->getModelView(), command->getQuads(), command->getQuadCount(), &first)) {
        command->setStaged(_staging, static_cast<uint32_t>(first));
    }
    addCommand(command, _commandGroupStack.back());
}

bool Renderer::addStagedQuads(const QuadCommand& model, float globalOrder, const Mat4& mv, const VertexQuad* quads,
                              ptrdiff_t quadCount, uint32_t flags)
{
    const uint32_t material = model.getMaterialID();
    if ((flags & RenderCommand::FLAGS_RENDER_AS_3D) || material == MATERIAL_ID_DO_NOT_BATCH
        || model.isSkipBatching()) {
        return false;
    }
    const int queueID = _commandGroupStack.back();
    RenderQueue& queue = _renderGroups[static_cast<size_t>(queueID)];
    // The run filed last takes the quads when they follow its own in the
    // staging array and nothing was filed after it in its list (the same
    // queue and global order mean the same list).
    StagedQuadRun* run = _stagedRunsUsed > 0 ? _stagedRuns[_stagedRunsUsed - 1].get() : nullptr;
    bool joins = run && run->queueID() == queueID
                 && run->continuesWith(material, globalOrder, _stagedVertexCount, quadCount);
    if (joins) {
        const std::vector<RenderCommand*>& list = queue.getSubQueue(RenderQueue::groupOf(globalOrder, false, true));
        joins = !list.empty() && list.back() == run;
    }
    size_t first = 0;
    if (!stageQuads(mv, quads, quadCount, &first)) {
        return false;
    }
    if (joins) {
        run->extend(quadCount);
        return true;
    }
    if (_stagedRunsUsed == _stagedRuns.size()) {
        _stagedRuns.push_back(std::make_unique<StagedQuadRun>());
    }
    run = _stagedRuns[_stagedRunsUsed].get();
    run->start(queueID, model, globalOrder, mv, quads, quadCount, _staging, static_cast<uint32_t>(first));
    if (run->getMaterialID() != material) {
        // Cannot happen while the model's id is its material's hash; filed
        // as the caller's own command rather than drawn with another look.
        _stagedVertexCount = first;
        return false;
    }
    ++_stagedRunsUsed;
    queue.push_back(run);
    return true;
}

void Renderer::pushGroup(int renderQueueID)
{
    _commandGroupStack.push_back(renderQueueID);
}

void Renderer::popGroup()
{
    if (_commandGroupStack.size() <= 1) {
        log("Renderer::popGroup: unpaired pop refused; the main queue stays");
        return;
    }
    _commandGroupStack.pop_back();
}

int Renderer::createRenderQueue()
{
    _renderGroups.emplace_back();
    _visitingGroups.push_back(false);
    return static_cast<int>(_renderGroups.size()) - 1;
}

void Renderer::render()
{
    if (_glViewAssigned) {
        for (RenderQueue& queue : _renderGroups) {
            queue.sort();
        }
        visitRenderQueue(0);
    }
    clean();
}

void Renderer::clean()
{
    for (RenderQueue& queue : _renderGroups) {
        queue.clear();
    }
    _batchedTriangles.clear();
    _batchQuadCommands.clear();
    _filledVertex = 0;
    _filledIndex = 0;
    _numberQuads = 0;
    _lastMaterialID = 0;
    _lastBatchedMeshCommand = nullptr;
    // What was staged is drawn (or dropped): commands still pointing into
    // the staging array go back to their own quads.
    _stagedVertexCount = 0;
    _stagedRunsUsed = 0;
    if (++_staging == 0) {
        _staging = 1;
    }
}

void Renderer::clear()
{
    // Depth is cleared only when something may have drawn with the depth
    // test since it was last cleared: frames drawn flat leave it as cleared,
    // and clearing it again would cost the rasteriser a pass over the whole
    // depth buffer for nothing. Depth state left on by code outside the
    // renderer counts as such a use.
    if (_depthClearNeeded || glIsEnabled(GL_DEPTH_TEST)) {
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDepthMask(GL_FALSE);
        _depthClearNeeded = false;
    } else {
        glClear(GL_COLOR_BUFFER_BIT);
    }
}

void Renderer::setDepthTest(bool enable)
{
    if (enable) {
        glClearDepthf(1.0f);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    _isDepthTestFor2D = enable;
    _depthClearNeeded = _depthClearNeeded || enable;
}

bool Renderer::checkVisibility(const Mat4& transform, const Size& size) const
{
    const RenderHost* host = RenderHost::get();
    if (host->isVisitingNonDefaultCamera()) {
        return true;
    }
    const Size& screen = host->getWinSize();
    const float hw = screen.width * 0.5f;
    const float hh = screen.height * 0.5f;
    const float sx = size.width * 0.5f;
    const float sy = size.height * 0.5f;

    // The centre transform · (sx, sy, 0, 1), written out for x and y.
    const float* m = transform.m;
    const float dx = (sx * m[0] + sy * m[4]) + m[12] - hw;
    const float dy = (sx * m[1] + sy * m[5]) + m[13] - hh;

    const float ex = std::max(std::fabs(sx * m[0] + sy * m[4]), std::fabs(sx * m[0] - sy * m[4]));
    const float ey = std::max(std::fabs(sx * m[1] + sy * m[5]), std::fabs(sx * m[1] - sy * m[5]));
    return std::fabs(dx) - ex < hw && std::fabs(dy) - ey < hh;
}

// --- Renderer: visiting the queues -------------------------------------------------

void Renderer::applyDepthRuleFor2D()
{
    if (_isDepthTestFor2D) {
        _depthClearNeeded = true;
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
    } else {
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
    }
}

namespace {

// Asks the memory for what the walk over `list` reads a few commands after
// `i`: the commands live inside their nodes, spread over the heap, and the
// walk would otherwise wait for each in turn. The command comes in first; a
// few steps later, with it at hand, the quads it points at.
inline void prefetchAhead(const std::vector<RenderCommand*>& list, size_t i, uint32_t staging)
{
    constexpr size_t kCommandDistance = 16;
    constexpr size_t kQuadDistance = 8;
    if (i + kCommandDistance < list.size()) {
        const auto* command = reinterpret_cast<const char*>(list[i + kCommandDistance]);
        __builtin_prefetch(command);
        __builtin_prefetch(command + 64);
        __builtin_prefetch(command + sizeof(QuadCommand) - 1);
    }
    if (i + kQuadDistance < list.size() && list[i + kQuadDistance]->getType() == RenderCommand::Type::QUAD_COMMAND) {
        const auto* command = static_cast<const QuadCommand*>(list[i + kQuadDistance]);
        if (command->isStagedIn(staging)) {
            return; // its vertices are read in order from the staging array
        }
        const auto* quads = reinterpret_cast<const char*>(command->getQuads());
        const auto* mv = reinterpret_cast<const char*>(command->getModelView().m);
        __builtin_prefetch(mv);
        __builtin_prefetch(mv + sizeof(Mat4) - 1);
        if (quads) {
            __builtin_prefetch(quads);
            __builtin_prefetch(quads + sizeof(VertexQuad) / 2);
            __builtin_prefetch(quads + sizeof(VertexQuad) - 1);
        }
    }
}

} // namespace

void Renderer::visitRenderQueue(size_t queueID)
{
    _visitingGroups[queueID] = true;
    _renderGroups[queueID].saveRenderState();

    // The queue is reached by index: a command may add queues (which moves
    // them) or commands while it runs.
    auto processGroup = [this, queueID](RenderQueue::QueueGroup group) {
        for (size_t i = 0; i < _renderGroups[queueID].getSubQueue(group).size(); ++i) {
            const std::vector<RenderCommand*>& list = _renderGroups[queueID].getSubQueue(group);
            prefetchAhead(list, i, _staging);
            processRenderCommand(list[i]);
        }
        flush();
    };
    auto isEmpty = [this, queueID](RenderQueue::QueueGroup group) {
        return _renderGroups[queueID].getSubQueue(group).empty();
    };

    if (!isEmpty(RenderQueue::GLOBALZ_NEG)) {
        applyDepthRuleFor2D();
        processGroup(RenderQueue::GLOBALZ_NEG);
    }
    if (!isEmpty(RenderQueue::OPAQUE_3D)) {
        _depthClearNeeded = true;
        glDepthMask(GL_TRUE);
        glEnable(GL_DEPTH_TEST);
        processGroup(RenderQueue::OPAQUE_3D);
    }
    if (!isEmpty(RenderQueue::TRANSPARENT_3D)) {
        _depthClearNeeded = true;
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        processGroup(RenderQueue::TRANSPARENT_3D);
    }
    if (!isEmpty(RenderQueue::GLOBALZ_ZERO)) {
        applyDepthRuleFor2D();
        processGroup(RenderQueue::GLOBALZ_ZERO);
    }
    if (!isEmpty(RenderQueue::GLOBALZ_POS)) {
        // Keeps the depth state the groups before left.
        processGroup(RenderQueue::GLOBALZ_POS);
    }

    _renderGroups[queueID].restoreRenderState();
    _visitingGroups[queueID] = false;
}

void Renderer::processRenderCommand(RenderCommand* command)
{
    const RenderCommand::Type type = command->getType();
    // Quads and triangles draw under the queue's depth rule, and a group's
    // commands are judged one by one; any other kind runs GL of its own,
    // which may use the depth buffer.
    if (type != RenderCommand::Type::QUAD_COMMAND && type != RenderCommand::Type::TRIANGLES_COMMAND &&
        type != RenderCommand::Type::GROUP_COMMAND) {
        _depthClearNeeded = true;
    }
    switch (type) {
    case RenderCommand::Type::QUAD_COMMAND:
        processQuadCommand(static_cast<const QuadCommand*>(command));
        break;
    case RenderCommand::Type::TRIANGLES_COMMAND:
        processTrianglesCommand(static_cast<const TrianglesCommand*>(command));
        break;
    case RenderCommand::Type::MESH_COMMAND:
        processMeshCommand(static_cast<MeshCommand*>(command));
        break;
    case RenderCommand::Type::CUSTOM_COMMAND:
        flush();
        static_cast<CustomCommand*>(command)->execute();
        break;
    case RenderCommand::Type::BATCH_COMMAND:
        flush();
        static_cast<BatchCommand*>(command)->execute();
        break;
    case RenderCommand::Type::PRIMITIVE_COMMAND:
        flush();
        static_cast<PrimitiveCommand*>(command)->execute();
        break;
    case RenderCommand::Type::GROUP_COMMAND: {
        flush();
        const int id = static_cast<GroupCommand*>(command)->getRenderQueueID();
        // Queue 0 is the main queue and a queue being visited would draw itself
        // forever: such a group draws nothing.
        if (id <= 0 || id >= getRenderQueueCount() || _visitingGroups[static_cast<size_t>(id)]) {
            log("Renderer: group command with render queue %d skipped", id);
            break;
        }
        visitRenderQueue(static_cast<size_t>(id));
        break;
    }
    default:
        // Kind 0 (unset) and unknown kinds draw nothing.
        break;
    }
}

void Renderer::endMeshBatch()
{
    if (_lastBatchedMeshCommand) {
        _lastBatchedMeshCommand->endBatch();
        _lastBatchedMeshCommand = nullptr;
    }
}

void Renderer::processQuadCommand(const QuadCommand* command)
{
    endMeshBatch();
    if (_filledIndex > 0) {
        drawBatchedTriangles();
        _lastMaterialID = 0;
    }
    const ptrdiff_t quadCount = command->getQuadCount();
    if (quadCount <= 0 || !command->getQuads()) {
        return;
    }
    if (quadCount > MAX_BATCHED_QUADS) {
        drawBatchedQuads();
        drawQuadsInSlices(command);
        return;
    }
    if (command->isSkipBatching() || _numberQuads + quadCount > MAX_BATCHED_QUADS) {
        drawBatchedQuads();
    }
    appendRun(_batchQuadCommands, command, static_cast<int>(quadCount) * 6);
    fillQuads(command, 0, static_cast<int>(quadCount));
    if (command->isSkipBatching()) {
        drawBatchedQuads();
    }
}

void Renderer::processTrianglesCommand(const TrianglesCommand* command)
{
    endMeshBatch();
    if (_numberQuads > 0) {
        drawBatchedQuads();
        _lastMaterialID = 0;
    }
    const ptrdiff_t vertexCount = command->getVertexCount();
    const ptrdiff_t indexCount = command->getIndexCount();
    if (vertexCount <= 0 || indexCount <= 0 || !command->getVertices() || !command->getIndices()) {
        return;
    }
    if (vertexCount > VBO_SIZE || indexCount > INDEX_VBO_SIZE) {
        drawBatchedTriangles();
        drawTrianglesInSlices(command);
        return;
    }
    if (command->isSkipBatching() || _filledVertex + vertexCount > VBO_SIZE ||
        _filledIndex + indexCount > INDEX_VBO_SIZE) {
        drawBatchedTriangles();
    }
    appendRun(_batchedTriangles, command, static_cast<int>(indexCount));
    fillVerticesAndIndices(command, 0, static_cast<int>(indexCount));
    if (command->isSkipBatching()) {
        drawBatchedTriangles();
    }
}

void Renderer::processMeshCommand(MeshCommand* command)
{
    // Pending quads and triangles go first; an open mesh batch stays open.
    drawBatches();
    if (command->isSkipBatching()) {
        endMeshBatch();
        command->execute();
        return;
    }
    if (_lastBatchedMeshCommand && _lastBatchedMeshCommand->getMaterialID() == command->getMaterialID()) {
        command->drawInBatch();
        return;
    }
    endMeshBatch();
    command->beginBatch();
    command->drawInBatch();
    _lastBatchedMeshCommand = command;
}

void Renderer::flush()
{
    drawBatches();
    endMeshBatch();
}

// --- Renderer: batching ------------------------------------------------------------

template <typename Command>
void Renderer::appendRun(std::vector<BatchRun<Command>>& runs, const Command* command, int indexCount)
{
    // A command continuing the material of the run before it joins that run:
    // the draw walk then handles one entry instead of one per command. Its
    // material is not applied again either way.
    const uint32_t material = command->getMaterialID();
    if (!runs.empty() && material != MATERIAL_ID_DO_NOT_BATCH && runs.back().command->getMaterialID() == material) {
        runs.back().indexCount += indexCount;
        return;
    }
    runs.push_back({command, indexCount});
}

void Renderer::fillQuads(const QuadCommand* command, ptrdiff_t firstQuad, int quadCount)
{
    const size_t vertexCount = static_cast<size_t>(quadCount) * 4;
    if (command->isStagedIn(_staging)) {
        const size_t first = command->getStagedFirstVertex() + static_cast<size_t>(firstQuad) * 4;
        // Staged commands drawn in the order they were filed lie one after
        // another in the staging array: the batch is uploaded from there.
        if (_numberQuads == 0) {
            _quadsInStaging = true;
            _stagedBatchFirst = first;
        } else if (_quadsInStaging && first != _stagedBatchFirst + static_cast<size_t>(_numberQuads) * 4) {
            takeBatchFromStaging();
        }
        if (!_quadsInStaging) {
            std::memcpy(&_quadVerts[static_cast<size_t>(_numberQuads) * 4], &_stagedVerts[first],
                        sizeof(QuadVertex) * vertexCount);
        }
    } else {
        if (_numberQuads == 0) {
            _quadsInStaging = false;
        } else if (_quadsInStaging) {
            takeBatchFromStaging();
        }
        copyTransformed(command->getModelView(), &command->getQuads()[firstQuad].tl,
                        &_quadVerts[static_cast<size_t>(_numberQuads) * 4], static_cast<int>(vertexCount));
    }
    _numberQuads += quadCount;
}

void Renderer::takeBatchFromStaging()
{
    std::memcpy(_quadVerts.get(), &_stagedVerts[_stagedBatchFirst],
                sizeof(QuadVertex) * 4 * static_cast<size_t>(_numberQuads));
    _quadsInStaging = false;
}

void Renderer::fillVerticesAndIndices(const TrianglesCommand* command, ptrdiff_t firstIndex, int indexCount)
{
    // 16-bit indices reach no vertex past the first 65536.
    const int vertexCount = static_cast<int>(std::min<ptrdiff_t>(command->getVertexCount(), VBO_SIZE));
    copyTransformed(command->getModelView(), command->getVertices(), &_triVerts[static_cast<size_t>(_filledVertex)],
                    vertexCount);
    const uint16_t* indices = command->getIndices() + firstIndex;
    uint16_t* indexDst = &_triIndices[static_cast<size_t>(_filledIndex)];
    const auto offset = static_cast<uint16_t>(_filledVertex);
    for (int i = 0; i < indexCount; ++i) {
        indexDst[i] = static_cast<uint16_t>(indices[i] + offset);
    }
    _filledVertex += vertexCount;
    _filledIndex += indexCount;
}

void Renderer::drawQuadsInSlices(const QuadCommand* command)
{
    const ptrdiff_t total = command->getQuadCount();
    for (ptrdiff_t first = 0; first < total; first += MAX_BATCHED_QUADS) {
        const int count = static_cast<int>(std::min<ptrdiff_t>(MAX_BATCHED_QUADS, total - first));
        _batchQuadCommands.push_back({command, count * 6});
        fillQuads(command, first, count);
        drawBatchedQuads();
    }
}

void Renderer::drawTrianglesInSlices(const TrianglesCommand* command)
{
    // Whole triangles per slice: the index buffer holds a multiple of 3.
    constexpr int kSliceIndices = INDEX_VBO_SIZE - INDEX_VBO_SIZE % 3;
    const ptrdiff_t total = command->getIndexCount();
    for (ptrdiff_t first = 0; first < total; first += kSliceIndices) {
        const int count = static_cast<int>(std::min<ptrdiff_t>(kSliceIndices, total - first));
        _batchedTriangles.push_back({command, count});
        fillVerticesAndIndices(command, first, count);
        drawBatchedTriangles();
    }
}

void Renderer::drawPending(int& pending, int& start)
{
    if (pending > 0) {
        glDrawElements(GL_TRIANGLES, pending, GL_UNSIGNED_SHORT,
                       reinterpret_cast<const GLvoid*>(static_cast<intptr_t>(start) * sizeof(uint16_t)));
        ++_drawnBatches;
        _drawnVertices += pending;
        start += pending;
        pending = 0;
    }
}

void Renderer::uploadVertices(GLuint vao, GLuint vbo, const void* data, size_t bytes)
{
    if (_useVAO) {
        GL::bindVAO(vao);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        // Orphan the storage the GPU may still read, then write the new one.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_DYNAMIC_DRAW);
        void* mapped = glext::useMapBuffer() ? glext::mapBufferOES(GL_ARRAY_BUFFER, GL_WRITE_ONLY_OES) : nullptr;
        if (mapped) {
            std::memcpy(mapped, data, bytes);
            glext::unmapBufferOES(GL_ARRAY_BUFFER);
        } else {
            glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data);
        }
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    } else {
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), data, GL_DYNAMIC_DRAW);
        GL::enableVertexAttribs(GL::VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
        setQuadVertexAttribPointers();
    }
}

template <typename Command>
void Renderer::drawRuns(const std::vector<BatchRun<Command>>& runs)
{
    int pending = 0;
    int start = 0;
    for (const BatchRun<Command>& run : runs) {
        const uint32_t material = run.command->getMaterialID();
        if (material == MATERIAL_ID_DO_NOT_BATCH || material != _lastMaterialID) {
            drawPending(pending, start);
            run.command->useMaterial();
            _lastMaterialID = material;
        }
        pending += run.indexCount;
    }
    drawPending(pending, start);

    if (_useVAO) {
        GL::bindVAO(0);
    } else {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
}

void Renderer::drawBatchedQuads()
{
    if (_numberQuads <= 0 || _batchQuadCommands.empty()) {
        return;
    }
    const QuadVertex* vertices = _quadsInStaging ? &_stagedVerts[_stagedBatchFirst] : _quadVerts.get();
    uploadVertices(_quadVAO, _quadBuffersVBO[0], vertices, sizeof(QuadVertex) * 4 * static_cast<size_t>(_numberQuads));
    // The quad index pattern never changes: it was uploaded once.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _quadBuffersVBO[1]);
    drawRuns(_batchQuadCommands);
    _batchQuadCommands.clear();
    _numberQuads = 0;
}

void Renderer::drawBatchedTriangles()
{
    if (_filledVertex <= 0 || _filledIndex <= 0 || _batchedTriangles.empty()) {
        return;
    }
    uploadVertices(_triVAO, _triBuffersVBO[0], _triVerts.get(),
                   sizeof(QuadVertex) * static_cast<size_t>(_filledVertex));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _triBuffersVBO[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(uint16_t)) * _filledIndex,
                 _triIndices.get(), GL_STATIC_DRAW);
    drawRuns(_batchedTriangles);
    _batchedTriangles.clear();
    _filledVertex = 0;
    _filledIndex = 0;
}

void Renderer::drawBatches()
{
    if (_numberQuads > 0) {
        drawBatchedQuads();
        _lastMaterialID = 0;
    }
    if (_filledIndex > 0) {
        drawBatchedTriangles();
        _lastMaterialID = 0;
    }
}

// --- Renderer: GL buffers ------------------------------------------------------------

void Renderer::setupBuffer()
{
    _useVAO = glext::useVertexArrayObjects();
    if (_useVAO) {
        setupVBOAndVAO();
    } else {
        setupVBO();
    }
}

void Renderer::createVAO(GLuint* vao, const GLuint* buffers, const void* vertices, const void* indices)
{
    glext::genVertexArraysOES(1, vao);
    GL::bindVAO(*vao);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, sizeof(QuadVertex) * VBO_SIZE, vertices, GL_DYNAMIC_DRAW);
    glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_POSITION);
    glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_COLOR);
    glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_TEX_COORD);
    setQuadVertexAttribPointers();
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(uint16_t) * INDEX_VBO_SIZE, indices, GL_STATIC_DRAW);
    GL::bindVAO(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void Renderer::setupVBOAndVAO()
{
    glGenBuffers(2, _triBuffersVBO);
    createVAO(&_triVAO, _triBuffersVBO, _triVerts.get(), _triIndices.get());
    glGenBuffers(2, _quadBuffersVBO);
    createVAO(&_quadVAO, _quadBuffersVBO, _quadVerts.get(), _quadIndices.get());
}

void Renderer::setupVBO()
{
    GL::bindVAO(0);
    glGenBuffers(2, _triBuffersVBO);
    glGenBuffers(2, _quadBuffersVBO);
    const GLuint* pairs[] = {_triBuffersVBO, _quadBuffersVBO};
    const void* vertices[] = {_triVerts.get(), _quadVerts.get()};
    const void* indices[] = {_triIndices.get(), _quadIndices.get()};
    for (int i = 0; i < 2; ++i) {
        glBindBuffer(GL_ARRAY_BUFFER, pairs[i][0]);
        glBufferData(GL_ARRAY_BUFFER, sizeof(QuadVertex) * VBO_SIZE, vertices[i], GL_DYNAMIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, pairs[i][1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(uint16_t) * INDEX_VBO_SIZE, indices[i], GL_STATIC_DRAW);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

} // namespace e2d
