/*
 * Decodes base64 by collecting four 6-bit values into a 24-bit group and writing it out as three
 * bytes. Encodes by splitting every three input bytes into four alphabet characters, with "="
 * padding for a short tail. The decode table is built at compile time from the alphabet.
 * base64Decode allocates a buffer sized by decodedCapacity, runs _base64Decode into it and frees
 * the buffer again when the ending is malformed.
 */
#include "engine/core/Base64.h"

#include "engine/core/Log.h"

#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>

namespace e2d {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr unsigned char kEnd = '=';
constexpr uint8_t kInvalid = 0xFF;

// 6-bit value of every byte, kInvalid outside the alphabet (the 0 byte too).
constexpr std::array<uint8_t, 256> makeDecodeTable()
{
    std::array<uint8_t, 256> table{};
    for (auto& entry : table) {
        entry = kInvalid;
    }
    for (uint8_t i = 0; i < 64; ++i) {
        table[static_cast<unsigned char>(kAlphabet[i])] = i;
    }
    return table;
}

constexpr std::array<uint8_t, 256> kDecodeTable = makeDecodeTable();

// Room the decoder may need for `inLength` characters of text.
size_t decodedCapacity(unsigned int inLength)
{
    // Every four characters give at most three bytes, plus one spare byte: 8 characters get 7
    // bytes of room and have at most 6 written.
    return static_cast<size_t>(inLength) * 3 / 4 + 1;
}

} // namespace

int _base64Decode(const unsigned char* in, unsigned int inLength, unsigned char* out,
                  unsigned int* outLength)
{
    unsigned int written = 0;
    uint32_t bits = 0;
    int pending = 0;
    bool ended = false;
    for (unsigned int i = 0; i < inLength; ++i) {
        const unsigned char c = in[i];
        if (c == kEnd) {
            ended = true;
            break;
        }
        const uint8_t value = kDecodeTable[c];
        if (value == kInvalid) {
            continue;
        }
        // Each value is added and then shifted left by 6 unless it completes a group, so after the
        // fourth value the low 24 bits hold the four values in order, the first one highest.
        bits += value;
        if (++pending == 4) {
            out[written++] = static_cast<unsigned char>(bits >> 16);
            out[written++] = static_cast<unsigned char>(bits >> 8);
            out[written++] = static_cast<unsigned char>(bits);
            bits = 0;
            pending = 0;
        } else {
            bits <<= 6;
        }
    }

    int errors = 0;
    if (ended) {
        // For a group cut short by "=": two values carry 12 bits, and they sit 6 bits up, so bits
        // >> 10 gives the one byte; three values carry 18 bits, which give two bytes; a single
        // value is too short to form a byte.
        switch (pending) {
        case 1:
            log("base64Decode: encoding incomplete: at least 2 bits missing");
            ++errors;
            break;
        case 2:
            out[written++] = static_cast<unsigned char>(bits >> 10);
            break;
        case 3:
            out[written++] = static_cast<unsigned char>(bits >> 16);
            out[written++] = static_cast<unsigned char>(bits >> 8);
            break;
        default:
            break;
        }
    }
    *outLength = written;
    return errors;
}

int base64Decode(const unsigned char* in, unsigned int inLength, unsigned char** out)
{
    *out = static_cast<unsigned char*>(std::malloc(decodedCapacity(inLength)));
    if (!*out) {
        log("Base64Utils: out of memory decoding %u characters", inLength);
        return 0;
    }
    unsigned int outLength = 0;
    if (_base64Decode(in, inLength, *out, &outLength) > 0) {
        log("Base64Utils: error decoding");
        std::free(*out);
        *out = nullptr;
        return 0;
    }
    return static_cast<int>(outLength);
}

int base64Encode(const unsigned char* in, unsigned int inLength, char** out)
{
    // Five bytes give (5 + 2) / 3 · 4 = 8 characters: one full group, then a two-byte tail ending
    // in one "=". Empty input gives length 0 and a one-byte buffer that holds only the terminator.
    const size_t length = (static_cast<size_t>(inLength) + 2) / 3 * 4;
    *out = nullptr;
    if (length > INT_MAX) {
        return 0;
    }
    *out = static_cast<char*>(std::malloc(length + 1));
    if (!*out) {
        return 0;
    }
    char* p = *out;
    unsigned int i = 0;
    for (; i + 2 < inLength; i += 3) {
        const uint32_t group = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | in[i + 2];
        *p++ = kAlphabet[(group >> 18) & 63];
        *p++ = kAlphabet[(group >> 12) & 63];
        *p++ = kAlphabet[(group >> 6) & 63];
        *p++ = kAlphabet[group & 63];
    }
    if (i < inLength) {
        const bool two = i + 1 < inLength;
        // A missing second byte counts as zero, and its character slot is written as "=".
        const uint32_t group = (uint32_t(in[i]) << 16) | (two ? uint32_t(in[i + 1]) << 8 : 0);
        *p++ = kAlphabet[(group >> 18) & 63];
        *p++ = kAlphabet[(group >> 12) & 63];
        *p++ = two ? kAlphabet[(group >> 6) & 63] : '=';
        *p++ = '=';
    }
    *p = '\0';
    return static_cast<int>(length);
}

} // namespace e2d
