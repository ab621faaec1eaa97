#pragma once
// Whole-file replacement that never leaves a half-written file behind: the
// bytes go to a temporary file beside the target, which is flushed to disk
// and renamed over the target only when everything was written.
// Any thread (it touches nothing but the two files).

#include <sys/types.h>

#include <string>

namespace e2d {

// Writes `bytes` as the new content of `fullPath` with the given permission
// bits. False with a log line naming the file when any step fails; the old
// file, if any, is then left as it was.
bool writeFileAtomically(const std::string& fullPath, const std::string& bytes, mode_t permissions);
// The same for `size` bytes at `bytes`.
bool writeFileAtomically(const std::string& fullPath, const void* bytes, size_t size, mode_t permissions);

} // namespace e2d
