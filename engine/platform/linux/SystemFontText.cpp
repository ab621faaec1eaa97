#include "engine/platform/linux/SystemFontText.h"

#include "engine/core/Log.h"
#include "engine/platform/FontDefinition.h"
#include "engine/platform/linux/RegularFileOpen.h"

#include <fontconfig/fontconfig.h>
#include <unistd.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace e2d {

namespace {

// The system font, asked of fontconfig first and then at its Debian place.
constexpr const char* kFallbackFamily = "DejaVu Sans";
constexpr const char* kFallbackFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Parts of the alignment code.
constexpr int kVerticalBottom = 2;
constexpr int kVerticalCenter = 3;
constexpr int kHorizontalRight = 2;
constexpr int kHorizontalCenter = 3;

constexpr char32_t kReplacementCharacter = 0xFFFD;

// The largest font file opened: the largest fonts, collections of CJK
// faces, are tens of megabytes.
constexpr size_t kMaxFontFileBytes = size_t(64) << 20;

// FreeType's library and the faces opened so far, by file and face index. A
// face stays open for the life of the process: labels ask for the same few
// fonts again and again.
class FontLibrary {
public:
    ~FontLibrary()
    {
        for (auto& entry : _faces) {
            if (entry.second) {
                FT_Done_Face(entry.second);
            }
        }
        if (_library) {
            FT_Done_FreeType(_library);
        }
    }

    std::mutex& mutex() { return _mutex; }

    // The face of `fontName`, or of the system font when that cannot be
    // loaded; null when neither loads.
    FT_Face findFace(const std::string& fontName)
    {
        if (!_library && !_failed) {
            _failed = FT_Init_FreeType(&_library) != 0 || !FcInit();
            if (_failed) {
                e2d::log("SystemFontText: FreeType or fontconfig cannot be initialised");
            }
        }
        if (_failed) {
            return nullptr;
        }
        std::string path;
        int index = 0;
        const std::string family = familyFromFontName(fontName);
        if (!family.empty() && matchFontFile(family, path, index)) {
            if (FT_Face face = openFace(path, index)) {
                return face;
            }
        }
        if (matchFontFile(kFallbackFamily, path, index)) {
            if (FT_Face face = openFace(path, index)) {
                return face;
            }
        }
        return openFace(kFallbackFile, 0);
    }

private:
    // "fonts/Marker Felt.ttf" names the font "Marker Felt".
    static std::string familyFromFontName(const std::string& fontName)
    {
        const size_t slash = fontName.find_last_of('/');
        std::string family = slash == std::string::npos ? fontName : fontName.substr(slash + 1);
        const size_t dot = family.find_last_of('.');
        if (dot != std::string::npos && dot > 0) {
            family.erase(dot);
        }
        return family;
    }

    // The file fontconfig picks for a family (its best match, which may be
    // another family when the one asked for is not installed).
    static bool matchFontFile(const std::string& family, std::string& path, int& index)
    {
        FcPattern* pattern = FcPatternCreate();
        if (!pattern) {
            return false;
        }
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        FcPatternDestroy(pattern);
        if (!match) {
            return false;
        }
        FcChar8* file = nullptr;
        const bool found = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
        if (found) {
            path = reinterpret_cast<const char*>(file);
            if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) {
                index = 0;
            }
        }
        FcPatternDestroy(match);
        return found;
    }

    // Opens a face once; a file that does not open is remembered as null.
    FT_Face openFace(const std::string& path, int index)
    {
        const std::string key = path + '#' + std::to_string(index);
        auto it = _faces.find(key);
        if (it != _faces.end()) {
            return it->second;
        }
        _faces.emplace(key, openFaceFile(path, index));
        return _faces[key];
    }

    // FreeType reads the face from the regular file opened here (anything
    // else at the name, a FIFO or a device, is refused with a line, never
    // waited on), through a stream that closes the file with the face. A
    // stream is not read whole, but what FreeType takes of it, a table at a
    // time, it allocates as large as the font's directory says, up to the
    // stream's size: so a file past kMaxFontFileBytes is refused, and the
    // stream is the size the file had when it was opened.
    FT_Face openFaceFile(const std::string& path, int index)
    {
        const regular_file::Opened opened = regular_file::openForReading(path, "SystemFontText");
        if (opened.fd < 0) {
            return nullptr;
        }
        if (static_cast<unsigned long long>(opened.info.st_size) > kMaxFontFileBytes) {
            e2d::log("SystemFontText: %s", regular_file::describeTooLarge(path, kMaxFontFileBytes).c_str());
            ::close(opened.fd);
            return nullptr;
        }
        auto* stream = new FT_StreamRec();
        stream->size = static_cast<unsigned long>(opened.info.st_size);
        stream->descriptor.value = opened.fd;
        stream->read = &readStream;
        stream->close = &closeStream;
        FT_Open_Args args {};
        args.flags = FT_OPEN_STREAM;
        args.stream = stream;
        FT_Face face = nullptr;
        // FreeType closes the stream itself, also when the face fails.
        if (FT_Open_Face(_library, &args, index, &face) != 0) {
            return nullptr;
        }
        return face;
    }

