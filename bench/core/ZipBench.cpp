// Inflating and base64 decoding through the engine, each beside the same work
// done without it: zlib called directly into a buffer of the known size, and
// a plain table-driven base64 decoder.

#include "bench/support/BenchMain.h"
#include "engine/core/Base64.h"
#include "engine/core/ZipUtils.h"

#include <zlib.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

constexpr int kInflateSize = 1 << 20;  // an RGBA texture of 512 x 512
// What a packed image file may inflate to (Image::kMaxFileBytes).
constexpr size_t kImageFileBound = (size_t(256) << 20) + (size_t(1) << 20);
constexpr int kBase64Size = 48 * 1024; // decoded bytes of an embedded particle texture

// Texture-like data: smooth runs with some noise, so it compresses about 4:1.
Bytes sampleBytes(size_t size)
{
    // A fixed seed gives the same bytes on every run, so the two inflate benchmarks and the two
    // base64 benchmarks always work on identical input.
    std::mt19937 rng(42);
    Bytes out(size);
    unsigned char value = 0;
    for (size_t i = 0; i < size; ++i) {
        // About one byte in eight picks a new random base value, which makes the smooth runs
        // between the noisy jumps.
        if (rng() % 8 == 0) {
            value = static_cast<unsigned char>(rng());
        }
        // The low two bits of the index add a repeating ramp to the base, so a base of 10 gives
        // 10, 11, 12, 13, 10, and so on.
        out[i] = static_cast<unsigned char>(value + (i & 3));
    }
    return out;
}

