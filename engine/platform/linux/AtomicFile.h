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

// Replaces the content of the file open for writing at `fd` (a file opened
// before the process confined itself) with `size` bytes at `bytes`: written
// after the old content is cut, then flushed to disk. Not atomic: a reader
// may see a part. False with a log line naming `name` when a step fails.
bool rewriteOpenFile(int fd, const std::string& name, const void* bytes, size_t size);

} // namespace e2d