    static unsigned long readStream(FT_Stream stream, unsigned long offset, unsigned char* buffer,
                                    unsigned long count)
    {
        // A count of 0 is a seek: it fails only past the end.
        if (count == 0) {
            return offset > stream->size ? 1 : 0;
        }
        unsigned long done = 0;
        while (done < count) {
            const ssize_t n = pread(static_cast<int>(stream->descriptor.value), buffer + done, count - done,
                                    static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            done += static_cast<unsigned long>(n);
        }
        return done;
    }

    static void closeStream(FT_Stream stream)
    {
        ::close(static_cast<int>(stream->descriptor.value));
        delete stream;
    }

    std::mutex _mutex;
    FT_Library _library = nullptr;
    bool _failed = false;
    std::map<std::string, FT_Face> _faces;
};

FontLibrary& fontLibrary()
{
    static FontLibrary library;
    return library;
}

// UTF-8 to code points; malformed bytes become U+FFFD.
std::u32string decodeUtf8(const char* text)
{
    std::u32string out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        const unsigned char lead = *p;
        int extra = 0;
        char32_t cp = 0;
        if (lead < 0x80) {
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            cp = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            cp = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            cp = lead & 0x07;
        } else {
            out.push_back(kReplacementCharacter);
            ++p;
            continue;
        }
        ++p;
        int taken = 0;
        while (taken < extra && (*p & 0xC0) == 0x80) {
            cp = (cp << 6) | (*p & 0x3F);
            ++p;
            ++taken;
        }
        out.push_back(taken == extra ? cp : kReplacementCharacter);
    }
    return out;
}

// One character of a paragraph: its glyph and advance (26.6 pixels).
struct Item {
    FT_UInt glyph = 0;
    FT_Pos advance = 0;
    bool space = false;
};

// A laid-out line: a run of items and each one's pen position from the
// line's start (26.6), and the width up to the end of its last non-space item.
struct Line {
    std::vector<FT_UInt> glyphs;
    std::vector<FT_Pos> pens;
    FT_Pos width = 0;
};

class Layout {
public:
    explicit Layout(FT_Face face) : _face(face), _kerning(FT_HAS_KERNING(face)) {}

    // Breaks the text into lines no wider than maxWidth (26.6; 0 for
    // unbounded): at newlines, after runs of spaces, and inside a word that
    // does not fit a line on its own.
    void build(const std::u32string& text, FT_Pos maxWidth)
    {
        std::vector<Item> paragraph;
        for (size_t i = 0; i <= text.size(); ++i) {
            if (i == text.size() || text[i] == U'\n') {
                breakParagraph(paragraph, maxWidth);
                paragraph.clear();
                continue;
            }
            if (text[i] == U'\r') {
                continue;
            }
            Item item;
            item.space = text[i] == U' ' || text[i] == U'\t';
            const char32_t cp = text[i] == U'\t' ? U' ' : text[i];
            item.glyph = FT_Get_Char_Index(_face, cp);
            if (FT_Load_Glyph(_face, item.glyph, FT_LOAD_DEFAULT) == 0) {
                item.advance = _face->glyph->advance.x;
            }
            paragraph.push_back(item);
        }
    }

    const std::vector<Line>& lines() const { return _lines; }

    // The widest line, in whole pixels (rounded up).
    int width() const
    {
        FT_Pos widest = 0;
        for (const Line& line : _lines) {
            widest = std::max(widest, line.width);
        }
        return static_cast<int>((widest + 63) >> 6);
    }

    // Lines times the font's line height, in whole pixels (rounded up).
    int height() const
    {
        const int64_t total = static_cast<int64_t>(_lines.size()) * _face->size->metrics.height;
        return static_cast<int>((total + 63) >> 6);
    }

private:
    FT_Pos kerning(FT_UInt left, FT_UInt right) const
    {
        if (!_kerning || left == 0 || right == 0) {
            return 0;
        }
        FT_Vector delta{0, 0};
        FT_Get_Kerning(_face, left, right, FT_KERNING_DEFAULT, &delta);
        return delta.x;
    }

