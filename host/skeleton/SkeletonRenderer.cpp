/*
 * Rebuilds a vertex and index list every frame from the skeleton's draw order and hands it to the
 * renderer as triangle commands. Each drawable region adds four vertices and six indices to the
 * current batch. A new batch starts when the page texture changes or when the batch would exceed
 * kMaxVerticesPerCommand. Commands are kept between frames and only ever grow in number, and they
 * point into _vertices and _indices, which is why those buffers are cleared only at the next draw.
 * Page textures are cached by image name, failed loads included, and released in the destructor.
 */
#include "host/skeleton/SkeletonRenderer.h"

#include "engine/core/Log.h"
#include "engine/render/GLProgramState.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/render/TrianglesCommand.h"
#include "engine/scene/Director.h"
#include "engine/scene/TextureProtocol.h"

#include <algorithm>
#include <new>

namespace spine {

namespace {

// Vertices are transformed on the CPU by the renderer's batching.
constexpr const char* kProgram = "ShaderPositionTextureColor_noMVP";
// One command's indices are 16-bit.
constexpr size_t kMaxVerticesPerCommand = 65532;

uint8_t toByte(float unit)
{
    // The value is clamped, then rounded to the nearest byte: 0.5 gives 127.5 + 0.5 = 128, and 1.0
    // gives 255.
    return static_cast<uint8_t>(std::clamp(unit, 0.0f, 1.0f) * 255.0f + 0.5f);
}

} // namespace

SkeletonRenderer* SkeletonRenderer::createWithData(spSkeletonData* data)
{
    auto* node = new (std::nothrow) SkeletonRenderer();
    if (node && node->initWithData(data)) {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

SkeletonRenderer::SkeletonRenderer() = default;

SkeletonRenderer::~SkeletonRenderer()
{
    for (auto& page : _pageTextures) {
        // Entries for images that failed to load are null and are skipped.
        if (page.second) {
            page.second->release();
        }
    }
}

bool SkeletonRenderer::initWithData(spSkeletonData* data)
{
    // Null data fails before the node is initialised at all.
    if (!data || !Node::init()) {
        return false;
    }
    _skeleton = std::make_unique<spSkeleton>(data);
    // World transforms are computed once here, so a draw that comes before any update still has
    // positions.
    _skeleton->updateWorldTransform();
    return true;
}

void SkeletonRenderer::setBlendFunc(const e2d::BlendFunc& blendFunc)
{
    _blendFunc = blendFunc;
    // Once set, the flag stays on, so from then on every batch uses this function instead of the
    // per-page choice.
    _blendFuncSet = true;
}

e2d::Texture2D* SkeletonRenderer::pageTexture(const std::string& image)
{
    auto found = _pageTextures.find(image);
    if (found != _pageTextures.end()) {
        return found->second;
    }
    // A miss in the cache map asks the texture cache and retains what it answers.
    e2d::Texture2D* texture = e2d::Director::getInstance()->getTextureCache()->addImage(image);
    if (texture) {
        texture->retain();
    } else {
        e2d::log("skeleton: page image %s cannot be loaded; its regions are not drawn", image.c_str());
    }
    // The null result is cached too, so a missing image is tried and logged only once.
    _pageTextures.emplace(image, texture);
    return texture;
}

void SkeletonRenderer::draw(e2d::Renderer* renderer, const e2d::Mat4& transform, uint32_t flags)
{
    // The shader program is picked on the first draw; if it cannot be had, nothing is drawn.
    if (!getGLProgramState()) {
        setGLProgramState(e2d::GLProgramState::getOrCreateWithGLProgramName(kProgram));
        if (!getGLProgramState()) {
            return;
        }
    }
    struct Batch {
        e2d::Texture2D* texture;
        size_t firstVertex, firstIndex, vertexCount, indexCount;
    };
    std::vector<Batch> batches;
    _vertices.clear();
    _indices.clear();

    const e2d::Color3B& tint = getDisplayedColor();
    const float opacity = getDisplayedOpacity() / 255.0f;
    for (const spSlot* slot : _skeleton->getDrawOrder()) {
        if (!slot->attachment || slot->attachment->type != SP_ATTACHMENT_REGION) {
            continue;
        }
        const auto* region = static_cast<const spRegionAttachment*>(slot->attachment);
        e2d::Texture2D* texture = pageTexture(region->image);
        // Zero-sized textures are skipped, which also keeps the UV divisions below from dividing
        // by zero.
        if (!texture || texture->getPixelsWide() <= 0 || texture->getPixelsHigh() <= 0) {
            continue;
        }
        // A batch holds at most 65532 vertices: at 65528 vertices the next quad still fits (65532
        // is not above the limit), but at 65532 the next one would make 65536 and starts a new
        // batch. The highest index is then 65531, which fits in 16 bits.
        if (batches.empty() || batches.back().texture != texture ||
            batches.back().vertexCount + 4 > kMaxVerticesPerCommand) {
            batches.push_back({texture, _vertices.size(), _indices.size(), 0, 0});
        }
        Batch& batch = batches.back();

        // The slot's alpha is scaled by the node's opacity; for example, slot alpha 0.5 with
        // opacity 128 gives about 0.251, which is byte 64.
        const float alpha = slot->a * opacity;
        float r = slot->r * tint.r / 255.0f;
        float g = slot->g * tint.g / 255.0f;
        float b = slot->b * tint.b / 255.0f;
        // Premultiplied pages need their colour channels scaled by the same alpha.
        if (texture->hasPremultipliedAlpha()) {
            r *= alpha;
            g *= alpha;
            b *= alpha;
        }
        const e2d::Color4B colour(toByte(r), toByte(g), toByte(b), toByte(alpha));

        float corners[8];
        region->computeWorldVertices(*slot->bone, corners);
        const float width = static_cast<float>(texture->getPixelsWide());
        const float height = static_cast<float>(texture->getPixelsHigh());
        // UVs come from the region's pixel rectangle: regionX 64 and regionWidth 32 on a 256-wide
        // page give left 0.25 and right 0.375.
        const float left = region->regionX / width;
        const float right = (region->regionX + region->regionWidth) / width;
        const float top = region->regionY / height;
        const float bottom = (region->regionY + region->regionHeight) / height;
        // Texture corners are listed in the same order as the world corners the indices below
        // assume, with top as the smaller v.
        const e2d::Tex2F uvs[4] = {{left, bottom}, {left, top}, {right, top}, {right, bottom}};
        for (int i = 0; i < 4; ++i) {
            e2d::QuadVertex vertex;
            vertex.position = e2d::Vec3(corners[i * 2], corners[i * 2 + 1], 0.0f);
            vertex.color = colour;
            vertex.texCoord = uvs[i];
            _vertices.push_back(vertex);
        }
        // Two triangles: bottom left, top left, top right and top right,
        // bottom right, bottom left; indices count from the batch's start.
        const auto base = static_cast<uint16_t>(batch.vertexCount);
        for (uint16_t corner : {0, 1, 2, 2, 3, 0}) {
            _indices.push_back(static_cast<uint16_t>(base + corner));
        }
        batch.vertexCount += 4;
        batch.indexCount += 6;
    }

    // Commands are only ever added, never removed; any beyond this frame's batch count are left
    // unused.
    while (_commands.size() < batches.size()) {
        _commands.push_back(std::make_unique<e2d::TrianglesCommand>());
    }
    for (size_t i = 0; i < batches.size(); ++i) {
        const Batch& batch = batches[i];
        e2d::TrianglesCommand::Triangles triangles;
        triangles.verts = _vertices.data() + batch.firstVertex;
        triangles.indices = _indices.data() + batch.firstIndex;
        triangles.vertCount = static_cast<ptrdiff_t>(batch.vertexCount);
        triangles.indexCount = static_cast<ptrdiff_t>(batch.indexCount);
        // A blend function set on the node overrides the choice that suits each page.
        const e2d::BlendFunc& blend =
            _blendFuncSet ? _blendFunc : e2d::TextureProtocol::blendFuncFor(batch.texture->hasPremultipliedAlpha());
        _commands[i]->init(_globalZOrder, batch.texture->getName(), getGLProgramState(), blend, triangles, transform,
                           flags);
        renderer->addCommand(_commands[i].get());
    }
}

} // namespace spine
