// Deciphering a 4 MiB enciphered resource beside a plain memcpy of the same
// bytes: the file-data hook's work (deciphered in place, then moved to the
// front of the buffer), and the copying xxteaDecrypt.

#include "bench/support/BenchMain.h"
#include "engine/platform/FileUtils.h"
#include "game/Application/FileCipherSettings.h"
#include "game/Application/FileDecoder.h"
#include "game/Application/XXTEA.h"

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

// 4u << 20 is 4,194,304 bytes; every throughput below divides this plaintext size by a
// per-iteration time.
constexpr size_t kPlainSize = 4u << 20;
// The lower bound, in MB/s, that the decode throughput is checked against at the end.
constexpr double kTargetMegabytesPerSecond = 380;

// Built once and shared by all three cases, so each of them works on the same bytes.
struct Sample {
    std::vector<unsigned char> plain;
    std::vector<unsigned char> cipher;   // the ciphertext alone
    std::vector<unsigned char> resource; // signature + ciphertext, as a file holds it
};

const unsigned char* keyBytes()
{
    return reinterpret_cast<const unsigned char*>(geFileCipher::getResourceKey().data());
}

const Sample& sample()
{
    // The static is built on the first call, which each case makes before its timed loop, so
    // encrypting 4 MiB is never timed; the fixed seed gives the same plaintext on every run.
    static const Sample s = [] {
        Sample made;
        std::mt19937 rng(11);
        made.plain.resize(kPlainSize);
        for (unsigned char& byte : made.plain) {
            byte = static_cast<unsigned char>(rng());
        }
        size_t length = 0;
        // length receives the ciphertext's size; the buffer is copied into made.cipher and then
        // released with std::free.
        unsigned char* cipher = xxteaEncrypt(made.plain.data(), made.plain.size(), keyBytes(),
                                             geFileCipher::kKeyLength, &length);
        made.cipher.assign(cipher, cipher + length);
        std::free(cipher);
        const std::string& signature = geFileCipher::getResourceSignature();
        made.resource.assign(signature.begin(), signature.end());
        made.resource.insert(made.resource.end(), made.cipher.begin(), made.cipher.end());
        return made;
    }();
    return s;
}

// The hook on a freshly read file buffer (the read itself is not timed).
void BM_DecodeEncipheredResource(benchmark::State& state)
{
    const Sample& s = sample();
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh copy is made each iteration, with timing paused, because the hook deciphers the
        // buffer in place and each pass needs the enciphered bytes.
        auto* file = static_cast<unsigned char*>(std::malloc(s.resource.size()));
        std::memcpy(file, s.resource.data(), s.resource.size());
        state.ResumeTiming();
        // size goes in as the resource length, signature included, and comes back as the plaintext
        // length, which must be exactly kPlainSize.
        ssize_t size = static_cast<ssize_t>(s.resource.size());
        unsigned char* plain = decodeFileData(file, size, &size, "bench.dat", e2d::FileUtils::kMaxFileBytes);
        benchmark::DoNotOptimize(plain);
        state.PauseTiming();
        // This check runs with timing paused, so the 4 MiB comparison is not counted.
        if (size != static_cast<ssize_t>(kPlainSize) || std::memcmp(plain, s.plain.data(), kPlainSize) != 0) {
            state.SkipWithError("deciphering failed");
        }
        std::free(plain);
        state.ResumeTiming();
    }
    // Bytes are credited at the plaintext size in all three cases, so their throughputs compare
    // directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kPlainSize));
}
BENCHMARK(BM_DecodeEncipheredResource)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_XxteaDecrypt(benchmark::State& state)
{
    const Sample& s = sample();
    for (auto _ : state) {
        size_t length = 0;
        unsigned char* plain = xxteaDecrypt(s.cipher.data(), s.cipher.size(), keyBytes(), geFileCipher::kKeyLength,
                                            &length);
        benchmark::DoNotOptimize(plain);
        if (length != kPlainSize) {
            state.SkipWithError("deciphering failed");
        }
        std::free(plain);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kPlainSize));
}
BENCHMARK(BM_XxteaDecrypt)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_Memcpy(benchmark::State& state)
{
    const Sample& s = sample();
    // The target is allocated once, outside the timed loop, so only the copy is measured;
    // ClobberMemory keeps the stores from being dropped.
    std::vector<unsigned char> target(s.cipher.size());
    for (auto _ : state) {
        std::memcpy(target.data(), s.cipher.data(), s.cipher.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kPlainSize));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    int status = e2d::bench::runBenchmarks(argc, argv);
    // These names carry the suffix the library adds for MinTime(1.0), so changing a case's MinTime
    // changes the name to look up here.
    const double decipherNanos = e2d::bench::nanosPerIteration("BM_DecodeEncipheredResource/min_time:1.000");
    const double copyingNanos = e2d::bench::nanosPerIteration("BM_XxteaDecrypt/min_time:1.000");
    const double copyNanos = e2d::bench::nanosPerIteration("BM_Memcpy/min_time:1.000");
    if (decipherNanos > 0 && copyNanos > 0) {
        // Bytes per nanosecond times 1e3 is MB/s, with MB as 10^6 bytes: 4,194,304 bytes in 10 ms
        // (1e7 ns) gives 419.4 MB/s.
        const double megabytesPerSecond = static_cast<double>(kPlainSize) / decipherNanos * 1e3;
        e2d::bench::report("xxtea_decipher_4MiB_throughput", megabytesPerSecond, "MB/s");
        e2d::bench::report("xxtea_decrypt_copying_4MiB_throughput", static_cast<double>(kPlainSize) / copyingNanos * 1e3,
                           "MB/s");
        e2d::bench::report("memcpy_4MiB_throughput", static_cast<double>(kPlainSize) / copyNanos * 1e3, "MB/s");
        e2d::bench::report("xxtea_decipher_over_memcpy", decipherNanos / copyNanos, "x");
        e2d::bench::ratio("xxtea_decipher_MB_per_s", megabytesPerSecond, ">=", kTargetMegabytesPerSecond);
    }
    return status;
}
