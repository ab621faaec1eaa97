#pragma once
// ZipUtils: turns packed bytes held in memory into plain bytes. zlib and gzip
// streams, and the E2Z container (a 16-byte header in front of a zlib
// stream, used for packed textures; optionally enciphered).
//
// Every result buffer comes from malloc and the caller frees it with free().
// Input is treated as untrusted: truncated, corrupt or oversized data fails
// with a null buffer. Each caller names the most its data may inflate to (the
// bound of the kind of file that holds it): memory is taken as the output
// comes, never for what a header claims, and never past that bound. Nothing
// here logs: the caller names its data in its own line. Inflation and
// unpacking keep no state and may run on any thread; the cipher key is a
// process-wide setting.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace e2d {
namespace ZipUtils {

// First output buffer of inflateMemory.
constexpr ssize_t kDefaultInflateHint = 256 * 1024;
// Size of the E2Z header in front of the compressed stream.
constexpr ssize_t kE2ZHeaderSize = 16;

// Inflates a zlib or gzip stream (the header is recognised) into a buffer
// of `outLengthHint` bytes (at most `maxBytes`) that doubles as the output
// comes up to a megabyte; output that passes that goes on into room for
// `maxBytes`, taken at once but touched only as the output comes, and what
// is left of it is given back at the end. Answers the number of bytes
// produced and points `out` at them (the buffer may be larger); on any
// failure answers 0 and sets `out` to null. A stream that would produce more
// than `maxBytes` is such a failure, with *tooLong set (when given), having
// held no more than `maxBytes` and a megabyte or two (or the hint, when
// larger).
ssize_t inflateMemoryWithHint(const unsigned char* in, ssize_t inLength, unsigned char** out,
                              ssize_t outLengthHint, size_t maxBytes, bool* tooLong = nullptr);
ssize_t inflateMemory(const unsigned char* in, ssize_t inLength, unsigned char** out, size_t maxBytes,
                      bool* tooLong = nullptr);

// At least 16 bytes starting with "E2Z!" (plain) or "E2Zp" (enciphered).
bool isE2ZBuffer(const unsigned char* buffer, ssize_t length);
// At least 2 bytes starting with 0x1F 0x8B.
bool isGZipBuffer(const unsigned char* buffer, ssize_t length);

// Unpacks an E2Z container into a buffer of exactly the header's length and
// answers that length; -1 with `out` null when the header is not one we read,
// the stream is corrupt or does not inflate to exactly the header's length,
// or that length is past `maxBytes` (then *tooLong is set, when given, and
// nothing is allocated or inflated). An enciphered container is deciphered
// in place first, so the caller's buffer changes.
int inflateE2ZBuffer(unsigned char* buffer, ssize_t length, unsigned char** out, size_t maxBytes,
                     bool* tooLong = nullptr);

// The line of data refused for inflating past its reader's bound, for the
// reader to log after its own name: "<what> inflates to more than
// <maxBytes> bytes; not read".
std::string describeTooLong(const std::string& what, size_t maxBytes);

// Applies the E2Z stream cipher to everything from offset 12 of a container
// of `length` bytes. The cipher is its own inverse: the same call enciphers a
// plain container's payload and deciphers an enciphered one.
void cipherE2ZPayload(unsigned char* buffer, ssize_t length);

// The 128-bit key of enciphered containers; containers must be made with the
// same key. The default is the engine's built-in key. Takes effect for the
// next container; the key is never logged.
void setE2ZCipherKey(const uint32_t key[4]);
void resetE2ZCipherKey();

} // namespace ZipUtils
} // namespace e2d
