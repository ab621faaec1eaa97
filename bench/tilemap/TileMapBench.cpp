// Tile-map drawing: an orthogonal map of 256 x 256 cells of 16-pixel tiles
// (4096 x 4096 pixels, every cell filled from a 16-tile tileset) scrolled
// across a 1136 x 640 window, a new fractional position every frame,
// bouncing between the map's edges. The same visible tiles are drawn two
// ways, frame by frame in turn, each in a GL context of its own:
//
//   engine  the fast tile map (experimental::TMXTiledMap, read from a TMX
//           file with base64 + zlib data) under the director's running scene
//           on a headless GL view: each frame is the director's main loop
//           (the map is moved, culled and rendered; colour and depth are
//           cleared first), the frame clock stepped 1/60 s a frame;
//   floor   a plain GLES2 loop written here that does the least such a map
//           needs: every tile's quad in one vertex buffer made once, and each
//           frame the visible cells' indices written into one client array,
//           uploaded and drawn with a single draw call (colour and depth
//           cleared first, like the engine).
//
// Every frame ends with glFinish, so a frame time is the time to get the
// tiles onto the surface. After a warm-up, 200 frames of each are timed; the
// figures are the mean and maximum frame times, the tiles drawn per frame
// and the time to load the map (read, decode and build its quads). The
// target: the engine within 1.3x of the floor.
//
// Before that, each in a process of its own (its peak resident memory is the
// figure), what two hostile maps cost:
//
//   spelled_image  a 15 KB map of 64 one-tile layers whose 64 tilesets name
//                  one 4096 x 4096 PNG, each spelling its path another way,
//                  and 64 sprites spelled the same ways, made and drawn:
//                  one texture, the process's peak under 300 MB;
//   zlib_bomb      a map whose one-cell layer holds zlib data of 500 MB of
//                  zeros: refused in under a second;
//   dense_staggered a 1.7 KB staggered map of 8 layers of 100 x 100 cells of
//                  1024 pixels, every cell one 1024-pixel tile of a 5.7 KB
//                  PNG, scrolled like the map above, against the same layers
//                  on an orthogonal map: each point lies under two tiles of
//                  a staggered layer (rows half a cell apart) and one of an
//                  orthogonal one, so a frame within 3x the orthogonal
//                  map's.

#include "bench/support/BenchMain.h"
#include "bench/support/FrameLoops.h"
#include "bench/support/PlainQuadProgram.h"

#include "engine/core/AutoreleasePool.h"
#include "engine/core/Base64.h"
#include "engine/core/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Image.h"
#include "engine/platform/linux/GLViewImpl.h"
#include "engine/platform/linux/HeadlessSurface.h"
#include "engine/render/QuadVertex.h"
#include "engine/render/Renderer.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/tilemap/FastTMXTiledMap.h"
#include "tests/support/PngWriter.h"
#include "tests/support/TmxData.h"

