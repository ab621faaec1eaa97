// Packed bytes: an E2Z container (plain or enciphered), or a zlib or gzip stream.
#include "engine/core/ZipUtils.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Small enough that a bomb fails fast, large enough for every seed.
constexpr size_t kBound = size_t(8) << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto length = static_cast<ssize_t>(size);
    unsigned char* out = nullptr;
    if (e2d::ZipUtils::isE2ZBuffer(data, length)) {
        // Enciphered containers are deciphered in place.
        std::vector<unsigned char> copy(data, data + size);
        e2d::ZipUtils::inflateE2ZBuffer(copy.data(), length, &out, kBound);
    } else {
        e2d::ZipUtils::inflateMemoryWithHint(data, length, &out, 64, kBound);
    }
    std::free(out);
    return 0;
}
