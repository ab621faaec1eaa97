#pragma once
// Whole-file replacement that never leaves a half-written file behind: the
// bytes go to a temporary file beside the target, which is flushed to disk
// and renamed over the target only when everything was written.
// Any thread (it touches nothing but the two files).

#include <sys/types.h>

#include <string>

namespace e2d {

// Writes `bytes` as the new content of `fullPath` with the given permission
// bits, as the process's umask leaves them (the file is made with them: no
// mode change, which the game's sandbox refuses). False with a log line naming the file when any step fails; the old
// file, if any, is then left as it was.
bool writeFileAtomically(const std::string& fullPath, const std::string& bytes, mode_t permissions);
// The same for `size` bytes at `bytes`.
bool writeFileAtomically(const std::string& fullPath, const void* bytes, size_t size, mode_t permissions);

// The same for content that comes a piece at a time: the temporary file is
// made at construction, each write appends to it, and commit() flushes it
// and renames it over the target. A writer destroyed uncommitted (content
// given up, or a step failed) removes its temporary file, the target left as
// it was. Each failing step logs one line naming the target, and the writer
// takes no more after it. One thread at a time.
class AtomicFileWriter {
public:
    AtomicFileWriter(const std::string& fullPath, mode_t permissions);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Whether the temporary file was made and every write so far succeeded.
    bool isGood() const { return _fd >= 0; }
    bool write(const void* bytes, size_t size);
    // True once the target holds what was written.
    bool commit();

private:
    // Logs the failed step, closes and removes the temporary file.
    void fail();

    std::string _fullPath;
    std::string _temp;
    int _fd = -1;
};

// Replaces the content of the file open for writing at `fd` (a file opened
// before the process confined itself) with `size` bytes at `bytes`: written
// after the old content is cut, then flushed to disk. Not atomic: a reader
// may see a part. False with a log line naming `name` when a step fails.
bool rewriteOpenFile(int fd, const std::string& name, const void* bytes, size_t size);

// Writes all `size` bytes at `bytes` to `fd`, again after an interrupted or
// short write, as the functions above do. False at the first failure (errno
// says why), with no log line: the caller names what it wrote.
bool writeAll(int fd, const void* bytes, size_t size);

} // namespace e2d