#include <GLES2/gl2.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace e2d::bench {
namespace {

constexpr int kWidth = 1136;
constexpr int kHeight = 640;
constexpr int kCells = 256;
constexpr int kTile = 16;
constexpr int kTilesetColumns = 4; // 4 x 4 tiles of 16 pixels
constexpr int kTilesetSide = kTilesetColumns * kTile;
constexpr float kStep = 1.0f / 60.0f;
constexpr int kWarmUpFrames = 30;
constexpr int kMeasuredFrames = 200;
constexpr double kFloorRatio = 1.3;
const char* const kName = "tilemap_256x256_16px";

// --- the map ---------------------------------------------------------------------------

// Cell (x, y) (row 0 at the top) holds tile 1 ... 16, from a fixed seed.
std::vector<uint32_t> mapCells()
{
    std::vector<uint32_t> gids(static_cast<size_t>(kCells * kCells));
    uint32_t seed = 20240611u;
    for (uint32_t& gid : gids) {
        seed = seed * 1664525u + 1013904223u;
        gid = 1 + (seed >> 16) % 16;
    }
    return gids;
}

// The tileset image: sixteen tiles of distinct colours with a darker frame.
std::vector<uint8_t> tilesetPixels()
{
    std::vector<uint8_t> rgba(static_cast<size_t>(kTilesetSide * kTilesetSide * 4));
    for (int y = 0; y < kTilesetSide; ++y) {
        for (int x = 0; x < kTilesetSide; ++x) {
            const int tile = (y / kTile) * kTilesetColumns + x / kTile;
            const bool frame = x % kTile == 0 || y % kTile == 0;
            uint8_t* p = &rgba[static_cast<size_t>((y * kTilesetSide + x) * 4)];
            p[0] = static_cast<uint8_t>((40 + tile * 13) / (frame ? 2 : 1));
            p[1] = static_cast<uint8_t>((200 - tile * 9) / (frame ? 2 : 1));
            p[2] = static_cast<uint8_t>((90 + tile * 7) / (frame ? 2 : 1));
            p[3] = 255;
        }
    }
    return rgba;
}

// The TMX text of the map: one layer of base64-encoded, zlib-compressed cells.
std::string mapText(const std::vector<uint32_t>& gids)
{
    std::string bytes;
    for (uint32_t gid : gids) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<char>((gid >> shift) & 0xFF));
        }
    }
    uLongf packedLength = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<Bytef> packed(packedLength);
    compress2(packed.data(), &packedLength, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size(), 9);
    char* text = nullptr;
    const int textLength = base64Encode(packed.data(), static_cast<unsigned int>(packedLength), &text);
    const std::string data(text, static_cast<size_t>(textLength));
    std::free(text);
    const std::string cells = std::to_string(kCells);
    const std::string tile = std::to_string(kTile);
    return "<?xml version=\"1.0\"?>\n<map version=\"1.0\" orientation=\"orthogonal\" width=\"" + cells
           + "\" height=\"" + cells + "\" tilewidth=\"" + tile + "\" tileheight=\"" + tile + "\">\n"
           + "<tileset firstgid=\"1\" name=\"tiles\" tilewidth=\"" + tile + "\" tileheight=\"" + tile
           + "\"><image source=\"tiles.png\"/></tileset>\n" + "<layer name=\"ground\" width=\"" + cells
           + "\" height=\"" + cells + "\"><data encoding=\"base64\" compression=\"zlib\">" + data
           + "</data></layer>\n</map>\n";
}

// The map's lower-left corner in the window at `frame`: moving right and up
// at two speeds, bouncing between the map's edges.
Vec2 scrollAt(int frame)
{
    auto bounce = [](float travelled, float range) {
        const float t = std::fmod(travelled, 2 * range);
        return t < range ? t : 2 * range - t;
    };
    const float mapSide = kCells * kTile;
    return Vec2(-bounce(frame * 7.3f, mapSide - kWidth), -bounce(frame * 4.1f, mapSide - kHeight));
}

// The cells any part of which lies in the window when the map's lower-left
// corner is at `origin`: columns [x0, x1), rows from the top [y0, y1).
struct VisibleCells {
    int x0, x1, y0, y1;
};
VisibleCells visibleCells(const Vec2& origin)
{
    const float left = -origin.x / kTile;
    const float right = (kWidth - origin.x) / kTile;
    const float bottom = -origin.y / kTile;
    const float top = (kHeight - origin.y) / kTile;
    VisibleCells cells;
    cells.x0 = std::max(0, static_cast<int>(std::floor(left)));
    cells.x1 = std::min(kCells, static_cast<int>(std::ceil(right)));
    // Row 0 is the top row: map y from kCells * kTile down.
    cells.y0 = std::max(0, static_cast<int>(std::floor(kCells - top)));
    cells.y1 = std::min(kCells, static_cast<int>(std::ceil(kCells - bottom)));
    return cells;
}

// --- the engine ------------------------------------------------------------------------

class EngineLoop {
public:
    explicit EngineLoop(experimental::TMXTiledMap* map, GLViewImpl* view) : _map(map), _view(view)
    {
        Scene* scene = Scene::create();
        scene->addChild(map);
        Director::getInstance()->replaceScene(scene);
    }

    void makeCurrent() { _view->makeCurrent(); }

    void frame()
    {
        _map->setPosition(scrollAt(_frame++));
        SteppedClock::step(kStep);
        Director::getInstance()->mainLoop();
        glFinish();
    }

    int visibleTiles() const { return _map->getLayer("ground")->getVisibleQuadCount(); }

private:
    experimental::TMXTiledMap* _map; // held by the scene
    GLViewImpl* _view;
    int _frame = 0;
};

// --- the floor ------------------------------------------------------------------------

