/*
 * Builds small image files in memory for the image tests. PNG, JPEG, TIFF and WebP go through
 * their libraries' encoders. TGA, PVR v2 and v3, DDS, KTX and PKM headers are laid out byte by
 * byte with the little- and big-endian writers and concat. One private deflate helper produces
 * both the gzip stream and the zlib body inside the E2Z container. Every builder returns a new
 * Bytes vector; only makeTiff touches disk, writing a file in the given folder and reading it
 * back.
 */
#include "tests/engine/platform/ImageFixtures.h"

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <webp/encode.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace e2d::test {

// Appends the low byte and then the high byte, so 0x1234 becomes 34 12.
void putLE16(Bytes& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// Built from two little-endian halves with the low half first, so 0x11223344 appends 44 33 22 11.
void putLE32(Bytes& out, uint32_t v)
{
    putLE16(out, static_cast<uint16_t>(v));
    putLE16(out, static_cast<uint16_t>(v >> 16));
}

// Most significant byte first, so 0x1234 appends 12 34.
void putBE16(Bytes& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// High half first, so 0x11223344 appends 11 22 33 44.
void putBE32(Bytes& out, uint32_t v)
{
    putBE16(out, static_cast<uint16_t>(v >> 16));
    putBE16(out, static_cast<uint16_t>(v));
}

// Takes `a` by value, so the caller's vector is left as it was; the result is a's bytes followed
// by b's.
Bytes concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Returns `times` copies of `unit` back to back; zero times or an empty unit gives an empty
// vector.
Bytes repeat(const Bytes& unit, size_t times)
{
    Bytes out;
    for (size_t i = 0; i < times; ++i) {
        out.insert(out.end(), unit.begin(), unit.end());
    }
    return out;
}

namespace {

// libpng write callback: the io pointer is the Bytes vector passed to png_set_write_fn, and each
// piece of encoded output is appended to it in order.
void pngWrite(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Nothing is buffered outside the vector, so a flush has nothing to do.
void pngFlush(png_structp) {}

} // namespace

// Encodes one non-interlaced PNG into a vector. Each row is rows.size() / height bytes, so `rows`
// must hold exactly `height` rows of equal length; for example, 2 x 1 RGBA at 8 bits needs 8 bytes
// and 1 x 1 RGB at 16 bits needs 6.
Bytes makePng(int width, int height, int colorType, int bitDepth, const Bytes& rows, const Bytes& palette,
              const Bytes& transparency)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by longjmp back to this point; the structs are freed here and the
    // failure becomes an exception that the test sees.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("PNG fixture");
    }
    png_set_write_fn(png, &out, pngWrite, pngFlush);
    png_set_IHDR(png, info, width, height, bitDepth, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> colours;
    // Palette bytes are read as RGB triples, and one or two trailing bytes that don't form a whole
    // triple are ignored, so 7 bytes give 2 entries.
    for (size_t i = 0; i + 2 < palette.size(); i += 3) {
        colours.push_back({palette[i], palette[i + 1], palette[i + 2]});
    }
    // PLTE is written only when at least one entry exists, so images without a palette get no PLTE
    // chunk.
    if (!colours.empty()) {
        png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
    }
    if (!transparency.empty()) {
        // Gives one alpha value per palette entry; the null last argument means no single
        // transparent colour is set.
        png_set_tRNS(png, info, transparency.data(), static_cast<int>(transparency.size()), nullptr);
    }
    png_write_info(png, info);
    const size_t rowBytes = rows.size() / height;
    for (int y = 0; y < height; ++y) {
        png_write_row(png, rows.data() + y * rowBytes);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Compresses into a libjpeg memory destination; `pixels` must hold width * components bytes per
// scanline, from top to bottom. One component is encoded as greyscale, and any other count as RGB.
Bytes makeJpeg(int width, int height, int components, const Bytes& pixels, int quality)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the buffer and sets `size` when compression finishes; the buffer is copied
    // out and then released with free.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space, so they are set after it; the quality is set after
    // the defaults so they don't overwrite it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // Writes one scanline per call, and next_scanline gives the offset of the next row; for
    // example, row 2 of an 8-wide RGB image starts at 2 * 8 * 3 = 48.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + cinfo.next_scanline * width * components);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// libtiff writes to a path, so the image goes to folder + "fixture.tif" and the file is then read
// back whole. `folder` must end with a separator, and each call overwrites the same file.
Bytes makeTiff(int width, int height, const Bytes& rgba, const std::string& folder)
{
    std::string path = folder + "fixture.tif";
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) {
        throw std::runtime_error("TIFF fixture");
    }
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    // Marks the fourth sample as unassociated alpha, so the colour samples are stored without
    // being multiplied by alpha.
    uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    // All rows go into a single strip.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    for (int y = 0; y < height; ++y) {
        // Row y starts at y * width * 4 in `rgba`.
        TIFFWriteScanline(tif, const_cast<uint8_t*>(rgba.data() + y * width * 4), y, 0);
    }
    // The file is closed before it is read back, so that libtiff has finished writing it.
    TIFFClose(tif);
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Lossless RGBA encoding with a row stride of width * 4. The encoder's buffer is copied into the
// result and then freed with WebPFree.
Bytes makeWebp(int width, int height, const Bytes& rgba)
{
    uint8_t* output = nullptr;
    size_t size = WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &output);
    Bytes out(output, output + size);
    WebPFree(output);
    return out;
}

// Lays out the 18-byte TGA header: ID length at byte 0, image type at 2, width and height
// little-endian at 12 and 14, bits per pixel at 16 and the descriptor at 17. All other bytes,
// including the colour map fields, stay zero. idLength filler bytes of 'i' follow, so the result
// is 18 + idLength bytes long.
Bytes tgaHeader(uint8_t type, uint16_t width, uint16_t height, uint8_t depth, uint8_t descriptor, uint8_t idLength)
{
    Bytes h(18, 0);
    h[0] = idLength;
    h[2] = type;
    h[12] = static_cast<uint8_t>(width);
    h[13] = static_cast<uint8_t>(width >> 8);
    h[14] = static_cast<uint8_t>(height);
    h[15] = static_cast<uint8_t>(height >> 8);
    h[16] = depth;
    h[17] = descriptor;
    h.insert(h.end(), idLength, 'i');
    return h;
}

namespace {

// Runs a single deflate call with Z_FINISH into a buffer sized by deflateBound plus slack, so the
// whole stream fits in one pass; the buffer is then trimmed to total_out. windowBits picks the
// wrapper: 15 gives a zlib header and 15 + 16 gives a gzip one.
Bytes deflateBytes(const Bytes& bytes, int windowBits)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&stream, bytes.size()) + 32);
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

} // namespace

// Adding 16 to windowBits makes zlib write a gzip header and trailer in place of the zlib ones.
Bytes gzipWrap(const Bytes& bytes)
{
    return deflateBytes(bytes, 15 + 16);
}

// E2Z layout: the 4-byte tag, two big-endian 16-bit fields, a 32-bit reserved word and the
// big-endian uncompressed length, 16 bytes in all, followed by a zlib stream. For example, 100
// input bytes give the length field 00 00 00 64.
Bytes e2zWrap(const Bytes& bytes)
{
    Bytes out = {'E', '2', 'Z', '!'};
    putBE16(out, 0); // zlib
    putBE16(out, 2); // version
    putBE32(out, 0); // reserved
    putBE32(out, static_cast<uint32_t>(bytes.size()));
    return concat(out, deflateBytes(bytes, 15));
}

// Writes 13 little-endian words (52 bytes): header size, height, width, a zero word, pixel type,
// data length, five zeros, the tag and a 1. The body follows. The data-length word is body.size()
// unless declaredLength is given, which lets a header disagree with its body.
Bytes makePvr2(uint32_t width, uint32_t height, uint32_t pixelType, const Bytes& body, uint32_t declaredLength)
{
    Bytes out;
    putLE32(out, 52);
    putLE32(out, height);
    putLE32(out, width);
    putLE32(out, 0);
    putLE32(out, pixelType);
    putLE32(out, declaredLength == UINT32_MAX ? static_cast<uint32_t>(body.size()) : declaredLength);
    for (int i = 0; i < 5; ++i) {
        putLE32(out, 0);
    }
    out.insert(out.end(), {'P', 'V', 'R', '!'});
    putLE32(out, 1);
    return concat(out, body);
}

// Writes a 52-byte header of 13 little-endian words, then the metadata, then the body. The 64-bit
// pixel format is stored low word first. Height is at offset 24, width at 28, the level count at
// 44 and the metadata length, taken from `metadata`, at 48.
Bytes makePvr3(uint32_t width, uint32_t height, uint64_t pixelFormat, uint32_t levels, const Bytes& body,
               uint32_t flags, const Bytes& metadata)
{
    Bytes out;
    putLE32(out, 0x03525650);
    putLE32(out, flags);
    putLE32(out, static_cast<uint32_t>(pixelFormat));
    putLE32(out, static_cast<uint32_t>(pixelFormat >> 32));
    putLE32(out, 0); // colour space
    putLE32(out, 0); // channel type
    putLE32(out, height);
    putLE32(out, width);
    putLE32(out, 1); // depth
    putLE32(out, 1); // surfaces
    putLE32(out, 1); // faces
    putLE32(out, levels);
    putLE32(out, static_cast<uint32_t>(metadata.size()));
    return concat(concat(out, metadata), body);
}

// Starts from a zero-filled 128-byte header and sets only the tag, the value 124 at offset 4,
// height at 12, width at 16, the mipmap count at 28 and the four-character code at 84. The body
// starts at offset 128, and fourCC must point at four readable bytes.
Bytes makeDds(uint32_t width, uint32_t height, uint32_t mipmaps, const char* fourCC, const Bytes& body)
{
    Bytes out(128, 0);
    std::memcpy(out.data(), "DDS ", 4);
    // Stores a little-endian value in place, because the header is already full size and is not
    // appended to.
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            out[at + i] = static_cast<uint8_t>(v >> (8 * i));
        }
    };
    put(4, 124);
    put(12, height);
    put(16, width);
    put(28, mipmaps);
    std::memcpy(out.data() + 84, fourCC, 4);
    return concat(out, body);
}

