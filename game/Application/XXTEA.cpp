#include "game/Application/XXTEA.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kDelta = 0x9E3779B9u;
// The framing stores lengths in one 32-bit word, and 4n must fit in one too.
constexpr size_t kMaxFramedLength = 0xFFFFFFF0u;

// y << 2 as one shift. Deciphering is one long dependency chain through y;
// compilers like to write this shift as a scaled LEA, which takes two cycles
// instead of one on several x86 cores and so costs a sixth of the speed.
inline uint32_t shiftLeft2(uint32_t y)
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    asm("shll $2, %0" : "+r"(y));
    return y;
#else
    return y << 2;
#endif
}

inline uint32_t mix(uint32_t y, uint32_t z, uint32_t sum, uint32_t keyWord)
{
    return (((z >> 5) ^ shiftLeft2(y)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (keyWord ^ z));
}

void readKey(const unsigned char* key, size_t keyLength, uint32_t out[4])
{
    unsigned char bytes[16] = {};
    std::memcpy(bytes, key, keyLength < 16 ? keyLength : 16);
    for (int i = 0; i < 4; ++i) {
        out[i] = uint32_t(bytes[4 * i]) | uint32_t(bytes[4 * i + 1]) << 8 | uint32_t(bytes[4 * i + 2]) << 16 |
                 uint32_t(bytes[4 * i + 3]) << 24;
    }
}

// Words are little-endian in the files; swap on big-endian hosts.
void wordsFromLittleEndian(uint32_t* words, size_t n)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    for (size_t i = 0; i < n; ++i) {
        words[i] = __builtin_bswap32(words[i]);
    }
#else
    (void)words;
    (void)n;
#endif
}

// A buffer of n words (and one spare byte) holding `length` bytes of `data`
// in file order, zero-filled.
uint32_t* loadWords(const unsigned char* data, size_t length, size_t n)
{
    auto* words = static_cast<uint32_t*>(std::malloc(n * 4 + 1));
    if (!words) {
        return nullptr;
    }
    if (length > 0) {
        std::memcpy(words, data, length);
    }
    std::memset(reinterpret_cast<unsigned char*>(words) + length, 0, n * 4 + 1 - length);
    return words;
}

} // namespace

void xxteaEncipherWords(uint32_t* v, size_t count, const uint32_t key[4])
{
    if (count < 2) {
        return;
    }
    const uint32_t n = static_cast<uint32_t>(count);
    uint32_t rounds = 6 + 52 / n;
    uint32_t sum = 0;
    uint32_t z = v[n - 1];
    do {
        sum += kDelta;
        const uint32_t e = (sum >> 2) & 3;
        uint32_t p = 0;
        for (; p < n - 1; ++p) {
            z = v[p] += mix(v[p + 1], z, sum, key[(p & 3) ^ e]);
        }
        z = v[n - 1] += mix(v[0], z, sum, key[(p & 3) ^ e]);
    } while (--rounds);
}

namespace {

// The deciphering rounds, reading the first round's words from `in` and
// writing every result to `out`: in == out deciphers in place, in == out + 1
// also moves the words down by one (a signature word in front disappears
// without a separate copy). That works because each step's own word is the
// previous step's z, carried in a register: nothing is read after the step
// that overwrites it.
void decipherRounds(uint32_t* out, const uint32_t* in, uint32_t n, const uint32_t key[4])
{
    uint32_t rounds = 6 + 52 / n;
    uint32_t sum = rounds * kDelta;
    uint32_t y = in[0];
    do {
        const uint32_t e = (sum >> 2) & 3;
        const uint32_t kp[4] = {key[0 ^ e], key[1 ^ e], key[2 ^ e], key[3 ^ e]};
        uint32_t word = in[n - 1]; // the word the next step deciphers
        uint32_t p = n - 1;
        for (; p > 0 && (p & 3) != 3; --p) {
            const uint32_t z = in[p - 1];
            y = out[p] = word - mix(y, z, sum, kp[p & 3]);
            word = z;
        }
        // Four words per pass keep the key index a constant; the chain from
        // one word to the next is the critical path.
        for (; p >= 4; p -= 4) {
            const uint32_t z3 = in[p - 1], z2 = in[p - 2], z1 = in[p - 3], z0 = in[p - 4];
            y = out[p] = word - mix(y, z3, sum, kp[3]);
            y = out[p - 1] = z3 - mix(y, z2, sum, kp[2]);
            y = out[p - 2] = z2 - mix(y, z1, sum, kp[1]);
            y = out[p - 3] = z1 - mix(y, z0, sum, kp[0]);
            word = z0;
        }
        for (; p > 0; --p) {
            const uint32_t z = in[p - 1];
            y = out[p] = word - mix(y, z, sum, kp[p & 3]);
            word = z;
        }
        y = out[0] = word - mix(y, out[n - 1], sum, kp[0]);
        sum -= kDelta;
        in = out;
    } while (--rounds);
}

} // namespace

void xxteaDecipherWords(uint32_t* v, size_t count, const uint32_t key[4])
{
    if (count >= 2) {
        decipherRounds(v, v, static_cast<uint32_t>(count), key);
    }
}

unsigned char* xxteaEncrypt(const unsigned char* data, size_t length, const unsigned char* key,
                            size_t keyLength, size_t* outLength)
{
    *outLength = 0;
    if (length > kMaxFramedLength - 8) {
        return nullptr;
    }
    const size_t n = (length + 3) / 4 + 1;
    uint32_t* words = loadWords(data, length, n);
    if (!words) {
        return nullptr;
    }
    wordsFromLittleEndian(words, n);
    words[n - 1] = static_cast<uint32_t>(length);
    uint32_t k[4];
    readKey(key, keyLength, k);
    xxteaEncipherWords(words, n, k);
    wordsFromLittleEndian(words, n);
    *outLength = n * 4;
    return reinterpret_cast<unsigned char*>(words);
}

bool xxteaDecryptInPlace(unsigned char* data, size_t skip, size_t length, const unsigned char* key,
                         size_t keyLength, size_t* outLength)
{
    *outLength = 0;
    if (length == 0 || length % 4 != 0 || length > kMaxFramedLength || (skip != 0 && skip != 4) ||
        reinterpret_cast<uintptr_t>(data) % alignof(uint32_t) != 0) {
        return false;
    }
    const size_t n = length / 4;
    auto* words = reinterpret_cast<uint32_t*>(data);
    uint32_t* cipher = words + skip / 4;
    wordsFromLittleEndian(cipher, n);
    uint32_t k[4];
    readKey(key, keyLength, k);
    if (n >= 2) {
        decipherRounds(words, cipher, static_cast<uint32_t>(n), k);
    }
    const uint32_t m = words[n - 1];
    wordsFromLittleEndian(words, n);
    const uint32_t n4 = static_cast<uint32_t>(n * 4);
    if (n < 2 || m < n4 - 7 || m > n4 - 4) {
        return false;
    }
    data[m] = 0;
    *outLength = m;
    return true;
}

unsigned char* xxteaDecrypt(const unsigned char* data, size_t length, const unsigned char* key,
                            size_t keyLength, size_t* outLength)
{
    *outLength = 0;
    if (length == 0 || length > kMaxFramedLength) {
        return nullptr;
    }
    const size_t n = (length + 3) / 4;
    uint32_t* words = loadWords(data, length, n);
    if (!words) {
        return nullptr;
    }
    auto* bytes = reinterpret_cast<unsigned char*>(words);
    if (!xxteaDecryptInPlace(bytes, 0, n * 4, key, keyLength, outLength)) {
        std::free(words);
        return nullptr;
    }
    return bytes;
}