class RawGLLoop : public RawQuadLoop {
public:
    RawGLLoop(const std::vector<uint32_t>& gids, const std::vector<uint8_t>& tileset, HeadlessSurface* surface)
        : RawQuadLoop(surface, tileset.data(), kTilesetSide, kTilesetSide, GL_NEAREST, kWidth, kHeight)
    {
        // Every tile's quad in map space, once: (tl, bl, tr, br).
        std::vector<VertexQuad> quads(gids.size());
        const Color4B white(255, 255, 255, 255);
        const float texel = 1.0f / kTilesetSide;
        for (int y = 0; y < kCells; ++y) {
            for (int x = 0; x < kCells; ++x) {
                const uint32_t tile = gids[static_cast<size_t>(x + y * kCells)] - 1;
                const float u0 = (tile % kTilesetColumns) * kTile * texel;
                const float v0 = (tile / kTilesetColumns) * kTile * texel;
                const float u1 = u0 + kTile * texel;
                const float v1 = v0 + kTile * texel;
                const auto x0 = static_cast<float>(x * kTile);
                const auto y0 = static_cast<float>((kCells - 1 - y) * kTile);
                VertexQuad& q = quads[static_cast<size_t>(x + y * kCells)];
                q.tl = {Vec3(x0, y0 + kTile, 0), white, Tex2F(u0, v0)};
                q.bl = {Vec3(x0, y0, 0), white, Tex2F(u0, v1)};
                q.tr = {Vec3(x0 + kTile, y0 + kTile, 0), white, Tex2F(u1, v0)};
                q.br = {Vec3(x0 + kTile, y0, 0), white, Tex2F(u1, v1)};
            }
        }
        specifyVertices(quads.size() * sizeof(VertexQuad), quads.data(), GL_STATIC_DRAW);
        _indices.resize(gids.size() * 6);
        specifyIndices(_indices.size() * sizeof(uint32_t), nullptr, GL_DYNAMIC_DRAW);
    }

    void frame()
    {
        const Vec2 origin = scrollAt(_frame++);
        const VisibleCells cells = visibleCells(origin);
        size_t count = 0;
        for (int y = cells.y0; y < cells.y1; ++y) {
            for (int x = cells.x0; x < cells.x1; ++x) {
                const auto base = static_cast<uint32_t>((x + y * kCells) * 4);
                const uint32_t pattern[6] = {base, base + 1, base + 2, base + 3, base + 2, base + 1};
                std::copy(pattern, pattern + 6, _indices.begin() + static_cast<ptrdiff_t>(count * 6));
                ++count;
            }
        }
        _visibleTiles = static_cast<int>(count);

        beginFrame(origin.x, origin.y);
        glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(count * 6 * sizeof(uint32_t)),
                        _indices.data());
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count * 6), GL_UNSIGNED_INT, nullptr);
        glFinish();
    }

    int visibleTiles() const { return _visibleTiles; }

private:
    std::vector<uint32_t> _indices;
    int _frame = 0;
    int _visibleTiles = 0;
};

// --- measuring --------------------------------------------------------------------------

