#include "engine/platform/ZipEntryReader.h"

#include "engine/core/Log.h"
#include "engine/platform/linux/RegularFileOpen.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace e2d {
namespace zip_entry {

namespace {

// The entry's claimed size when it is within `maxBytes`; else the entry is
// closed, unread, and why is answered (TooLarge logged).
bool claimWithin(unzFile zip, const Source& source, size_t maxBytes, ZPOS64_T* claim, Read* refusal)
{
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        unzCloseCurrentFile(zip);
        *refusal = Read::Damaged;
        return false;
    }
    if (info.uncompressed_size > maxBytes) {
        unzCloseCurrentFile(zip);
        const std::string entry = std::string("the entry ") + source.entry + " of " + source.archive;
        e2d::log("%s: %s", source.who, regular_file::describeTooLarge(entry, maxBytes).c_str());
        *refusal = Read::TooLarge;
        return false;
    }
    *claim = info.uncompressed_size;
    return true;
}

// Reads the open entry into the room `place` gives after `got` bytes (a
// place and its size; none once the entry needs no more) and hands each
// piece read to `took`; closes the entry. minizip reads no further than
// the claim, and checks the CRC on closing once the whole claim was read.
template <typename Place, typename Took>
Read readEntry(unzFile zip, ZPOS64_T claim, Place place, Took took)
{
    ZPOS64_T got = 0;
    Read result = Read::Ok;
    for (;;) {
        size_t room = 0;
        unsigned char* at = place(got, &room);
        if (room == 0) {
            break;
        }
        const int n = unzReadCurrentFile(zip, at, static_cast<unsigned>(std::min<size_t>(room, INT_MAX)));
        if (n < 0) {
            result = Read::Damaged;
            break;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<ZPOS64_T>(n);
        if (got > claim) {
            result = Read::Damaged;
            break;
        }
        if (!took(at, static_cast<size_t>(n))) {
            result = Read::Stopped;
            break;
        }
    }
    const int closed = unzCloseCurrentFile(zip);
    if (result == Read::Ok && (got != claim || closed != UNZ_OK)) {
        result = Read::Damaged;
    }
    return result;
}

} // namespace

Read readWhole(unzFile zip, const Source& source, size_t maxBytes, size_t extra, unsigned char** bytes,
               size_t* length)
{
    *bytes = nullptr;
    *length = 0;
    ZPOS64_T claim = 0;
    Read refusal = Read::Damaged;
    if (!claimWithin(zip, source, maxBytes, &claim, &refusal)) {
        return refusal;
    }
    // The claim is within the bound: its room is taken at once, and only
    // what inflates into it is touched.
    const size_t size = static_cast<size_t>(claim);
    auto* buffer = static_cast<unsigned char*>(std::malloc(std::max<size_t>(size + extra, 1)));
    if (!buffer) {
        unzCloseCurrentFile(zip);
        e2d::log("%s: no memory for the entry %s of %s (%zu bytes)", source.who, source.entry, source.archive, size);
        return Read::NoMemory;
    }
    const Read result = readEntry(
        zip, claim,
        [&](ZPOS64_T got, size_t* room) {
            *room = size - static_cast<size_t>(got);
            return buffer + got;
        },
        [](const unsigned char*, size_t) { return true; });
    if (result != Read::Ok) {
        std::free(buffer);
        return result;
    }
    std::memset(buffer + size, 0, extra);
    *bytes = buffer;
    *length = size;
    return result;
}

Read readInSteps(unzFile zip, const Source& source, size_t maxBytes,
                 const std::function<bool(const unsigned char* bytes, size_t size)>& step)
{
    ZPOS64_T claim = 0;
    Read refusal = Read::Damaged;
    if (!claimWithin(zip, source, maxBytes, &claim, &refusal)) {
        return refusal;
    }
    unsigned char piece[kStepBytes];
    return readEntry(
        zip, claim,
        [&](ZPOS64_T, size_t* room) {
            *room = sizeof piece;
            return piece;
        },
        step);
}

} // namespace zip_entry
} // namespace e2d
