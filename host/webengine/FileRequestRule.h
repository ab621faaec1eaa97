#pragma once
// FileRequestRule: which "file:" URLs a page may load -- those whose file
// really lies inside the resource folder. The file guard (the web extension
// in the pages' processes) asks it of every request a page makes; it needs
// no engine, only the file system as the asking process sees it. Pure
// functions of that file system; any thread.
//
// A URL is judged by the path it names: %XX decoded (an encoded "/" is a
// separator to the loader too), then taken both as words (".." parts
// dropped, as GIO does) and as the kernel walks it (links and ".."
// followed); each must lead inside. A path whose walk stops at a part that
// does not exist, directly below a folder inside, names no file: it is let
// through, for the load to fail as missing.

#include <string>
#include <vector>

namespace host {
namespace web {

// `folders` (absolute) with their links resolved; those that do not resolve
// are left out.
std::vector<std::string> realFolders(const std::vector<std::string>& folders);

// Whether a page may load `url`: any URL but a "file:" one (other rules
// govern those); a "file:" URL only when its file lies inside one of
// `folders` (real paths, as realFolders gives them). A "file:" URL naming
// another host, or a path with a NUL, does not load.
bool fileRequestAllowed(const std::string& url, const std::vector<std::string>& folders);

} // namespace web
} // namespace host
