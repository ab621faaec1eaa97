// Filling a glyph atlas: the 95 printable ASCII glyphs of DejaVu Sans at
// 24 px go into a new TrueType atlas (font opened from the cached file
// bytes, page made, glyphs rendered, placed and uploaded, glFinish), plain
// and with a 2-pixel outline. The floor is FreeType alone doing the same
// rendering into a plain buffer: a face opened from the same bytes, each
// glyph loaded and rendered with the same flags (and, outlined, stroked and
// rendered again), and its rows copied into a zeroed 512 x 512 buffer in
// rows of the line height.
//
// The machine is shared, so the engine and the floor run alternately, fill
// by fill, and each figure is the median of its fills. The plain ratio
// carries the target; the outlined figures are reported only.

#include "bench/support/BenchMain.h"

#include "engine/core/Configuration.h"
#include "engine/core/Data.h"
#include "engine/core/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/linux/HeadlessSurface.h"
#include "engine/render/GLStateCache.h"
#include "engine/scene/Director.h"
#include "engine/text/FontAtlas.h"
#include "engine/text/FontFreeType.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <GLES2/gl2.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace e2d::bench {
namespace {

constexpr int kFontSize = 24;
constexpr int kOutline = 2;
constexpr double kTargetRatio = 1.2;
constexpr int kPage = 512;

// The 95 printable ASCII characters.
std::u16string printableAscii()
{
    std::u16string text;
    for (char16_t c = 0x20; c < 0x7F; ++c) {
        text += c;
    }
    return text;
}

// The engine: a new atlas of the font, every glyph prepared.
class AtlasFill {
public:
    AtlasFill(const std::string& file, int outline) : _file(file), _outline(outline) {}

    void fill()
    {
        FontFreeType* font = FontFreeType::create(_file, kFontSize, GlyphCollection::DYNAMIC, nullptr, false, _outline);
        _atlas = font ? font->createFontAtlas() : nullptr;
        if (_atlas) {
            _atlas->prepareLetterDefinitions(_text);
        }
        glFinish();
    }
    // Outside the timing: the atlas and its pages go.
    void drop()
    {
        if (_atlas) {
            _atlas->release();
            _atlas = nullptr;
        }
    }
    size_t pages() const { return _atlas ? _atlas->getTextures().size() : 0; }

private:
    std::string _file;
    int _outline;
    std::u16string _text = printableAscii();
    FontAtlas* _atlas = nullptr;
};

// The floor: FreeType alone into a plain buffer.
class FreeTypeFill {
public:
    FreeTypeFill(FT_Library library, const Data& bytes, int outline)
        : _library(library), _bytes(bytes), _outline(outline)
    {
        if (_outline > 0) {
            FT_Stroker_New(_library, &_stroker);
            FT_Stroker_Set(_stroker, _outline * 64, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
        }
    }
    ~FreeTypeFill()
    {
        if (_stroker) {
            FT_Stroker_Done(_stroker);
        }
    }

    void fill()
    {
        const int bytesPerPixel = _outline > 0 ? 2 : 1;
        std::vector<unsigned char> page(static_cast<size_t>(kPage * kPage * bytesPerPixel), 0);
        FT_Face face = nullptr;
        FT_New_Memory_Face(_library, _bytes.getBytes(), static_cast<FT_Long>(_bytes.getSize()), 0, &face);
        FT_Select_Charmap(face, FT_ENCODING_UNICODE);
        FT_Set_Char_Size(face, kFontSize * 64, kFontSize * 64, 72, 72);
        const int line = static_cast<int>(face->size->metrics.height >> 6) + 2 * _outline;
        int x = 0, y = 0;
        for (char16_t c = 0x20; c < 0x7F; ++c) {
            const FT_UInt index = FT_Get_Char_Index(face, c);
            if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_NO_AUTOHINT) != 0) {
                continue;
            }
            const FT_Bitmap& bitmap = face->glyph->bitmap;
            const int width = static_cast<int>(bitmap.width);
            const int rows = static_cast<int>(bitmap.rows);
            if (x + width + 2 * _outline > kPage) {
                x = 0;
                y += line;
            }
            copy(page.data(), bitmap.buffer, width, rows, x, y, bytesPerPixel, bytesPerPixel - 1);
            int placed = width;
            if (_stroker) {
                placed = std::max(placed, strokeInto(face, index, page.data(), x, y));
            }
            x += placed + 1;
        }
        FT_Done_Face(face);
        _checksum += page[static_cast<size_t>(kPage * 10 + 10)];
    }

