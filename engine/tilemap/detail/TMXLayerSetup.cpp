/*
 * Helpers that the tile-layer classes and the map base use while building layers from TMX records.
 * tilesetForLayer picks a layer's tileset from its highest tile id. loadTilesetTexture and
 * loadTilesetImages load tileset images through the director's texture cache within the map's byte
 * bound. layerOffsetInPixels turns a cell offset into pixels for each orientation.
 * applyVertexZProperties reads the vertex-z properties into a setting that vertexZForCell later
 * turns into each cell's z. The map base calls loadTilesetImages before it makes any layer, so a
 * map past kMaxMapBytes is refused while no layer exists yet.
 */
#include "engine/tilemap/detail/TMXLayerSetup.h"

#include "engine/core/Log.h"
#include "engine/render/GLProgram.h"
#include "engine/render/GLProgramCache.h"
#include "engine/render/GLProgramState.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Director.h"
#include "engine/scene/Node.h"
#include "engine/tilemap/TMXMapInfo.h"

#include <algorithm>
#include <cmath>

namespace e2d {
namespace detail {

namespace {

// The property names and values read from a layer's properties, and the shader program and uniform
// that "automatic" vertex z installs.
constexpr const char* kVertexZProperty = "ge_vertexz";
constexpr const char* kAlphaFuncProperty = "ge_alpha_func";
constexpr const char* kAutomatic = "automatic";
constexpr const char* kAlphaTestProgram = "ShaderPositionTextureColorAlphaTest";
constexpr const char* kAlphaValueUniform = "E2D_alpha_value";

} // namespace

TMXTilesetInfo* tilesetForLayer(const TMXLayerInfo* layerInfo, const TMXMapInfo* mapInfo)
{
    // The last tileset, in file order, whose first GID some non-empty cell
    // reaches is the last one the highest global id reaches: one pass over
    // the cells, whatever the number of tilesets.
    const int cells = layerInfo->getCellCount();
    // A layer whose cells are all 0 is empty and gets no tileset, even when tilesets exist.
    bool anyTile = false;
    uint32_t highest = 0;
    for (int i = 0; i < cells; ++i) {
        const uint32_t gid = layerInfo->_tiles[i];
        if (gid != 0) {
            anyTile = true;
            // The id is compared after masking with kTMXFlippedMask, so flags kept in the GID do
            // not inflate it.
            highest = std::max(highest, gid & kTMXFlippedMask);
        }
    }
    if (!anyTile) {
        return nullptr;
    }
    const Vector<TMXTilesetInfo*>& tilesets = mapInfo->getTilesets();
    // Example: first GIDs 1, 101 and 201 with a highest id of 150 skip 201 and return the tileset
    // at 101. An id below every first GID gives null.
    for (auto it = tilesets.rbegin(); it != tilesets.rend(); ++it) {
        TMXTilesetInfo* tileset = *it;
        // Null entries in the tileset list are skipped.
        if (tileset && highest >= tileset->_firstGid) {
            return tileset;
        }
    }
    return nullptr;
}

Texture2D* loadTilesetTexture(TMXTilesetInfo* tileset, const std::string& layerName, size_t maxPixelBytes,
                              bool* pastBound)
{
    if (!tileset) {
        log("TMX layer '%s': no tileset holds its tiles; the layer is not drawn", layerName.c_str());
        return nullptr;
    }
    bool past = false;
    // The cache is asked not to decode an uncached image above maxPixelBytes and reports that case
    // through `past`.
    Texture2D* texture = Director::getInstance()->getTextureCache()->addImage(tileset->_sourceImage, maxPixelBytes,
                                                                              &past);
    if (pastBound) {
        *pastBound = past;
    }
    if (!texture) {
        // Running past the bound is not logged here; loadTilesetImages writes the map-level line
        // for it.
        if (!past) {
            log("TMX layer '%s': tileset image '%s' cannot be loaded; the layer is not drawn", layerName.c_str(),
                tileset->_sourceImage.c_str());
        }
        return nullptr;
    }
    // The tileset's image size is overwritten with the loaded texture's pixel size.
    tileset->_imageSize = texture->getContentSizeInPixels();
    texture->setAliasTexParameters();
    return texture;
}

bool loadTilesetImages(const TMXMapInfo* mapInfo, const std::vector<DrawnLayer>& layers,
                       std::unordered_set<const TMXTilesetInfo*>* failed)
{
    // The count starts from what the map's layers already hold, so the images share a single
    // budget with the cells.
    int64_t held = mapInfo->getHeldBytes();
    std::unordered_set<const TMXTilesetInfo*> loaded;
    std::unordered_set<const Texture2D*> counted;
    for (const auto& [layer, tileset] : layers) {
        // Each tileset is tried once. Null tilesets and tilesets that failed earlier are skipped,
        // and so are their later layers.
        if (!tileset || loaded.count(tileset) != 0 || failed->count(tileset) != 0) {
            continue;
        }
        bool pastBound = false;
        // Clamped at 0, so a map already over the bound gives the cache no room at all.
        const auto left = static_cast<size_t>(std::max<int64_t>(kMaxMapBytes - held, 0));
        Texture2D* texture = loadTilesetTexture(tileset, layer->_name, left, &pastBound);
        // Two paths that resolve to the same cached texture add its bytes only once.
        if (texture && counted.insert(texture).second) {
            // Widening to 64 bits before multiplying keeps a large image's byte count from
            // overflowing int. Example: 2048 x 2048 pixels adds 4,194,304 times kPixelBytes.
            held += static_cast<int64_t>(texture->getPixelsWide()) * texture->getPixelsHigh() * kPixelBytes;
        }
        // A refusal stops at the first tileset that passes the bound, either because the cache
        // declined to decode it or because the added bytes exceed kMaxMapBytes.
        if (pastBound || held > kMaxMapBytes) {
            log("TMX map '%s': refused: its layers and the images of their tilesets would hold more than %lld MB in "
                "the map (image '%s' takes it past)",
                mapInfo->getTMXFileName().c_str(), static_cast<long long>(kMaxMapBytes >> 20),
                tileset->_sourceImage.c_str());
            return false;
        }
        (texture ? loaded : *failed).insert(tileset);
    }
    return true;
}

Vec2 layerOffsetInPixels(int orientation, const Vec2& cells, const Size& mapTileSize)
{
    const float tw = mapTileSize.width;
    const float th = mapTileSize.height;
    switch (orientation) {
    case TMXOrientationOrtho:
        // A layer offset downward in cells becomes a negative pixel y.
        return Vec2(cells.x * tw, -(cells.y * th));
    case TMXOrientationIso:
        // Example: 64 x 32 cells with an offset of (2, 1) give (32 * 1, 16 * -3) = (32, -48).
        return Vec2(tw / 2 * (cells.x - cells.y), th / 2 * (-cells.x - cells.y));
    case TMXOrientationStaggered: {
        // Rows count as whole rows, odd ones shifted.
        const bool oddRow = std::fabs(std::fmod(std::trunc(static_cast<double>(cells.y)), 2.0)) == 1.0;
        const float shift = oddRow ? tw / 2 : 0.0f;
        // Rows advance half a cell height. Example: 64 x 32 cells with an offset of (3, 1.5) take
        // row 1, which is odd, giving (192 + 32, -24).
        return Vec2(cells.x * tw + shift, -cells.y * th / 2);
    }
    default:
        // Any other orientation value gives no offset.
        return Vec2::ZERO;
    }
}

VertexZSetting applyVertexZProperties(Node* layer, const ValueMap& properties)
{
    VertexZSetting setting;
    auto vertexZ = properties.find(kVertexZProperty);
    if (vertexZ == properties.end()) {
        return setting;
    }
    // Any value other than "automatic" is read as an integer and fixes one z for every cell.
    if (vertexZ->second.asString() != kAutomatic) {
        setting.value = vertexZ->second.asInt();
        return setting;
    }
    setting.automatic = true;
    auto alphaFunc = properties.find(kAlphaFuncProperty);
    // Without ge_alpha_func the threshold is 0.
    const float alpha = alphaFunc != properties.end() ? alphaFunc->second.asFloat() : 0.0f;
    // When the alpha-test program is not in the cache, the setting is still automatic, but the
    // layer keeps its own program.
    if (GLProgram* program = GLProgramCache::getInstance()->getGLProgram(kAlphaTestProgram)) {
        layer->setGLProgramState(GLProgramState::getOrCreateWithGLProgram(program));
        // OpenGL sets a uniform on the program in use, so the program is bound before its
        // threshold is written.
        program->use();
        program->setUniformLocationWith1f(program->getUniformLocationForName(kAlphaValueUniform), alpha);
    }
    return setting;
}

int vertexZForCell(const VertexZSetting& setting, int orientation, const Size& layerSize, int x, int y,
                   bool staggeredRows)
{
    if (!setting.automatic) {
        // A fixed setting returns its value for every cell, including the default 0 when the
        // property is absent.
        return setting.value;
    }
    switch (orientation) {
    case TMXOrientationStaggered:
        // Staggered layers get row-based z only when the caller asks for it. Otherwise they get 0.
        if (!staggeredRows) {
            return 0;
        }
        [[fallthrough]];
    case TMXOrientationOrtho:
        // Example: a layer 10 rows high gives -10 for row 0 and -1 for row 9, so lower rows sit
        // closer to 0.
        return static_cast<int>(-(layerSize.height - static_cast<float>(y)));
    case TMXOrientationIso: {
        // Width plus height is truncated to an integer. Example: a 10 x 8 layer gives 18, and cell
        // (2, 3) gets -(18 - 5) = -13.
        const auto diagonals = static_cast<float>(static_cast<int>(layerSize.width + layerSize.height));
        return static_cast<int>(-(diagonals - static_cast<float>(x + y)));
    }
    default:
        return 0;
    }
}

} // namespace detail
} // namespace e2d
