#pragma once
// The one way the SDK and the platform stand-ins read and append to files:
// only regular files, only up to a size the caller names, and -- for the
// files the SDK keeps in its caches folder -- never through a symbolic link
// planted at the file's name (O_NOFOLLOW). A FIFO, device, socket or folder
// at the name is refused without blocking on it (the files are opened as
// the engine's readers open theirs, engine/platform/linux/RegularFileOpen.h);
// a refusal is logged with the path, a missing file is not.
// Replacing a file whole goes through e2d::writeFileAtomically, whose
// temporary file gets a fresh unique name (mkstemp: O_CREAT | O_EXCL).
// Any thread (nothing is shared).

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace host {
namespace files {

// Whether a symbolic link at the file's own name is followed. The caches
// folder's files refuse links; bundle resources, which the game ships and
// no one else writes, may be links.
enum class Links { Refuse, Follow };

enum class ReadStatus {
    Read,    // `bytes` holds the whole file
    Missing, // no file at the name (not logged)
    Refused, // a link, no regular file, larger than the limit, unreadable (logged)
};

// Reads the whole file at `path` into `bytes` (empty unless Read), as
// e2d::regular_file::readToEnd reads: a file whose size exceeds `maxBytes`
// is refused before anything is read, and one that grows past it (or says
// it has no size and never ends) as soon as it passes it.
ReadStatus readRegularFile(const std::string& path, size_t maxBytes, std::string& bytes,
                           Links links = Links::Refuse);

// A descriptor open for appending to the regular file at `path`, made with
// `mode` when missing; a link at the name is never followed. -1 (logged)
// when it cannot be opened or is no regular file. The caller closes it.
int openForAppend(const std::string& path, mode_t mode);

} // namespace files
} // namespace host
