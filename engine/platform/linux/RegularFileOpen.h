#pragma once
// Opening a file only when it is a regular file, without ever blocking on
// one that is not. Every reader of the game's files (the file utilities,
// property lists, sounds, fonts, zip archives, the SDK's files) opens
// through here, so that a FIFO, a device, a socket or a folder at the name
// is refused instead of freezing the thread that reads it (opening a FIFO
// that has no writer waits for one; a device may stream without end).
//
// The path is opened with O_NONBLOCK (a FIFO then opens at once), the
// descriptor itself is examined (fstat), and only a regular file is kept,
// its O_NONBLOCK cleared: what is read is the very file that was examined,
// so a name swapped for a FIFO between a look at the path and the read is
// refused as well. Nothing here looks at the path before opening it.
// Any thread (nothing is shared).

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace e2d {
namespace regular_file {

enum class Status {
    Opened,     // `fd` is the regular file
    Missing,    // no file at the name
    Link,       // a symbolic link at the name, and links were refused
    NotRegular, // a FIFO, device, socket or folder
    Failed,     // the open or the look at the descriptor failed (`error`)
};

struct Opened {
    Status status = Status::Failed;
    // The descriptor (close-on-exec, blocking) when Opened, else -1; the
    // caller closes it.
    int fd = -1;
    // The errno of a failed open or look.
    int error = 0;
    // The descriptor's own facts when Opened (st_size is the length the
    // file had as it was opened).
    struct stat info {};
};

// Opens `path` with `flags` (O_RDONLY, or O_WRONLY | O_CREAT | O_APPEND and
// the like, with `mode` for a file made) and O_CLOEXEC | O_NOCTTY always;
// O_NOFOLLOW among `flags` refuses a link at the name (Link). Logs nothing.
Opened open(const std::string& path, int flags, mode_t mode = 0);

// What the engine's readers use: a descriptor open for reading the regular
// file at `path`, or -1. A missing file is not logged (optional files are
// looked for often); anything else is, in one line naming `who` and the
// file: "<who>: <path> is not a regular file; not read".
int openForReading(const std::string& path, const char* who);

enum class ReadResult { Read, TooLarge, Failed };

// Reads the open file `fd` from where it stands to its end into `bytes`:
// at most `maxBytes` (TooLarge, `bytes` emptied, when there is more). The
// `expected` size (what fstat said) only sizes the first read: a file that
// reports none, or grows meanwhile, is still read to its end within the
// limit, never more than one byte past it. Failed (`bytes` emptied, the
// errno in *error) when a read fails.
ReadResult readToEnd(int fd, off_t expected, size_t maxBytes, std::string& bytes, int* error = nullptr);

// Why a file was not opened, in a few words ("not a regular file"); empty
// when it was.
std::string reasonOf(const Opened& opened);
// The line of a refusal as openForReading logs it (without `who`), naming
// the file, for readers that log through a log of their own.
std::string describeRefusal(const std::string& path, const Opened& opened);

} // namespace regular_file
} // namespace e2d
