// PNG and JPEG decoding of a 1024 x 1024 image through Image, each beside the
// same file decoded by libpng / libjpeg-turbo called directly into a buffer.
// Image's PNG figure includes the premultiplication of the RGBA pixels.

#include "bench/support/BenchMain.h"
#include "engine/platform/Image.h"

#include <jpeglib.h>
#include <png.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

constexpr int kSide = 1024;

// A sprite-sheet-like picture: smooth gradients, some noise, a transparent border.
Bytes samplePixels(int channels)
{
    // The fixed seed makes the picture, and so the encoded files, the same on every run.
    std::mt19937 rng(7);
    Bytes pixels(static_cast<size_t>(kSide) * kSide * channels);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            unsigned char* p = &pixels[(static_cast<size_t>(y) * kSide + x) * channels];
            int noise = static_cast<int>(rng() % 8);
            // Red and green step up by 1 every 4 pixels, wrap at 256 and gain noise of 0 to 7.
            // Blue stays between 28 and 228.
            p[0] = static_cast<unsigned char>((x / 4 + noise) & 0xFF);
            p[1] = static_cast<unsigned char>((y / 4 + noise) & 0xFF);
            p[2] = static_cast<unsigned char>(128 + 100 * std::sin((x + y) * 0.01));
            if (channels == 4) {
                // A 64-pixel border is fully transparent, and inside it alpha runs from 200 to
                // 231.
                bool border = x < 64 || y < 64 || x >= kSide - 64 || y >= kSide - 64;
                p[3] = border ? 0 : static_cast<unsigned char>(200 + (x & 31));
            }
        }
    }
    return pixels;
}

// libpng's write callback appends each chunk to the Bytes vector passed as the io pointer.
void pngWrite(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// A flush has nothing to do, because the output is in memory.
void pngFlush(png_structp) {}

const Bytes& pngFile()
{
    // The file is encoded once, on the first call. The benchmarks make that call before their
    // timed loops.
    static const Bytes file = [] {
        Bytes pixels = samplePixels(4);
        Bytes out;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_set_write_fn(png, &out, pngWrite, pngFlush);
        // The image is 8-bit RGBA and not interlaced, so each row handed to png_write_row is kSide
        // * 4 = 4096 bytes.
        png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < kSide; ++y) {
            png_write_row(png, &pixels[static_cast<size_t>(y) * kSide * 4]);
        }
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        return out;
    }();
    return file;
}

const Bytes& jpegFile()
{
    static const Bytes file = [] {
        Bytes pixels = samplePixels(3);
        jpeg_compress_struct cinfo;
        jpeg_error_mgr jerr;
        cinfo.err = jpeg_std_error(&jerr);
        jpeg_create_compress(&cinfo);
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        // jpeg_mem_dest allocates the buffer with malloc. It is copied into out and then freed
        // below.
        jpeg_mem_dest(&cinfo, &buffer, &size);
        cinfo.image_width = kSide;
        cinfo.image_height = kSide;
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, 90, TRUE);
        jpeg_start_compress(&cinfo, TRUE);
        // jpeg_write_scanlines advances next_scanline, which ends this loop after 1024 rows.
        while (cinfo.next_scanline < cinfo.image_height) {
            JSAMPROW row = &pixels[static_cast<size_t>(cinfo.next_scanline) * kSide * 3];
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        Bytes out(buffer, buffer + size);
        std::free(buffer);
        return out;
    }();
    return file;
}

void decodeThroughImage(benchmark::State& state, const Bytes& file)
{
    for (auto _ : state) {
        // A new Image is made and released on each iteration, so its allocation and teardown count
        // in the figure.
        auto* image = new e2d::Image();
        bool ok = image->initWithImageData(file.data(), static_cast<ssize_t>(file.size()));
        benchmark::DoNotOptimize(ok);
        if (!ok) {
            state.SkipWithError("Image refused the file");
        }
        image->release();
    }
    // kSide * kSide counts pixels, not bytes, so the reported rate is pixels per second. All four
    // cases count the same way, so their rates compare directly.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kSide) * kSide);
}

void BM_PngImage(benchmark::State& state)
{
    decodeThroughImage(state, pngFile());
}
// MinTime(1.0) adds the "/min_time:1.000" suffix that the ratio lines below match on.
BENCHMARK(BM_PngImage)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// A read cursor over the in-memory file for libpng's read callback.
struct PngReader {
    const Bytes* file;
    size_t offset;
};

void pngRead(png_structp png, png_bytep out, png_size_t length)
{
    auto* reader = static_cast<PngReader*>(png_get_io_ptr(png));
    // Each call copies the next length bytes, so successive libpng reads consume the file in
    // order.
    std::memcpy(out, reader->file->data() + reader->offset, length);
    reader->offset += length;
}

void BM_PngLibpngDirect(benchmark::State& state)
{
    const Bytes& file = pngFile();
    for (auto _ : state) {
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        PngReader reader{&file, 0};
        png_set_read_fn(png, &reader, pngRead);
        png_read_info(png, info);
        // No transforms are set, so rows arrive as stored: 4 bytes per pixel, 4096 per row, with
        // no premultiplication.
        const size_t rowBytes = png_get_rowbytes(png, info);
        const png_uint_32 height = png_get_image_height(png, info);
        auto* pixels = static_cast<unsigned char*>(std::malloc(rowBytes * height));
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, pixels + y * rowBytes, nullptr);
        }
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        // Reading one decoded byte keeps the decode from being optimised away.
        benchmark::DoNotOptimize(pixels[rowBytes * height / 2]);
        std::free(pixels);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kSide) * kSide);
}
BENCHMARK(BM_PngLibpngDirect)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_JpegImage(benchmark::State& state)
{
    decodeThroughImage(state, jpegFile());
}
BENCHMARK(BM_JpegImage)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_JpegLibjpegDirect(benchmark::State& state)
{
    const Bytes& file = jpegFile();
    for (auto _ : state) {
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr jerr;
        cinfo.err = jpeg_std_error(&jerr);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
        jpeg_read_header(&cinfo, TRUE);
        // RGB output gives 3 components, so rowBytes is 1024 * 3 = 3072.
        cinfo.out_color_space = JCS_RGB;
        jpeg_start_decompress(&cinfo);
        const size_t rowBytes = static_cast<size_t>(cinfo.output_width) * cinfo.output_components;
        auto* pixels = static_cast<unsigned char*>(std::malloc(rowBytes * cinfo.output_height));
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = pixels + static_cast<size_t>(cinfo.output_scanline) * rowBytes;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        // pixels[rowBytes] is the first byte of the second row.
        benchmark::DoNotOptimize(pixels[rowBytes]);
        std::free(pixels);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kSide) * kSide);
}
BENCHMARK(BM_JpegLibjpegDirect)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Each case runs for at least a second: decodes of a few milliseconds are noisy.
E2D_BENCH_RATIO("png_image_over_libpng", "BM_PngImage/min_time:1.000", "BM_PngLibpngDirect/min_time:1.000", "<=",
                1.05);
// The JPEG check fails unless Image's time is at most 1.05 times the direct libjpeg time. Both
// names must match the registered names, suffix included.
E2D_BENCH_RATIO("jpeg_image_over_libjpeg", "BM_JpegImage/min_time:1.000", "BM_JpegLibjpegDirect/min_time:1.000",
                "<=", 1.05);

} // namespace

E2D_BENCH_MAIN()
