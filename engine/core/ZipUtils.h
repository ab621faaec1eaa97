#pragma once
// ZipUtils: turns packed bytes held in memory into plain bytes. zlib and gzip
// streams, and the E2Z container (a 16-byte header in front of a zlib
// stream, used for packed textures; optionally enciphered).
//
// Every result buffer comes from malloc and the caller frees it with free().
// Input is treated as untrusted: truncated, corrupt or oversized data fails
// with a null buffer. Inflation and unpacking keep no state and may run on any
// thread; the cipher key and the size limit are process-wide settings.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace e2d {
namespace ZipUtils {

// First output buffer of inflateMemory; it doubles as often as needed.
constexpr ssize_t kDefaultInflateHint = 256 * 1024;
// Default for setMaxInflatedSize.
constexpr size_t kDefaultMaxInflatedSize = 512u * 1024 * 1024;
// Size of the E2Z header in front of the compressed stream.
constexpr ssize_t kE2ZHeaderSize = 16;

// Inflates a zlib or gzip stream (the header is recognised). Answers the
// number of bytes produced and points `out` at them (the buffer may be
// larger); on any failure answers 0 and sets `out` to null. Output beyond
// getMaxInflatedSize() counts as a failure.
ssize_t inflateMemoryWithHint(const unsigned char* in, ssize_t inLength, unsigned char** out,
                              ssize_t outLengthHint);
ssize_t inflateMemory(const unsigned char* in, ssize_t inLength, unsigned char** out);
// The same for a caller that knows how much the stream may hold: at most
// `maxLength` bytes (and getMaxInflatedSize()), in a buffer of that size
// allocated at once. A stream that would produce more fails (0, `out`
// null) with *tooLong set, and without a log line when `maxLength` is the
// smaller bound: the caller says what the data was.
ssize_t inflateMemoryAtMost(const unsigned char* in, ssize_t inLength, unsigned char** out, size_t maxLength,
                            bool* tooLong);

// At least 16 bytes starting with "E2Z!" (plain) or "E2Zp" (enciphered).
bool isE2ZBuffer(const unsigned char* buffer, ssize_t length);
// At least 2 bytes starting with 0x1F 0x8B.
bool isGZipBuffer(const unsigned char* buffer, ssize_t length);

// Unpacks an E2Z container into a buffer of exactly the header's length and
// answers that length; -1 with `out` null when the header is not one we read,
// the length is above getMaxInflatedSize(), or the stream is corrupt or does
// not inflate to exactly the header's length. An enciphered container is
// deciphered in place first, so the caller's buffer changes.
int inflateE2ZBuffer(unsigned char* buffer, ssize_t length, unsigned char** out);

// Applies the E2Z stream cipher to everything from offset 12 of a container
// of `length` bytes. The cipher is its own inverse: the same call enciphers a
// plain container's payload and deciphers an enciphered one.
void cipherE2ZPayload(unsigned char* buffer, ssize_t length);

// The 128-bit key of enciphered containers; containers must be made with the
// same key. The default is the engine's built-in key. Takes effect for the
// next container; the key is never logged.
void setE2ZCipherKey(const uint32_t key[4]);
void resetE2ZCipherKey();

// Largest output the inflate routines will produce, in bytes (default
// 512 MiB); guards against hostile headers and decompression bombs.
void setMaxInflatedSize(size_t bytes);
size_t getMaxInflatedSize();

} // namespace ZipUtils
} // namespace e2d