// The 12-byte identifier is followed by 13 little-endian words, ending with the level count at 56
// and the key/value length at 60, so the key/value data starts at 64. Each level then follows as
// its 4-byte size and its bytes.
Bytes makeKtx(uint32_t width, uint32_t height, uint32_t internalFormat, const std::vector<Bytes>& levels,
              const Bytes& keyValue)
{
    Bytes out = {0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB, '\r', '\n', 0x1A, '\n'};
    putLE32(out, 0x04030201);
    putLE32(out, 0);              // type
    putLE32(out, 1);              // type size
    putLE32(out, 0);              // format
    putLE32(out, internalFormat); // offset 28
    putLE32(out, 0x1908);         // base internal format
    putLE32(out, width);          // 36
    putLE32(out, height);         // 40
    putLE32(out, 0);              // depth
    putLE32(out, 0);              // array elements
    putLE32(out, 1);              // faces
    putLE32(out, static_cast<uint32_t>(levels.size())); // 56
    putLE32(out, static_cast<uint32_t>(keyValue.size())); // 60
    out = concat(out, keyValue);
    for (const Bytes& level : levels) {
        putLE32(out, static_cast<uint32_t>(level.size()));
        out = concat(out, level);
    }
    return out;
}

// PKM header: the 6-byte tag, a big-endian zero word, the width and height rounded up to multiples
// of 4, then the real width and height. That makes 16 bytes before the blocks; for example, 5 x 3
// is stored padded as 8 x 4.
Bytes makePkm(uint16_t width, uint16_t height, const Bytes& blocks)
{
    Bytes out = {'P', 'K', 'M', ' ', '1', '0'};
    putBE16(out, 0);
    // (width + 3) & ~3 rounds up to the next multiple of 4: 5 becomes 8 and 4 stays 4.
    putBE16(out, static_cast<uint16_t>((width + 3) & ~3));
    putBE16(out, static_cast<uint16_t>((height + 3) & ~3));
    putBE16(out, width);
    putBE16(out, height);
    return concat(out, blocks);
}

} // namespace e2d::test
