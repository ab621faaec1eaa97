#pragma once
// The decoding step every file read through the engine passes (the file-data
// hook, installed by geApplication::initFileLoad):
//   - a file that starts with the resource signature is deciphered (XXTEA,
//     resource key) from byte 4 on; if that fails the read fails;
//   - bytes that then start with a zip local-file header (50 4B 03 04) are
//     replaced by the archive's first entry; if the archive cannot be read
//     the bytes are used as they are, with a game-log line.
// Both functions take ownership of a malloc'd buffer and answer a malloc'd
// buffer the caller owns (the same or a new one, the other freed), writing
// the new size through `outSize` when it changes. Keep no state: any thread.

#include <minizip/unzip.h>

#include <sys/types.h>

#include <cstddef>

unsigned char* decodeFileData(unsigned char* data, ssize_t size, ssize_t* outSize);
unsigned char* unzipFileData(unsigned char* data, ssize_t size, ssize_t* outSize);

// Reading the entry that is open in a zip reader, whole. The header's size is
// only a claim: it is refused above ZipUtils::getMaxInflatedSize(), and the
// entry must yield exactly that many bytes and pass its CRC check.
enum class ZipEntryRead {
    Ok,
    TooLarge,  // the claimed size is refused; nothing was read
    Short,     // fewer bytes than claimed
    Damaged,   // a read error or a CRC mismatch
    NoMemory,
};
// On Ok, *out is a malloc'd buffer of *outSize bytes plus one zero byte
// (a 0-byte entry gives a 1-byte buffer). Closes the current entry.
ZipEntryRead readOpenZipEntry(unzFile zip, uLong claimedSize, unsigned char** out, size_t* outSize);
