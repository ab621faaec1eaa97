#pragma once
// FileSandbox: keeps the file operations a game's scripts make inside the
// game's own folders. Where the game came from, the system held every file
// operation of an application inside its container; on Linux nothing does,
// so every script row that creates, writes, renames or removes a file or a
// folder (the geFileUtils rows, unzip destinations, download file names)
// asks this class first and refuses, with a log line, what it does not
// allow. Reading is not limited: scripts read through the search paths.
//
// The game's folder is the writable folder (FileUtils::getWritablePath: the
// Documents folder under the host's data folder, with Update/ inside it);
// the host makes no other folder for the game there. A path is judged by its
// canonical form: made absolute against the working folder (where the
// operation would act), "." and ".." and repeated slashes folded, and every
// symbolic link among its existing components resolved, so neither ".." nor
// a link can lead out. A path holding a zero byte is refused: the system
// calls would stop reading it there.
// Main thread only (it asks the file utilities for the writable folder).

#include <string>

namespace e2d {

class FileSandbox {
public:
    // What may be acted on besides what lies beneath the writable folder.
    enum class Scope {
        // Only what lies beneath it: files (their temporary files sit beside
        // them) and anything that is removed; the folder itself stays.
        Inside,
        // The writable folder itself too: creating a folder, a destination
        // folder to unpack into.
        FolderToo,
    };

    // True when a script may create, write or remove `path`. Otherwise
    // false, with "<caller>: refused <path>: <why>" in the engine log.
    static bool allows(const std::string& path, const char* caller, Scope scope = Scope::Inside);

    // The canonical form of `path` (see above), which need not exist; the
    // empty string when it cannot be worked out (an empty path, a zero byte,
    // no working folder, a component that cannot be examined, a loop of
    // links). The root is "/"; no other answer ends with "/".
    static std::string canonicalPath(const std::string& path);

    // True when the canonical `path` is `folder` (canonical too) or lies beneath it.
    static bool isWithin(const std::string& path, const std::string& folder);
};

} // namespace e2d