    unsigned checksum() const { return _checksum; }

private:
    // Rows of an 8-bit bitmap into channel `channel` of the page.
    static void copy(unsigned char* page, const unsigned char* source, int width, int rows, int x, int y,
                     int bytesPerPixel, int channel)
    {
        rows = std::min(rows, kPage - y);
        width = std::min(width, kPage - x);
        for (int r = 0; r < rows; ++r) {
            unsigned char* out = page + (static_cast<size_t>(y + r) * kPage + x) * bytesPerPixel + channel;
            const unsigned char* in = source + static_cast<size_t>(r) * width;
            if (bytesPerPixel == 1) {
                std::memcpy(out, in, static_cast<size_t>(width));
            } else {
                for (int c = 0; c < width; ++c) {
                    out[c * bytesPerPixel] = in[c];
                }
            }
        }
    }

    // The stroked outline of the glyph into channel 0; answers its width.
    int strokeInto(FT_Face face, FT_UInt index, unsigned char* page, int x, int y)
    {
        if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP) != 0 || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
            return 0;
        }
        FT_Glyph glyph = nullptr;
        FT_Get_Glyph(face->glyph, &glyph);
        FT_Glyph_StrokeBorder(&glyph, _stroker, 0, 1);
        int width = 0;
        if (FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0) {
            const FT_Bitmap& bitmap = reinterpret_cast<FT_BitmapGlyph>(glyph)->bitmap;
            width = static_cast<int>(bitmap.width);
            copy(page, bitmap.buffer, width, static_cast<int>(bitmap.rows), x, y, 2, 0);
        }
        FT_Done_Glyph(glyph);
        return width;
    }

    FT_Library _library;
    const Data& _bytes;
    int _outline;
    FT_Stroker _stroker = nullptr;
    unsigned _checksum = 0;
};

template <typename Fill>
double timeFill(Fill& fill)
{
    const auto start = std::chrono::steady_clock::now();
    fill.fill();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

// Median microseconds per fill of the engine and of the floor, run alternately.
std::pair<double, double> compare(AtlasFill& engine, FreeTypeFill& floor)
{
    for (int i = 0; i < 5; ++i) {
        engine.fill();
        engine.drop();
        floor.fill();
    }
    std::vector<double> engineTimes, floorTimes;
    const auto begin = std::chrono::steady_clock::now();
    for (int round = 0; round < 100 || std::chrono::steady_clock::now() - begin < std::chrono::seconds(3); ++round) {
        if (round % 2 == 0) {
            engineTimes.push_back(timeFill(engine));
            engine.drop();
            floorTimes.push_back(timeFill(floor));
        } else {
            floorTimes.push_back(timeFill(floor));
            engineTimes.push_back(timeFill(engine));
            engine.drop();
        }
    }
    return {median(engineTimes), median(floorTimes)};
}

} // namespace
} // namespace e2d::bench

int main()
{
    using namespace e2d;
    HeadlessSurface surface;
    if (!surface.init(64, 64)) {
        log("bench_glyph_atlas: no headless GL surface: %s", surface.lastError().c_str());
        return 1;
    }
    Configuration::getInstance()->gatherGPUInfo();
    GL::invalidateStateCache();
    Director::getInstance();

    const std::string file = E2D_BENCH_FONT;
    const Data bytes = FileUtils::getInstance()->getDataFromFile(file);
    FT_Library library = nullptr;
    if (bytes.isNull() || FT_Init_FreeType(&library) != 0) {
        log("bench_glyph_atlas: cannot read %s or start FreeType", file.c_str());
        return 1;
    }
    // One font of the file stays open, as a game's labels keep theirs: the
    // engine's fills read the cached bytes, like the floor.
    FontFreeType* keeper = FontFreeType::create(file, 12, GlyphCollection::DYNAMIC, nullptr);

    {
        bench::AtlasFill engine(file, 0);
        bench::FreeTypeFill floor(library, bytes, 0);
        engine.fill();
        bench::report("glyph_atlas_plain.pages", static_cast<double>(engine.pages()), "count");
        engine.drop();
        const auto [atlas, freetype] = bench::compare(engine, floor);
        bench::report("glyph_atlas_plain.fill_95_glyphs", atlas, "us");
        bench::report("glyph_atlas_plain.freetype_95_glyphs", freetype, "us");
        bench::ratio("glyph_atlas_plain_over_freetype", atlas / freetype, "<=", bench::kTargetRatio);
    }
    {
        bench::AtlasFill engine(file, bench::kOutline);
        bench::FreeTypeFill floor(library, bytes, bench::kOutline);
        const auto [atlas, freetype] = bench::compare(engine, floor);
        bench::report("glyph_atlas_outlined.fill_95_glyphs", atlas, "us");
        bench::report("glyph_atlas_outlined.freetype_95_glyphs", freetype, "us");
        bench::report("glyph_atlas_outlined.over_freetype", atlas / freetype, "x");
    }

    keeper->release();
    FT_Done_FreeType(library);
    Director::destroyInstance();
    return 0;
}