int compare(const std::string& folder, GLViewImpl* view, HeadlessSurface* floorSurface)
{
    const std::vector<uint32_t> gids = mapCells();
    const std::vector<uint8_t> tileset = tilesetPixels();
    const std::string mapPath = folder + "/map.tmx";
    std::ofstream(mapPath, std::ios::binary) << mapText(gids);

    // The tileset image is handed to the texture cache under the path the
    // map names, so no image file is needed.
    view->makeCurrent();
    auto* image = new Image();
    image->initWithRawData(tileset.data(), static_cast<ssize_t>(tileset.size()), kTilesetSide, kTilesetSide, 8);
    Director::getInstance()->getTextureCache()->addImage(image, folder + "/tiles.png");
    image->release();

    // Loading: reading, decoding and building the quads (the first draw).
    const auto loadStart = std::chrono::steady_clock::now();
    experimental::TMXTiledMap* map = experimental::TMXTiledMap::create(mapPath);
    if (!map) {
        log("bench_tilemap: the map did not load");
        return 1;
    }
    EngineLoop engine(map, view);
    engine.frame();
    const double loadMillis = millis(std::chrono::steady_clock::now() - loadStart);

    RawGLLoop raw(gids, tileset, floorSurface);
    for (int i = 0; i < kWarmUpFrames; ++i) {
        timeFrame(engine);
        timeFrame(raw);
    }
    Times engineTimes, rawTimes;
    int engineTiles = 0;
    int rawTiles = 0;
    for (int frame = 0; frame < kMeasuredFrames; ++frame) {
        // Alternate which loop goes first so neither always follows the other.
        if (frame % 2 == 0) {
            engineTimes.frames.push_back(timeFrame(engine));
            rawTimes.frames.push_back(timeFrame(raw));
        } else {
            rawTimes.frames.push_back(timeFrame(raw));
            engineTimes.frames.push_back(timeFrame(engine));
        }
        engineTiles += engine.visibleTiles();
        rawTiles += raw.visibleTiles();
    }
    view->makeCurrent();

    const std::string name = kName;
    report(name + ".load", loadMillis, "ms");
    report(name + ".engine_mean_frame", engineTimes.mean(), "ms");
    report(name + ".engine_max_frame", engineTimes.max(), "ms");
    report(name + ".raw_gl_mean_frame", rawTimes.mean(), "ms");
    report(name + ".raw_gl_max_frame", rawTimes.max(), "ms");
    report(name + ".engine_tiles_per_frame", static_cast<double>(engineTiles) / kMeasuredFrames, "count");
    report(name + ".raw_gl_tiles_per_frame", static_cast<double>(rawTiles) / kMeasuredFrames, "count");
    report(name + ".engine_draw_calls",
           static_cast<double>(Director::getInstance()->getRenderer()->getDrawnBatches()), "count");
    ratio(name + "_engine_over_raw_gl", engineTimes.mean() / rawTimes.mean(), "<=", kFloorRatio);
    return 0;
}

// --- hostile maps --------------------------------------------------------------------

constexpr int kLargeSide = 4096;
constexpr double kSpelledPeakLimit = 300;  // MB
constexpr double kBombRefusalLimit = 1000; // ms
constexpr size_t kBombMebibytes = 500;

double peakResidentMegabytes()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The map whose one-cell layer inflates to kBombMebibytes of zeros.
std::string bombMapText()
{
    return "<?xml version=\"1.0\"?>\n<map version=\"1.0\" orientation=\"orthogonal\" width=\"1\" height=\"1\" "
           "tilewidth=\"16\" tileheight=\"16\">\n<tileset firstgid=\"1\" name=\"t\" tilewidth=\"16\" "
           "tileheight=\"16\"><image source=\"tiles.png\"/></tileset>\n<layer name=\"bomb\" width=\"1\" "
           "height=\"1\"><data encoding=\"base64\" compression=\"zlib\">"
           + test::base64Of(test::compressedZeros(kBombMebibytes)) + "</data></layer>\n</map>\n";
}

// Runs `measure` (which prints its own lines) in a child process with a
// director and a headless view of its own; false when it fails.
template <class Measure>
bool inChildProcess(const char* what, Measure measure)
{
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        bool ok = false;
        if (GLViewImpl* view = GLViewImpl::createHeadless("bench_tilemap", Rect(0, 0, kWidth, kHeight))) {
            Director::getInstance()->setOpenGLView(view);
            SteppedClock::install();
            ok = measure();
        }
        std::fflush(stdout);
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        log("bench_tilemap: %s failed", what);
        return false;
    }
    return true;
}

constexpr int kDenseSide = 1024;    // cells and the tile, pixels
constexpr int kDenseCells = 100;    // per side of each layer
constexpr int kDenseLayers = 8;
constexpr int kDenseFrames = 20;
constexpr double kDenseOverOrthogonal = 3.0;

// The dense map: kDenseLayers layers of kDenseCells x kDenseCells cells of
// kDenseSide pixels, every cell the one tile of dense.png.
std::string denseMapText(const std::string& orientation)
{
    const std::string cells = std::to_string(kDenseCells);
    const std::string side = std::to_string(kDenseSide);
    const std::string data =
        test::tmxData(std::vector<uint32_t>(static_cast<size_t>(kDenseCells * kDenseCells), 1), "zlib");
    std::string text = "<?xml version=\"1.0\"?>\n<map version=\"1.0\" orientation=\"" + orientation
                       + "\" width=\"" + cells + "\" height=\"" + cells + "\" tilewidth=\"" + side
                       + "\" tileheight=\"" + side + "\">\n<tileset firstgid=\"1\" name=\"dense\" tilewidth=\""
                       + side + "\" tileheight=\"" + side + "\"><image source=\"dense.png\"/></tileset>\n";
    for (int i = 0; i < kDenseLayers; ++i) {
        text += "<layer name=\"l" + std::to_string(i) + "\" width=\"" + cells + "\" height=\"" + cells + "\">"
                + data + "</layer>\n";
    }
    return text + "</map>\n";
}

