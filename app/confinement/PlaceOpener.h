#pragma once
// Opens the game's places without following a link the game could have
// left. A place that is inside another place of the list (CACHES/Mesa in
// the caches folder, say) is
// reached from the outermost one's descriptor a name at a time, each opened
// with O_NOFOLLOW and, where missing, made with mkdirat: a link at any of
// those names (the game can write there) makes the place refused, with one
// line on standard error, and nothing is made through it. An outermost place
// is the user's to name (a cache home may be a link to another disk); the
// game cannot write its parent. The game's own places (its writable and
// caches folders) and the libraries' caches outside them are places of the
// user's own, checked before (engine/platform/linux/OwnPlace.h).
//
// The descriptors opened here are what the view binds (bwrap's --bind-fd)
// and what the Landlock rules are made from: nothing is looked up again by
// name between the check and the use.

#include <sys/types.h>

#include <string>
#include <vector>

namespace place_opener {

// What openPlace does where the place is missing.
enum class Missing { kLeave, kMake };

// An O_PATH descriptor (closed on exec) of `path`, reached as above among
// `places` (absolute; `path` may be one of them); with Missing::kMake the
// folders missing on the way are made with `mode` (whatever the umask).
// -1 when it is missing, or refused for a link (logged when `log`).
int openPlace(const std::string& path, const std::vector<std::string>& places, Missing missing, mode_t mode,
              bool log);

// Whether `path` lies inside another place of `places`.
bool insideAnother(const std::string& path, const std::vector<std::string>& places);

// Whether `path` is reached by openPlace without a link (false too when it
// is missing).
bool reachedWithoutLinks(const std::string& path, const std::vector<std::string>& places, bool log);

} // namespace place_opener