    void breakParagraph(const std::vector<Item>& items, FT_Pos maxWidth)
    {
        size_t start = 0;
        do {
            Line line;
            size_t breakAfterSpaces = start; // a line may end after a run of spaces
            FT_Pos pen = 0;
            FT_UInt previous = 0;
            size_t i = start;
            for (; i < items.size(); ++i) {
                const Item& item = items[i];
                const FT_Pos x = pen + kerning(previous, item.glyph);
                if (!item.space && maxWidth > 0 && x + item.advance > maxWidth && i > start) {
                    break;
                }
                line.glyphs.push_back(item.glyph);
                line.pens.push_back(x);
                pen = x + item.advance;
                previous = item.glyph;
                if (item.space && (i + 1 == items.size() || !items[i + 1].space)) {
                    breakAfterSpaces = i + 1;
                }
            }
            // A word that overflows moves to the next line whole, unless it
            // is the line's only word: then it is cut where it overflowed.
            const size_t end = (i < items.size() && breakAfterSpaces > start) ? breakAfterSpaces : i;
            line.glyphs.resize(end - start);
            line.pens.resize(end - start);
            for (size_t k = end; k > start; --k) {
                if (!items[k - 1].space) {
                    line.width = line.pens[k - 1 - start] + items[k - 1].advance;
                    break;
                }
            }
            _lines.push_back(std::move(line));
            start = end;
        } while (start < items.size());
    }

    FT_Face _face;
    bool _kerning;
    std::vector<Line> _lines;
};

// Premultiplied RGBA pixels, rows from the top.
struct Canvas {
    unsigned char* pixels;
    int width;
    int height;
};

// Draws a glyph's coverage at (left, top) in `color` (straight RGBA, 0-255),
// source over destination, clipped to the canvas.
void blendCoverage(const Canvas& canvas, const FT_Bitmap& bitmap, int left, int top, const uint8_t color[4])
{
    const int rows = static_cast<int>(bitmap.rows);
    const int columns = static_cast<int>(bitmap.width);
    const int pitch = bitmap.pitch;
    for (int row = 0; row < rows; ++row) {
        const int y = top + row;
        if (y < 0 || y >= canvas.height) {
            continue;
        }
        const unsigned char* source = bitmap.buffer + (pitch >= 0 ? row * pitch : (rows - 1 - row) * -pitch);
        unsigned char* target = canvas.pixels + (static_cast<size_t>(y) * canvas.width) * 4;
        for (int column = 0; column < columns; ++column) {
            const int x = left + column;
            if (x < 0 || x >= canvas.width) {
                continue;
            }
            unsigned coverage = 0;
            if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
                coverage = (source[column >> 3] & (0x80 >> (column & 7))) ? 255 : 0;
            } else {
                coverage = source[column];
            }
            if (coverage == 0) {
                continue;
            }
            const unsigned alpha = (color[3] * coverage + 127) / 255;
            unsigned char* pixel = target + static_cast<size_t>(x) * 4;
            for (int c = 0; c < 3; ++c) {
                const unsigned src = (color[c] * alpha + 127) / 255;
                pixel[c] = static_cast<unsigned char>(src + (pixel[c] * (255 - alpha) + 127) / 255);
            }
            pixel[3] = static_cast<unsigned char>(alpha + (pixel[3] * (255 - alpha) + 127) / 255);
        }
    }
}

// Draws every line; with a stroker, the glyphs' outlines instead of their
// insides.
void drawLines(const Canvas& canvas, FT_Face face, const Layout& layout, FT_Stroker stroker, const uint8_t color[4],
               int left, int boxWidth, int top, int horizontal)
{
    const FT_Pos lineHeight = face->size->metrics.height;
    const FT_Pos ascender = face->size->metrics.ascender;
    FT_Pos baseline = static_cast<FT_Pos>(top) * 64 + ascender;
    for (const Line& line : layout.lines()) {
        const int lineWidth = static_cast<int>((line.width + 63) >> 6);
        int x = left;
        if (horizontal == kHorizontalCenter) {
            x += (boxWidth - lineWidth) / 2;
        } else if (horizontal == kHorizontalRight) {
            x += boxWidth - lineWidth;
        }
        const int baselineY = static_cast<int>((baseline + 32) >> 6);
        for (size_t i = 0; i < line.glyphs.size(); ++i) {
            if (FT_Load_Glyph(face, line.glyphs[i], FT_LOAD_DEFAULT) != 0) {
                continue;
            }
            FT_Glyph glyph = nullptr;
            if (FT_Get_Glyph(face->glyph, &glyph) != 0) {
                continue;
            }
            if (stroker && glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
                FT_Glyph_Stroke(&glyph, stroker, 1);
            }
            if (FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0) {
                const auto* bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(glyph);
                const int penX = x + static_cast<int>((line.pens[i] + 32) >> 6);
                blendCoverage(canvas, bitmapGlyph->bitmap, penX + bitmapGlyph->left, baselineY - bitmapGlyph->top,
                              color);
            }
            FT_Done_Glyph(glyph);
        }
        baseline += lineHeight;
    }
}