// One of the dense maps on the stage, scrolled as the large map is.
class DenseMapLoop {
public:
    explicit DenseMapLoop(experimental::TMXTiledMap* map) : _map(map) {}

    void makeCurrent() { static_cast<GLViewImpl*>(Director::getInstance()->getOpenGLView())->makeCurrent(); }

    void frame()
    {
        _map->setPosition(scrollAt(_frame++));
        SteppedClock::step(kStep);
        Director::getInstance()->mainLoop();
        glFinish();
    }

private:
    experimental::TMXTiledMap* _map; // held by the scene
    int _frame = 0;
};

// The staggered and the orthogonal dense map, made, then drawn frame by
// frame in turn; false when either is not made.
bool measureDenseMaps(const std::string& folder)
{
    const std::string staggeredMap = denseMapText("staggered");
    std::ofstream(folder + "/dense_staggered.tmx", std::ios::binary) << staggeredMap;
    std::ofstream(folder + "/dense_orthogonal.tmx", std::ios::binary) << denseMapText("orthogonal");
    Director* director = Director::getInstance();
    const auto start = std::chrono::steady_clock::now();
    experimental::TMXTiledMap* staggered = experimental::TMXTiledMap::create(folder + "/dense_staggered.tmx");
    const double loadMillis = millis(std::chrono::steady_clock::now() - start);
    experimental::TMXTiledMap* orthogonal = experimental::TMXTiledMap::create(folder + "/dense_orthogonal.tmx");
    if (!staggered || !orthogonal) {
        log("bench_tilemap: a dense map was not made");
        return false;
    }
    // Each map on a scene of its own, swapped in for its frames.
    Scene* scenes[2] = {Scene::create(), Scene::create()};
    scenes[0]->addChild(staggered);
    scenes[1]->addChild(orthogonal);
    for (Scene* scene : scenes) {
        scene->retain();
    }
    DenseMapLoop loops[2] = {DenseMapLoop(staggered), DenseMapLoop(orthogonal)};
    Times times[2];
    director->runWithScene(scenes[0]);
    for (int frame = 0; frame < kDenseFrames + 2; ++frame) {
        for (int which = 0; which < 2; ++which) {
            director->replaceScene(scenes[which]);
            // The first frame of a scene puts it on the stage; the second is timed.
            loops[which].frame();
            const double millisTaken = timeFrame(loops[which]);
            if (frame >= 2) {
                times[which].frames.push_back(millisTaken);
            }
        }
    }
    for (Scene* scene : scenes) {
        scene->release();
    }
    report("tilemap_dense_staggered.map_file", static_cast<double>(staggeredMap.size()) / 1024.0, "KB");
    report("tilemap_dense_staggered.load", loadMillis, "ms");
    report("tilemap_dense_staggered.mean_frame", times[0].mean(), "ms");
    report("tilemap_dense_staggered.max_frame", times[0].max(), "ms");
    report("tilemap_dense_orthogonal.mean_frame", times[1].mean(), "ms");
    report("tilemap_dense_staggered.peak_resident", peakResidentMegabytes(), "MB");
    ratio("tilemap_dense_staggered_over_orthogonal", times[0].mean() / times[1].mean(), "<=", kDenseOverOrthogonal);
    return true;
}

