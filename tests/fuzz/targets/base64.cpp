// base64 text decoded; what decodes encodes back to the same bytes.
#include "engine/core/Base64.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

// Each input is decoded, and whatever decodes to at least one byte must survive an encode and a
// second decode unchanged.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    unsigned char* decoded = nullptr;
    // The decoder allocates the output into decoded and returns its length; a length of zero or
    // less skips the round trip.
    const int length = e2d::base64Decode(data, static_cast<unsigned int>(size), &decoded);
    if (decoded && length > 0) {
        char* encoded = nullptr;
        const int encodedLength = e2d::base64Encode(decoded, static_cast<unsigned int>(length), &encoded);
        unsigned char* again = nullptr;
        const int againLength =
            e2d::base64Decode(reinterpret_cast<unsigned char*>(encoded), static_cast<unsigned int>(encodedLength), &again);
        // Aborting makes libFuzzer report the input when the second decode differs from the first
        // in length or in any byte.
        if (againLength != length || std::memcmp(again, decoded, static_cast<size_t>(length)) != 0) {
            std::abort();
        }
        std::free(again);
        std::free(encoded);
    }
    // Freed whether or not the round trip ran, since the decode may have set decoded even when the
    // length is not positive.
    std::free(decoded);
    return 0;
}
