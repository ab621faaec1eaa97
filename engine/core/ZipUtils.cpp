#include "engine/core/ZipUtils.h"

#include "engine/core/ByteOrder.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace e2d {
namespace ZipUtils {

namespace {

// 32 KiB window; +32 lets zlib recognise a zlib or a gzip header.
constexpr int kWindowBitsAutoHeader = 15 + 32;

// The size up to which an output buffer doubles as it fills.
constexpr size_t kDoublingBytes = size_t(1) << 20;

// ---- E2Z container -------------------------------------------------------

constexpr unsigned char kE2ZSignature[] = {'E', '2', 'Z'};
constexpr unsigned char kE2ZPlain = '!';
constexpr unsigned char kE2ZEnciphered = 'p';
constexpr unsigned kE2ZMaxPlainVersion = 2;
constexpr unsigned kE2ZCompressionZlib = 0;
constexpr ssize_t kE2ZCipherStart = 12; // offsets 0-11 stay plain

// ---- E2Z cipher ----------------------------------------------------------
//
// A key stream of 1024 words is derived from the 128-bit key by enciphering
// 1024 zero words with XXTEA. The first 512 payload words are combined with
// consecutive key-stream words; after them only every 64th word is, each with
// the next key-stream word, the position wrapping from 1023 to 0.

constexpr size_t kKeyStreamWords = 1024;
constexpr size_t kFullyCipheredWords = 512;
constexpr size_t kSparseCipherStride = 64;
constexpr uint32_t kXxteaDelta = 0x9E3779B9;

constexpr uint32_t kDefaultCipherKey[4] = {0x4532E5A1, 0x7C19D2B3, 0x1E6F0A94, 0xB85D3C27};

using KeyStream = std::array<uint32_t, kKeyStreamWords>;

struct CipherState {
    std::mutex mutex;
    uint32_t key[4] = {kDefaultCipherKey[0], kDefaultCipherKey[1], kDefaultCipherKey[2],
                       kDefaultCipherKey[3]};
    KeyStream stream{};
    bool streamReady = false;
};

CipherState& cipherState()
{
    static CipherState state;
    return state;
}

void deriveKeyStream(const uint32_t key[4], KeyStream& v)
{
    v.fill(0);
    constexpr size_t n = kKeyStreamWords;
    int rounds = 6 + 52 / static_cast<int>(n);
    uint32_t sum = 0;
    uint32_t z = v[n - 1];
    while (rounds-- > 0) {
        sum += kXxteaDelta;
        const uint32_t e = (sum >> 2) & 3;
        for (size_t p = 0; p < n; ++p) {
            const uint32_t y = v[(p + 1) % n];
            const uint32_t mx = (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^
                                ((sum ^ y) + (key[(p & 3) ^ e] ^ z));
            z = v[p] += mx;
        }
    }
}

KeyStream currentKeyStream()
{
    CipherState& state = cipherState();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.streamReady) {
        deriveKeyStream(state.key, state.stream);
        state.streamReady = true;
    }
    return state.stream;
}

void xorWord(unsigned char* p, uint32_t k)
{
    // Words are little-endian, as on the devices that made the files.
    p[0] ^= static_cast<unsigned char>(k);
    p[1] ^= static_cast<unsigned char>(k >> 8);
    p[2] ^= static_cast<unsigned char>(k >> 16);
    p[3] ^= static_cast<unsigned char>(k >> 24);
}

void failWith(unsigned char** out)
{
    if (out) {
        *out = nullptr;
    }
}

// Inflates into a buffer of `hint` bytes that doubles up to a megabyte and
// then grows to `limit` at once. Output past the limit fails with
// `*tooLong` set.
ssize_t inflateWithin(const unsigned char* in, ssize_t inLength, unsigned char** out, ssize_t hint, size_t limit,
                      bool* tooLong)
{
    failWith(out);
    *tooLong = false;
    if (!in || inLength <= 0 || !out) {
        return 0;
    }
    size_t bufferSize = std::min(static_cast<size_t>(std::max<ssize_t>(hint, 1)), limit);
    auto* buffer = static_cast<unsigned char*>(std::malloc(std::max<size_t>(bufferSize, 1)));
    if (!buffer) {
        return 0;
    }

    z_stream stream{};
    if (inflateInit2(&stream, kWindowBitsAutoHeader) != Z_OK) {
        std::free(buffer);
        return 0;
    }
    // zlib counts input in 32-bit units: feed longer input in slices.
    const unsigned char* nextIn = in;
    size_t inLeft = static_cast<size_t>(inLength);
    auto feed = [&]() {
        const uInt slice = static_cast<uInt>(std::min<size_t>(inLeft, UINT_MAX));
        stream.next_in = const_cast<Bytef*>(nextIn);
        stream.avail_in = slice;
        nextIn += slice;
        inLeft -= slice;
    };
    feed();
    stream.next_out = buffer;
    stream.avail_out = static_cast<uInt>(std::min<size_t>(bufferSize, UINT_MAX));
    size_t produced = 0; // bytes before next_out that are already final
    // Once the buffer is full at the limit, one more byte is asked for here:
    // a stream that gives it is too long, one that ends without it fits.
    unsigned char probe = 0;
    bool probing = false;
    bool grown = false;

    bool ok = false;
    for (;;) {
        const int err = inflate(&stream, Z_NO_FLUSH);
        if (probing && stream.avail_out == 0) {
            *tooLong = true;
            break;
        }
        if (!probing) {
            produced = static_cast<size_t>(stream.next_out - buffer);
        }
        if (err == Z_STREAM_END) {
            ok = true;
            break;
        }
        if (err == Z_NEED_DICT || err == Z_DATA_ERROR || err == Z_MEM_ERROR ||
            err == Z_STREAM_ERROR) {
            break;
        }
        if (stream.avail_in == 0 && inLeft > 0) {
            feed();
            continue;
        }
        if (stream.avail_out > 0) {
            // Room left but nothing more to read: the stream is cut short.
            break;
        }
        if (produced < bufferSize) {
            // The 32-bit output window filled inside a larger buffer.
            stream.avail_out = static_cast<uInt>(std::min<size_t>(bufferSize - produced, UINT_MAX));
            continue;
        }
        if (bufferSize >= limit) {
            stream.next_out = &probe;
            stream.avail_out = 1;
            probing = true;
            continue;
        }
        // A small buffer doubles: the allocator hands small blocks out of
        // memory it holds, where fresh room costs a page fault a page. Past
        // kDoublingBytes, room for the whole bound is taken in one step:
        // only what inflates into it is touched (and resident), and the
        // output is never copied again, so no more than the output and the
        // first megabyte or two are held, whatever the allocator does with
        // a growing block.
        const size_t grownSize =
            bufferSize < kDoublingBytes && bufferSize <= limit / 2 ? bufferSize * 2 : limit;
        auto* bigger = static_cast<unsigned char*>(std::realloc(buffer, grownSize));
        if (!bigger) {
            break;
        }
        buffer = bigger;
        bufferSize = grownSize;
        grown = grownSize == limit;
        stream.next_out = buffer + produced;
        stream.avail_out = static_cast<uInt>(std::min<size_t>(bufferSize - produced, UINT_MAX));
    }
    inflateEnd(&stream);
    if (!ok) {
        std::free(buffer);
        return 0;
    }
    if (grown && produced < bufferSize) {
        // The room past the output goes back (a mapping shrinks in place).
        if (auto* fitted = static_cast<unsigned char*>(std::realloc(buffer, std::max<size_t>(produced, 1)))) {
            buffer = fitted;
        }
    }
    *out = buffer;
    return static_cast<ssize_t>(produced);
}

} // namespace

ssize_t inflateMemoryWithHint(const unsigned char* in, ssize_t inLength, unsigned char** out,
                              ssize_t outLengthHint, size_t maxBytes, bool* tooLong)
{
    bool past = false;
    const ssize_t length = inflateWithin(in, inLength, out, outLengthHint, maxBytes, &past);
    if (tooLong) {
        *tooLong = past;
    }
    return length;
}

ssize_t inflateMemory(const unsigned char* in, ssize_t inLength, unsigned char** out, size_t maxBytes,
                      bool* tooLong)
{
    return inflateMemoryWithHint(in, inLength, out, kDefaultInflateHint, maxBytes, tooLong);
}

std::string describeTooLong(const std::string& what, size_t maxBytes)
{
    return what + " inflates to more than " + std::to_string(maxBytes) + " bytes; not read";
}

bool isE2ZBuffer(const unsigned char* buffer, ssize_t length)
{
    return buffer && length >= kE2ZHeaderSize &&
           std::memcmp(buffer, kE2ZSignature, sizeof(kE2ZSignature)) == 0 &&
           (buffer[3] == kE2ZPlain || buffer[3] == kE2ZEnciphered);
}

bool isGZipBuffer(const unsigned char* buffer, ssize_t length)
{
    return buffer && length >= 2 && buffer[0] == 0x1F && buffer[1] == 0x8B;
}

int inflateE2ZBuffer(unsigned char* buffer, ssize_t length, unsigned char** out, size_t maxBytes, bool* tooLong)
{
    failWith(out);
    if (tooLong) {
        *tooLong = false;
    }
    if (!out || !isE2ZBuffer(buffer, length)) {
        return -1;
    }
    const bool enciphered = buffer[3] == kE2ZEnciphered;
    const unsigned type = readBE16(buffer + 4);
    const unsigned version = readBE16(buffer + 6);
    if (type != kE2ZCompressionZlib || (enciphered ? version != 0 : version > kE2ZMaxPlainVersion)) {
        return -1;
    }
    if (enciphered) {
        cipherE2ZPayload(buffer, length);
    }

    // The header's length is only a claim: the buffer it sizes is filled
    // as the stream inflates, and a stream longer than it fails.
    const uint32_t expected = readBE32(buffer + 12);
    if (expected > std::min<size_t>(maxBytes, INT_MAX)) {
        if (tooLong) {
            *tooLong = true;
        }
        return -1;
    }
    auto* result = static_cast<unsigned char*>(std::malloc(std::max<size_t>(expected, 1)));
    if (!result) {
        return -1;
    }
    uLongf produced = expected;
    const int err = uncompress(result, &produced, buffer + kE2ZHeaderSize,
                               static_cast<uLong>(length - kE2ZHeaderSize));
    if (err != Z_OK || produced != expected) {
        std::free(result);
        return -1;
    }
    *out = result;
    return static_cast<int>(expected);
}

void cipherE2ZPayload(unsigned char* buffer, ssize_t length)
{
    if (!buffer || length <= kE2ZCipherStart) {
        return;
    }
    const size_t words = static_cast<size_t>(length - kE2ZCipherStart) / 4;
    const KeyStream stream = currentKeyStream();
    unsigned char* data = buffer + kE2ZCipherStart;
    size_t position = 0;
    const size_t dense = std::min(words, kFullyCipheredWords);
    for (size_t i = 0; i < dense; ++i) {
        xorWord(data + 4 * i, stream[position++]);
    }
    for (size_t i = kFullyCipheredWords; i < words; i += kSparseCipherStride) {
        xorWord(data + 4 * i, stream[position]);
        position = (position + 1) % kKeyStreamWords;
    }
}

void setE2ZCipherKey(const uint32_t key[4])
{
    CipherState& state = cipherState();
    std::lock_guard<std::mutex> lock(state.mutex);
    std::copy(key, key + 4, state.key);
    state.streamReady = false;
}

void resetE2ZCipherKey()
{
    setE2ZCipherKey(kDefaultCipherKey);
}

} // namespace ZipUtils
} // namespace e2d