bool measureHostileMaps(const std::string& folder)
{
    {
        // Written here, so that no process measured holds its pixels.
        const std::vector<uint8_t> pixels(static_cast<size_t>(kLargeSide) * kLargeSide * 4, 0x80);
        if (!test::writePng(folder + "/large.png", pixels.data(), kLargeSide, kLargeSide)) {
            log("bench_tilemap: cannot write large.png");
            return false;
        }
        const std::vector<uint8_t> dense(static_cast<size_t>(kDenseSide) * kDenseSide * 4, 0xFF);
        if (!test::writePng(folder + "/dense.png", dense.data(), kDenseSide, kDenseSide)) {
            log("bench_tilemap: cannot write dense.png");
            return false;
        }
    }
    std::filesystem::create_directories(folder + "/d");
    const std::string spelledMap = test::spelledImageMap("large.png", 64);
    std::ofstream(folder + "/spelled.tmx", std::ios::binary) << spelledMap;
    const std::string bombMap = bombMapText();
    std::ofstream(folder + "/bomb.tmx", std::ios::binary) << bombMap;

    const bool spelled = inChildProcess("the spelled image", [&] {
        Director* director = Director::getInstance();
        FileUtils::getInstance()->setSearchPaths({folder});
        TextureCache* cache = director->getTextureCache();
        const size_t cached = cache->getTextureCount();
        const auto start = std::chrono::steady_clock::now();
        Scene* scene = Scene::create();
        experimental::TMXTiledMap* map = experimental::TMXTiledMap::create(folder + "/spelled.tmx");
        if (!map) {
            return false;
        }
        scene->addChild(map);
        for (int i = 0; i < 64; ++i) {
            Sprite* sprite = Sprite::create(test::pathSpelling("large.png", i));
            if (!sprite) {
                return false;
            }
            scene->addChild(sprite);
        }
        director->runWithScene(scene);
        SteppedClock::step(kStep);
        director->mainLoop();
        glFinish();
        const double loadMillis = millis(std::chrono::steady_clock::now() - start);
        const double peak = peakResidentMegabytes();
        report("tilemap_spelled_image.map_file", static_cast<double>(spelledMap.size()) / 1024.0, "KB");
        report("tilemap_spelled_image.textures", static_cast<double>(cache->getTextureCount() - cached), "count");
        report("tilemap_spelled_image.load_and_draw", loadMillis, "ms");
        report("tilemap_spelled_image.peak_resident", peak, "MB");
        ratio("tilemap_spelled_image_peak_resident_mb", peak, "<=", kSpelledPeakLimit);
        return true;
    });
    const bool bomb = inChildProcess("the zlib bomb", [&] {
        const auto start = std::chrono::steady_clock::now();
        experimental::TMXTiledMap* map = experimental::TMXTiledMap::create(folder + "/bomb.tmx");
        const double refusalMillis = millis(std::chrono::steady_clock::now() - start);
        if (map) {
            log("bench_tilemap: the zlib bomb was not refused");
            return false;
        }
        report("tilemap_zlib_bomb.map_file", static_cast<double>(bombMap.size()) / 1024.0, "KB");
        report("tilemap_zlib_bomb.refusal", refusalMillis, "ms");
        report("tilemap_zlib_bomb.peak_resident", peakResidentMegabytes(), "MB");
        ratio("tilemap_zlib_bomb_refusal_ms", refusalMillis, "<=", kBombRefusalLimit);
        return true;
    });
    const bool dense = inChildProcess("the dense maps", [&] { return measureDenseMaps(folder); });
    return spelled && bomb && dense;
}

} // namespace
} // namespace e2d::bench

int main()
{
    using namespace e2d;
    // The map file lives in a folder of its own, removed at the end.
    char folderTemplate[] = "/tmp/e2d-bench-tilemap-XXXXXX";
    const char* folder = mkdtemp(folderTemplate);
    if (!folder) {
        log("bench_tilemap: no temporary folder");
        return 1;
    }

    // The hostile maps go first, before this process has a GL context.
    const bool hostileMapsMeasured = bench::measureHostileMaps(folder);

    HeadlessSurface floorSurface;
    if (!floorSurface.init(bench::kWidth, bench::kHeight)) {
        log("bench_tilemap: no headless GL surface: %s", floorSurface.lastError().c_str());
        std::filesystem::remove_all(folder);
        return 1;
    }
    bench::SteppedClock::install();
    Director* director = Director::getInstance();
    GLViewImpl* view = GLViewImpl::createHeadless("bench_tilemap", Rect(0, 0, bench::kWidth, bench::kHeight));
    int status = 1;
    if (!view) {
        log("bench_tilemap: no headless GL view");
    } else {
        director->setOpenGLView(view);
        status = bench::compare(folder, view, &floorSurface);
        view->makeCurrent();
    }
    Director::destroyInstance();
    PoolManager::getInstance()->getCurrentPool()->clear();
    bench::SteppedClock::uninstall();
    std::filesystem::remove_all(folder);
    return hostileMapsMeasured ? status : 1;
}
