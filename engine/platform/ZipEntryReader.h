#pragma once
// Reading one entry of a zip archive within the bound of the kind of file its
// reader takes: the one reader of the file utilities' zip reads, the game's
// file-data hook (the first entry of a zipped file) and the scripts' unzip.
//
// The entry is the one open in a minizip reader (unzOpenCurrentFile done);
// it is closed in every case. The size the archive's directory gives it is
// only a claim, but it is the most minizip inflates of it: an entry that
// claims more than the bound is refused at once, with one line naming it,
// its archive and the bound, before anything is allocated or inflated (a
// claim of gigabytes costs nothing); one that claims less is read no further
// than its claim, and fails its CRC check when it packs more (a zip bomb
// that claims a few bytes). Memory is taken for the claim at most, filled as
// the entry inflates (readWhole), or one step at a time (readInSteps).
// Any thread (each call works on the reader it is given).

#include <minizip/unzip.h>

#include <cstddef>
#include <functional>

namespace e2d {
namespace zip_entry {

enum class Read {
    Ok,
    TooLarge, // the claim is past the bound (logged here); nothing was read
    Damaged,  // a read error, fewer bytes than claimed, or a CRC mismatch
    Stopped,  // the step function asked to stop
    NoMemory, // (logged here)
};

// Who reads which entry of which archive, for the lines logged here:
// "<who>: the entry <entry> of <archive> is larger than <bound> bytes; not read".
struct Source {
    const char* who;
    const char* archive;
    const char* entry;
};

// The most readInSteps hands on at once.
constexpr size_t kStepBytes = 64 * 1024;

// The whole entry in memory from malloc (the caller frees it): *bytes holds
// *length bytes and then `extra` zero bytes (a terminator for text); null
// with *length 0 unless Ok.
Read readWhole(unzFile zip, const Source& source, size_t maxBytes, size_t extra, unsigned char** bytes,
               size_t* length);

// The entry handed to `step` in pieces of at most kStepBytes, in order; a
// step that answers false stops the reading (Stopped). Only Ok means `step`
// saw the whole entry, checked.
Read readInSteps(unzFile zip, const Source& source, size_t maxBytes,
                 const std::function<bool(const unsigned char* bytes, size_t size)>& step);

} // namespace zip_entry
} // namespace e2d
