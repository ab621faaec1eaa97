#pragma once
// The one check of a folder the game keeps its own files in (its writable
// and caches folders, default or given, and the folders the guard makes in
// them): such a place is the user's alone, so that no other user can plant
// a file the game reads as its own (a script in its Update/, say), nor a
// link that leads the game, or a guard run as root, to make or read
// something elsewhere.
//
// The path is walked from "/" a name at a time, each folder opened from
// its parent's descriptor with O_NOFOLLOW and judged by the descriptor's
// own owner and mode (nothing is looked up again by name after the check):
// - every folder on the way is owned by root or the user (the effective
//   one); one that its group or others may write is passed only when it
//   has the sticky bit (the machine's /tmp), where no one else can swap
//   what the user or root put in it;
// - a link on the way is followed only when root or the user owns it (the
//   folder holding it has passed), its target walked the same way;
// - in a user namespace that does not map the machine's root (a container,
//   a sandbox the game is started in), the folders and links on the way
//   that it shows as unmapped (the machine's root's among them) pass as
//   root's do, their modes judged all the same; the place itself is root's
//   or the user's still;
// - the place itself is a folder, never a link; one of the user's that
//   others may enter is narrowed to the user alone (0700), one of another
//   owner's that others may write is refused;
// - missing folders are made (with Missing::kMake) only below a folder that
//   passed, a name at a time with mkdirat and then opened without
//   following a link, and what was made is checked like the rest.
// Any thread (nothing is shared).

#include <sys/types.h>

#include <string>
#include <vector>

namespace e2d {
namespace own_place {

// What open does where a folder on the way, or the place, is missing.
enum class Missing { kLeave, kMake };

struct Opened {
    // An O_PATH descriptor (close-on-exec) of the place; -1 when refused or
    // missing. The caller closes it.
    int fd = -1;
    // The place as reached: absolute, with every link on the way and every
    // "." and ".." resolved (set when fd >= 0).
    std::string path;
    // Why it is refused, naming the folder at fault; empty when it was
    // opened or is only missing.
    std::string why;
    // The place was open to others' writing and has been made the user's
    // alone (0700).
    bool narrowed = false;
};

// The names of `path` between its slashes, in order (empty ones left out;
// "." and ".." kept as names).
std::vector<std::string> namesOf(const std::string& path);

// Opens the folder `path` (absolute) as described above; folders made get
// `mode` whatever the umask.
Opened open(const std::string& path, Missing missing, mode_t mode);

// Checks (and makes, with Missing::kMake) the place and closes it: the
// resolved path, or empty with `why` (empty too when it is only missing).
// `narrowed`, when given, tells whether it was made the user's alone.
std::string check(const std::string& path, Missing missing, mode_t mode, std::string* why,
                  bool* narrowed = nullptr);

// The user's home folder: $HOME when it is absolute, else the home the user
// database gives the effective user (never a folder named by nothing, such
// as /tmp); empty when neither names one.
std::string userHome();

// A base folder of the user's: the environment variable `variable` when it
// holds an absolute path, else `inHome` in userHome(). Ends with '/'; empty,
// with `why`, when there is no home.
std::string userFolder(const char* variable, const char* inHome, std::string* why);

} // namespace own_place
} // namespace e2d
