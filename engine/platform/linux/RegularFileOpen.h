#pragma once
// Opening a file only when it is a regular file, without ever blocking on
// one that is not, and reading it whole within a bound. Every reader of the
// game's files (the file utilities, property lists, sounds, fonts, zip
// archives, the SDK's files) opens through here, so that a FIFO, a device,
// a socket or a folder at the name is refused instead of freezing the
// thread that reads it (opening a FIFO that has no writer waits for one; a
// device may stream without end); the readers that take a file whole read
// it through readToEnd, so that no file holds more memory than its kind may
// have (a sparse file of gigabytes, /proc/self/pagemap, which says it is
// empty and never ends, a file another process keeps appending to).
//
// The path is opened with O_NONBLOCK (a FIFO then opens at once), the
// descriptor itself is examined (fstat), and only a regular file is kept,
// its O_NONBLOCK cleared: what is read is the very file that was examined,
// so a name swapped for a FIFO between a look at the path and the read is
// refused as well. Nothing here looks at the path before opening it.
// Any thread (nothing is shared).

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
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

// What the engine's readers use: the regular file at `path` opened for
// reading, as open() answers it. A missing file is not logged (optional
// files are looked for often); any other refusal is, in one line naming
// `who` and the file: "<who>: <path> is not a regular file; not read".
Opened openForReading(const std::string& path, const char* who);

enum class ReadResult { Read, TooLarge, Failed };

// Reads the open file `fd` from where it stands to its end into `bytes`,
// at most `maxBytes` of it. `expected` is the size fstat gave: past
// `maxBytes` the file is TooLarge at once, before anything is allocated or
// read. Else the first read takes that size, and a file that said less (or
// nothing: /proc's files say 0) is read on in growing steps, TooLarge as
// soon as it passes `maxBytes`: never more than `maxBytes` and a step
// (64 KB) are held, and what was read is copied into `bytes` once it is
// whole. `bytes` is emptied unless Read; Failed puts the errno of a failed
// read in *error.
ReadResult readToEnd(int fd, off_t expected, size_t maxBytes, std::string& bytes, int* error = nullptr);
// The same into memory the caller frees with free(), read in place (for
// readers that hand the buffer on): *bytes holds *length bytes and then
// `extra` zero bytes (a terminator for text); null with *length 0 unless
// Read.
ReadResult readToEnd(int fd, off_t expected, size_t maxBytes, size_t extra, unsigned char** bytes,
                     size_t* length, int* error = nullptr);

enum class FileRead {
    Read,    // the whole file is in the answer
    Missing, // no file at the name (not logged)
    Refused, // no regular file, larger than the bound, or unreadable (logged)
};

// The whole regular file at `path`, opened and read as above within
// `maxBytes`, and closed. Every refusal but a missing file is logged in one
// line naming `who` and the file (and the bound when the file passes it).
FileRead readFile(const std::string& path, const char* who, size_t maxBytes, std::string& bytes);
FileRead readFile(const std::string& path, const char* who, size_t maxBytes, size_t extra, unsigned char** bytes,
                  size_t* length);

// Why a file was not opened, in a few words ("not a regular file"); empty
// when it was.
std::string reasonOf(const Opened& opened);
// The line of a refusal as openForReading logs it (without `who`), naming
// the file, for readers that log through a log of their own.
std::string describeRefusal(const std::string& path, const Opened& opened);
// The line of a file past its reader's bound (without `who`):
// "<path> is larger than <maxBytes> bytes; not read".
std::string describeTooLarge(const std::string& path, size_t maxBytes);

} // namespace regular_file
} // namespace e2d