// A box side in whole pixels: truncated, never negative.
int boxSide(float side)
{
    return side > 0 ? static_cast<int>(std::min(side, 2147483520.0f)) : 0;
}

} // namespace

Data drawSystemFontText(const char* text, const FontDefinition& def, int alignmentCode, int maxSide, int& width,
                        int& height)
{
    if (!text) {
        return Data();
    }
    if (def.fontSize <= 0) {
        e2d::log("SystemFontText: font size %d of \"%s\" is not drawable", def.fontSize, def.fontName.c_str());
        return Data();
    }
    FontLibrary& library = fontLibrary();
    std::lock_guard<std::mutex> lock(library.mutex());
    FT_Face face = library.findFace(def.fontName);
    if (!face) {
        e2d::log("SystemFontText: no usable font for \"%s\" (nor the system font %s)", def.fontName.c_str(),
                 kFallbackFamily);
        return Data();
    }
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(def.fontSize)) != 0) {
        e2d::log("SystemFontText: font \"%s\" cannot be sized to %d pixels", def.fontName.c_str(), def.fontSize);
        return Data();
    }

    // Measure within the box, then size the bitmap: the box where it is
    // larger than the text, grown by the stroke on every side.
    const int boxWidth = boxSide(def.dimensions.width);
    const int boxHeight = boxSide(def.dimensions.height);
    Layout layout(face);
    layout.build(decodeUtf8(text), static_cast<FT_Pos>(boxWidth) * 64);
    const int textWidth = layout.width();
    const int textHeight = layout.height();

    const int vertical = (alignmentCode >> 4) & 0x0F;
    int startLine = 0;
    if (boxHeight > textHeight && vertical == kVerticalCenter) {
        startLine = (boxHeight - textHeight) / 2;
    } else if (boxHeight > textHeight && vertical == kVerticalBottom) {
        startLine = boxHeight - textHeight;
    }
    const int64_t innerWidth = boxWidth > textWidth ? boxWidth : textWidth;
    const int64_t innerHeight = boxHeight > textHeight ? boxHeight : textHeight;
    const int inset = def.strokeEnabled && def.strokeSize > 0 ? static_cast<int>(std::ceil(def.strokeSize)) : 0;
    const int64_t bitmapWidth = innerWidth + 2 * static_cast<int64_t>(inset);
    const int64_t bitmapHeight = innerHeight + 2 * static_cast<int64_t>(inset);
    if (bitmapWidth <= 0 || bitmapHeight <= 0) {
        e2d::log("SystemFontText: \"%.32s\" measures nothing", text);
        return Data();
    }
    if (bitmapWidth > maxSide || bitmapHeight > maxSide) {
        e2d::log("SystemFontText: \"%.32s\" needs a %lld x %lld bitmap, above the largest side %d", text,
                 static_cast<long long>(bitmapWidth), static_cast<long long>(bitmapHeight), maxSide);
        return Data();
    }

    const size_t bytes = static_cast<size_t>(bitmapWidth) * static_cast<size_t>(bitmapHeight) * 4;
    auto* pixels = static_cast<unsigned char*>(std::calloc(bytes, 1));
    if (!pixels) {
        e2d::log("SystemFontText: cannot allocate %zu bytes for \"%.32s\"", bytes, text);
        return Data();
    }
    const Canvas canvas{pixels, static_cast<int>(bitmapWidth), static_cast<int>(bitmapHeight)};
    const int horizontal = alignmentCode & 0x0F;
    const int top = inset + startLine;

    if (inset > 0) {
        FT_Stroker stroker = nullptr;
        if (FT_Stroker_New(face->glyph->library, &stroker) == 0) {
            // The outline is centred on the glyph's edge, strokeSize wide.
            FT_Stroker_Set(stroker, static_cast<FT_Fixed>(def.strokeSize * 32.0f), FT_STROKER_LINECAP_ROUND,
                           FT_STROKER_LINEJOIN_ROUND, 0);
            const uint8_t strokeColor[4] = {def.strokeColor.r, def.strokeColor.g, def.strokeColor.b,
                                            def.strokeAlpha};
            drawLines(canvas, face, layout, stroker, strokeColor, inset, static_cast<int>(innerWidth), top,
                      horizontal);
            FT_Stroker_Done(stroker);
        }
    }
    const uint8_t fillColor[4] = {def.fontFillColor.r, def.fontFillColor.g, def.fontFillColor.b, def.fontAlpha};
    drawLines(canvas, face, layout, nullptr, fillColor, inset, static_cast<int>(innerWidth), top, horizontal);

    Data data;
    data.fastSet(pixels, static_cast<ssize_t>(bytes));
    width = canvas.width;
    height = canvas.height;
    return data;
}

} // namespace e2d
