#pragma once
// XXTEA (Corrected Block TEA: delta 0x9E3779B9, 6 + 52/n rounds over n
// 32-bit words) in the framing the game's files use:
//   - enciphering L bytes packs them little-endian into ceil(L/4) words (the
//     last zero-filled), appends one word holding L, and enciphers the
//     n = ceil(L/4) + 1 words; the ciphertext is their 4n bytes;
//   - deciphering C bytes packs them the same way into n = ceil(C/4) words,
//     deciphers them, and accepts the last word m as the plaintext length
//     only when 4n - 7 <= m <= 4n - 4. So 4 bytes or fewer never decipher.
// Keys are 16 bytes read as four little-endian words; a shorter key is
// zero-filled, bytes beyond 16 are ignored.
// Results come from malloc (the caller frees them) and hold one zero byte
// after the counted bytes, so plaintext can be read as text. Any thread.

#include <cstddef>
#include <cstdint>

// Null with *outLength 0 when the input is too large to frame (4 GiB) or
// memory runs out.
unsigned char* xxteaEncrypt(const unsigned char* data, size_t length, const unsigned char* key,
                            size_t keyLength, size_t* outLength);
// Null with *outLength 0 when the framing check fails or memory runs out.
unsigned char* xxteaDecrypt(const unsigned char* data, size_t length, const unsigned char* key,
                            size_t keyLength, size_t* outLength);

// Deciphers in place. The ciphertext is the `length` bytes at data + skip,
// where skip is 0 or 4 (a resource signature in front), `data` is 4-byte
// aligned and `length` a multiple of 4; the plaintext (followed by a zero
// byte) ends up at `data`, so dropping the signature costs no extra copy.
// False when the buffer does not qualify (left untouched) or the framing
// check fails (left deciphered, useless).
bool xxteaDecryptInPlace(unsigned char* data, size_t skip, size_t length, const unsigned char* key,
                         size_t keyLength, size_t* outLength);

// The block cipher itself, in place over n host-order words (nothing happens
// for n < 2).
void xxteaEncipherWords(uint32_t* words, size_t n, const uint32_t key[4]);
void xxteaDecipherWords(uint32_t* words, size_t n, const uint32_t key[4]);
