#pragma once
// The decoding step every file read through the engine passes (the file-data
// hook, installed by geApplication::initFileLoad):
//   - a file that starts with the resource signature is deciphered (XXTEA,
//     resource key) from byte 4 on; if that fails the read fails;
//   - bytes that then start with a zip local-file header (50 4B 03 04) are
//     replaced by the archive's first entry, read within `maxBytes` (the
//     bound of the file's kind: zip_entry::readWhole); if the archive cannot
//     be read, or the entry is past the bound (a line names it, the file at
//     `path` and the bound), the bytes are used as they are, with a game-log
//     line.
// Both functions take ownership of a malloc'd buffer and answer a malloc'd
// buffer the caller owns (the same or a new one, the other freed), writing
// the new size through `outSize` when it changes. Keep no state: any thread.

#include <sys/types.h>

#include <cstddef>
#include <string>

unsigned char* decodeFileData(unsigned char* data, ssize_t size, ssize_t* outSize, const std::string& path,
                              size_t maxBytes);
unsigned char* unzipFileData(unsigned char* data, ssize_t size, ssize_t* outSize, const std::string& path,
                             size_t maxBytes);