Bytes gzipBytes(const Bytes& plain)
{
    z_stream s{};
    // Window bits of 15 + 16 ask zlib for a gzip wrapper rather than a zlib header.
    deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst-case compressed size, so a single deflate call with Z_FINISH
    // can write the whole stream into this buffer.
    Bytes out(deflateBound(&s, plain.size()) + 32);
    s.next_in = const_cast<Bytef*>(plain.data());
    s.avail_in = static_cast<uInt>(plain.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, Z_FINISH);
    // After Z_FINISH, total_out is the compressed length, so the spare capacity is trimmed off.
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

const Bytes& packedSample()
{
    // The function-local static compresses once, on the first call, which happens before the
    // timing loop begins.
    static const Bytes packed = gzipBytes(sampleBytes(kInflateSize));
    return packed;
}

std::string base64Sample()
{
    const Bytes plain = sampleBytes(kBase64Size);
    char* text = nullptr;
    // The encoded text comes back through text and is released with std::free two lines below.
    const int length = e2d::base64Encode(plain.data(), static_cast<unsigned int>(plain.size()), &text);
    std::string result(text, static_cast<size_t>(length));
    std::free(text);
    // Wrapped at 64 columns, as base64 in property lists usually is.
    std::string wrapped;
    // For standard base64, the 49152 plain bytes become 65536 characters, which this loop splits
    // into 1024 lines of 64.
    for (size_t i = 0; i < result.size(); i += 64) {
        wrapped += result.substr(i, 64) + "\n";
    }
    return wrapped;
}

const std::string& encodedSample()
{
    static const std::string text = base64Sample();
    return text;
}

void BM_InflateEngine(benchmark::State& state)
{
    const Bytes& packed = packedSample();
    for (auto _ : state) {
        unsigned char* out = nullptr;
        // The image file bound is passed as the limit, and the engine hands its output buffer back
        // through out.
        const ssize_t length =
            e2d::ZipUtils::inflateMemory(packed.data(), static_cast<ssize_t>(packed.size()), &out, kImageFileBound);
        benchmark::DoNotOptimize(length);
        std::free(out);
    }
    // Both inflate benchmarks report inflated bytes, so their throughputs compare directly.
    state.SetBytesProcessed(state.iterations() * kInflateSize);
}
BENCHMARK(BM_InflateEngine);

void BM_InflateZlibDirect(benchmark::State& state)
{
    const Bytes& packed = packedSample();
    for (auto _ : state) {
        // Because the inflated size is known in advance, this path needs one allocation and one
        // inflate call.
        auto* out = static_cast<unsigned char*>(std::malloc(kInflateSize));
        z_stream s{};
        // Window bits of 15 + 32 let zlib detect a zlib or gzip header on its own.
        inflateInit2(&s, 15 + 32);
        s.next_in = const_cast<Bytef*>(packed.data());
        s.avail_in = static_cast<uInt>(packed.size());
        s.next_out = out;
        s.avail_out = kInflateSize;
        const int err = inflate(&s, Z_FINISH);
        benchmark::DoNotOptimize(err);
        inflateEnd(&s);
        std::free(out);
    }
    state.SetBytesProcessed(state.iterations() * kInflateSize);
}
BENCHMARK(BM_InflateZlibDirect);

void BM_Base64Engine(benchmark::State& state)
{
    const std::string& text = encodedSample();
    for (auto _ : state) {
        unsigned char* out = nullptr;
        const int length = e2d::base64Decode(reinterpret_cast<const unsigned char*>(text.data()),
                                             static_cast<unsigned int>(text.size()), &out);
        benchmark::DoNotOptimize(length);
        std::free(out);
    }
    state.SetBytesProcessed(state.iterations() * kBase64Size);
}
BENCHMARK(BM_Base64Engine);

// The straightforward decoder: one table lookup per character, foreign bytes
// skipped, stops at '='.
int simpleBase64Decode(const std::string& text, unsigned char** out)
{
    static const std::vector<int> table = [] {
        std::vector<int> t(256, -1);
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i) {
            t[static_cast<unsigned char>(alphabet[i])] = i;
        }
        return t;
    }();
    *out = static_cast<unsigned char*>(std::malloc(text.size() * 3 / 4 + 1));
    unsigned char* p = *out;
    unsigned int bits = 0;
    int count = 0;
    for (unsigned char c : text) {
        if (c == '=') {
            break;
        }
        const int v = table[c];
        if (v < 0) {
            continue;
        }
        // Each character adds six bits, so after four characters bits holds exactly 24 bits, which
        // split into three bytes.
        bits = (bits << 6) | static_cast<unsigned int>(v);
        if (++count == 4) {
            *p++ = static_cast<unsigned char>(bits >> 16);
            *p++ = static_cast<unsigned char>(bits >> 8);
            *p++ = static_cast<unsigned char>(bits);
            count = 0;
            bits = 0;
        }
    }
    // A leftover group of two characters holds 12 bits, whose top eight come from a shift of 4;
    // three characters hold 18 bits, giving shifts of 10 and 2.
    if (count == 2) {
        *p++ = static_cast<unsigned char>(bits >> 4);
    } else if (count == 3) {
        *p++ = static_cast<unsigned char>(bits >> 10);
        *p++ = static_cast<unsigned char>(bits >> 2);
    }
    // The returned length counts only the bytes written, never the whole allocation.
    return static_cast<int>(p - *out);
}

void BM_Base64Simple(benchmark::State& state)
{
    const std::string& text = encodedSample();
    for (auto _ : state) {
        unsigned char* out = nullptr;
        const int length = simpleBase64Decode(text, &out);
        benchmark::DoNotOptimize(length);
        std::free(out);
    }
    state.SetBytesProcessed(state.iterations() * kBase64Size);
}
BENCHMARK(BM_Base64Simple);

// The engine's inflate time is compared with the direct zlib time against a bound of 1.15.
E2D_BENCH_RATIO("inflate_engine_over_zlib", "BM_InflateEngine", "BM_InflateZlibDirect", "<=", 1.15);
E2D_BENCH_RATIO("base64_engine_over_simple", "BM_Base64Engine", "BM_Base64Simple", "<=", 1.25);

} // namespace

E2D_BENCH_MAIN()
