/*
 * Turns raw file bytes into usable content in up to two stages. decodeFileData deciphers a buffer
 * that starts with the configured signature, then passes the result to unzipFileData. That
 * function treats bytes starting with a zip local header as an archive and replaces them with its
 * first entry. The archive is read straight from memory through minizip I/O hooks over a
 * MemoryArchive cursor. Ownership moves at each step: whichever buffer is not returned is freed.
 */
#include "game/Application/FileDecoder.h"

#include "engine/platform/ZipEntryReader.h"
#include "game/Application/FileCipherSettings.h"
#include "game/Application/GameLog.h"
#include "game/Application/XXTEA.h"

#include <minizip/unzip.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

const unsigned char kZipLocalHeader[4] = {0x50, 0x4B, 0x03, 0x04};
constexpr size_t kFirstEntryNameSize = 256;

// A zip archive held in memory, read through minizip's I/O hooks.
struct MemoryArchive {
    const unsigned char* bytes;
    ZPOS64_T size;
    ZPOS64_T position;
};

// The opaque pointer doubles as the stream handle and the filename is ignored; each open starts at
// byte 0.
voidpf ZCALLBACK openMemory(voidpf opaque, const void*, int)
{
    static_cast<MemoryArchive*>(opaque)->position = 0;
    return opaque;
}

uLong ZCALLBACK readMemory(voidpf, voidpf stream, void* buffer, uLong size)
{
    auto* archive = static_cast<MemoryArchive*>(stream);
    ZPOS64_T left = archive->size - archive->position;
    // Reads stop short at the end: size 100, position 90 and a request for 20 copy 10 bytes and
    // return 10.
    uLong count = left < size ? static_cast<uLong>(left) : size;
    std::memcpy(buffer, archive->bytes + archive->position, count);
    archive->position += count;
    return count;
}

uLong ZCALLBACK writeMemory(voidpf, voidpf, const void*, uLong)
{
    return 0;
}

ZPOS64_T ZCALLBACK tellMemory(voidpf, voidpf stream)
{
    return static_cast<MemoryArchive*>(stream)->position;
}

long ZCALLBACK seekMemory(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* archive = static_cast<MemoryArchive*>(stream);
    ZPOS64_T base = 0;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = archive->position; break;
    case ZLIB_FILEFUNC_SEEK_END: base = archive->size; break;
    default: return -1;
    }
    // Written as a subtraction to avoid overflow: size 100, position 90 and offset 20 from the
    // current spot give base 90 > 80, so the seek returns -1.
    if (offset > archive->size || base > archive->size - offset) {
        return -1;
    }
    archive->position = base + offset;
    return 0;
}

int ZCALLBACK closeMemory(voidpf, voidpf)
{
    return 0;
}

int ZCALLBACK errorMemory(voidpf, voidpf)
{
    return 0;
}

// Deciphers the bytes after the signature with the resource key. Answers the
// plaintext (in the same buffer when the ciphertext allows it, so a large
// resource needs no second copy) and its length, or null with 0 when
// deciphering fails; the input is consumed either way.
unsigned char* decipherResource(unsigned char* data, size_t size, ssize_t* plainSize)
{
    const std::string& key = geFileCipher::getResourceKey();
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.data());
    unsigned char* payload = data + geFileCipher::kSignatureLength;
    const size_t payloadSize = size - geFileCipher::kSignatureLength;
    size_t length = 0;
    unsigned char* plain = nullptr;
    // Deciphering in place needs a whole number of words after the signature and a word-aligned
    // buffer; otherwise xxteaDecrypt deciphers into a fresh buffer.
    const bool inPlace = payloadSize % 4 == 0 && reinterpret_cast<uintptr_t>(data) % alignof(uint32_t) == 0;
    if (inPlace) {
        // A skip of 4 makes the plaintext land at `data`, dropping the signature without a copy.
        if (xxteaDecryptInPlace(data, geFileCipher::kSignatureLength, payloadSize, keyBytes, key.size(), &length)) {
            plain = data;
        } else {
            // Freed here because the caller has given up `data` and receives only the null result.
            std::free(data);
        }
    } else {
        plain = xxteaDecrypt(payload, payloadSize, keyBytes, key.size(), &length);
        std::free(data);
    }
    *plainSize = plain ? static_cast<ssize_t>(length) : 0;
    return plain;
}

unzFile openMemoryArchive(MemoryArchive* archive)
{
    zlib_filefunc64_def io;
    io.zopen64_file = openMemory;
    io.zread_file = readMemory;
    io.zwrite_file = writeMemory;
    io.ztell64_file = tellMemory;
    io.zseek64_file = seekMemory;
    io.zclose_file = closeMemory;
    io.zerror_file = errorMemory;
    io.opaque = archive;
    return unzOpen2_64("memory", &io);
}

} // namespace

unsigned char* unzipFileData(unsigned char* data, ssize_t size, ssize_t* outSize, const std::string& path,
                             size_t maxBytes)
{
    // Anything not starting with the header comes back unchanged, and *outSize is left alone.
    if (!data || size < 4 || std::memcmp(data, kZipLocalHeader, sizeof(kZipLocalHeader)) != 0) {
        return data;
    }
    MemoryArchive archive{data, static_cast<ZPOS64_T>(size), 0};
    unzFile zip = openMemoryArchive(&archive);
    if (!zip || unzGoToFirstFile(zip) != UNZ_OK) {
        logMessage("upack failed");
        if (zip) {
            unzClose(zip);
        }
        return data;
    }
    unz_file_info info;
    char name[kFirstEntryNameSize];
    if (unzGetCurrentFileInfo(zip, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK) {
        logMessage("unzGetCurrentFileInfo failed");
        unzClose(zip);
        return data;
    }
    if (unzOpenCurrentFile(zip) != UNZ_OK) {
        logMessage("unzOpenCurrentFile failed");
        unzClose(zip);
        return data;
    }
    unsigned char* entry = nullptr;
    size_t entrySize = 0;
    const e2d::zip_entry::Source source{"unzip", path.c_str(), name};
    const e2d::zip_entry::Read read = e2d::zip_entry::readWhole(zip, source, maxBytes, 1, &entry, &entrySize);
    unzClose(zip);
    if (read == e2d::zip_entry::Read::TooLarge) {
        return data; // its line is logged
    }
    // An empty first entry is treated like a failed read, so the archive bytes are kept.
    if (read != e2d::zip_entry::Read::Ok || entrySize == 0) {
        logMessage("unzReadCurrentFile failed");
        std::free(entry);
        return data;
    }
    // The input is freed only once the entry is in hand, so every failure above can still return
    // it.
    std::free(data);
    *outSize = static_cast<ssize_t>(entrySize);
    return entry;
}

unsigned char* decodeFileData(unsigned char* data, ssize_t size, ssize_t* outSize, const std::string& path,
                              size_t maxBytes)
{
    if (!data || size < 4) {
        return data;
    }
    const std::string& signature = geFileCipher::getResourceSignature();
    // Only the first four bytes are compared; the size check above guarantees they exist.
    if (std::memcmp(data, signature.data(), geFileCipher::kSignatureLength) == 0) {
        data = decipherResource(data, static_cast<size_t>(size), outSize);
        if (!data) {
            return nullptr;
        }
        size = *outSize;
    }
    return unzipFileData(data, size, outSize, path, maxBytes);
}
