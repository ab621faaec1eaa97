// Build-time generator of the statistics overlay's character map: the
// printable characters from "." to "~" drawn with a monospaced TrueType font
// into cells of 12 x 32 pixels along the top row of a 999 x 54 RGBA image,
// white with a dark outline on transparency. The PNG is written as a C++
// source file holding its bytes (and, when asked, as a .png to look at).
//
//   make_stats_digits <font.ttf> <out.cpp> [out.png]

#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kImageWidth = 999;
constexpr int kImageHeight = 54;
constexpr int kCellWidth = 12;
constexpr int kCellHeight = 32;
constexpr char kFirstChar = '.';
constexpr char kLastChar = '~';
// Pixel size whose monospaced advance fills a 12-pixel cell.
constexpr int kPixelSize = 19;
// Baseline, in pixels from the top of a cell.
constexpr int kBaseline = 24;

struct Canvas {
    std::vector<float> glyph = std::vector<float>(kImageWidth * kImageHeight, 0.0f);

    float at(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= kImageWidth || y >= kImageHeight) {
            return 0.0f;
        }
        return glyph[static_cast<size_t>(y * kImageWidth + x)];
    }
};

bool drawGlyphs(const char* fontPath, Canvas& canvas)
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, fontPath, 0, &face) != 0
        || FT_Set_Pixel_Sizes(face, 0, kPixelSize) != 0) {
        std::fprintf(stderr, "make_stats_digits: cannot use font %s\n", fontPath);
        if (library) {
            FT_Done_FreeType(library);
        }
        return false;
    }
    for (char c = kFirstChar; c <= kLastChar; ++c) {
        if (FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_RENDER) != 0) {
            continue;
        }
        const FT_GlyphSlot slot = face->glyph;
        const int cell = c - kFirstChar;
        // Centre the advance in the cell.
        const int advance = static_cast<int>(slot->advance.x >> 6);
        const int originX = cell * kCellWidth + (kCellWidth - advance) / 2 + slot->bitmap_left;
        const int originY = kBaseline - slot->bitmap_top;
        for (unsigned row = 0; row < slot->bitmap.rows; ++row) {
            for (unsigned column = 0; column < slot->bitmap.width; ++column) {
                const int x = originX + static_cast<int>(column);
                const int y = originY + static_cast<int>(row);
                // Keep every glyph inside its own cell.
                if (x < cell * kCellWidth || x >= (cell + 1) * kCellWidth || y < 0 || y >= kCellHeight) {
                    continue;
                }
                const uint8_t coverage = slot->bitmap.buffer[row * static_cast<unsigned>(slot->bitmap.pitch) + column];
                canvas.glyph[static_cast<size_t>(y * kImageWidth + x)] = coverage / 255.0f;
            }
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return true;
}

// White glyphs over a one-pixel dark outline, straight (not premultiplied) alpha.
std::vector<uint8_t> composeRgba(const Canvas& canvas)
{
    std::vector<uint8_t> rgba(static_cast<size_t>(kImageWidth * kImageHeight * 4), 0);
    for (int y = 0; y < kImageHeight; ++y) {
        for (int x = 0; x < kImageWidth; ++x) {
            float outline = 0.0f;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    // Outline pixels stay within the glyph's own cell.
                    if ((x + dx) / kCellWidth == x / kCellWidth) {
                        outline = std::max(outline, canvas.at(x + dx, y + dy));
                    }
                }
            }
            const float text = canvas.at(x, y);
            const float alpha = text + outline * 0.75f * (1.0f - text);
            uint8_t* p = &rgba[static_cast<size_t>((y * kImageWidth + x) * 4)];
            const float shade = alpha > 0.0f ? text / alpha : 0.0f;
            p[0] = p[1] = p[2] = static_cast<uint8_t>(shade * 255.0f + 0.5f);
            p[3] = static_cast<uint8_t>(alpha * 255.0f + 0.5f);
        }
    }
    return rgba;
}

void appendBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

bool encodePng(const std::vector<uint8_t>& rgba, std::vector<uint8_t>* out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, appendBytes, nullptr);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, kImageWidth, kImageHeight, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < kImageHeight; ++y) {
        png_write_row(png, const_cast<png_bytep>(&rgba[static_cast<size_t>(y * kImageWidth * 4)]));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool writeSource(const std::vector<uint8_t>& bytes, const char* path)
{
    std::ofstream out(path);
    out << "// Generated at build time by engine/scene/tools/MakeStatsDigits.cpp; do not edit.\n"
           "#include \"engine/scene/StatsDigitsImage.h\"\n\n"
           "namespace e2d {\n\n"
           "const unsigned char kStatsDigitsPng[] = {";
    for (size_t i = 0; i < bytes.size(); ++i) {
        out << (i % 16 == 0 ? "\n    " : " ") << static_cast<int>(bytes[i]) << ",";
    }
    out << "\n};\nconst size_t kStatsDigitsPngSize = sizeof(kStatsDigitsPng);\n\n} // namespace e2d\n";
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_stats_digits <font.ttf> <out.cpp> [out.png]\n");
        return 2;
    }
    Canvas canvas;
    if (!drawGlyphs(argv[1], canvas)) {
        return 1;
    }
    std::vector<uint8_t> png;
    if (!encodePng(composeRgba(canvas), &png)) {
        std::fprintf(stderr, "make_stats_digits: PNG encoding failed\n");
        return 1;
    }
    if (argc > 3) {
        std::ofstream(argv[3], std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                       static_cast<std::streamsize>(png.size()));
    }
    if (!writeSource(png, argv[2])) {
        std::fprintf(stderr, "make_stats_digits: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
