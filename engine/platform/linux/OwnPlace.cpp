#include "engine/platform/linux/OwnPlace.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace e2d {
namespace own_place {

std::vector<std::string> namesOf(const std::string& path)
{
    std::vector<std::string> names;
    size_t at = 0;
    while (at < path.size()) {
        const size_t slash = path.find('/', at);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > at) {
            names.push_back(path.substr(at, end - at));
        }
        at = end + 1;
    }
    return names;
}

namespace {

// Links followed on one walk at most, as the kernel's own walk (ELOOP).
constexpr int kMostLinks = 40;
// What others than the owner may not do to a folder on the way (unless it
// is sticky) or to a place of the user's (which is narrowed).
constexpr mode_t kOthersWrite = S_IWGRP | S_IWOTH;
constexpr mode_t kOwnerOnly = 0700;
// The user database's answer grows up to this size at most.
constexpr size_t kMostUserEntryBytes = 1 << 20;

// Pushes the names of `text` onto `pending`, the next one last.
void pushNames(const std::string& text, std::vector<std::string>* pending)
{
    const std::vector<std::string> names = namesOf(text);
    pending->insert(pending->end(), names.rbegin(), names.rend());
}

// Whether only "." and ".." are left to walk: the name taken before them is
// the place itself, or leads to it.
bool onlyDotsLeft(const std::vector<std::string>& pending)
{
    for (const std::string& name : pending) {
        if (name != "." && name != "..") {
            return false;
        }
    }
    return true;
}

std::string pathOf(const std::vector<std::string>& names)
{
    std::string path;
    for (const std::string& name : names) {
        path += "/" + name;
    }
    return path.empty() ? "/" : path;
}

// The number a user namespace shows for an owner it does not map, and
// whether this process is in one that does not map the machine's root.
// There the machine's root's folders ("/", "/home") show as that number
// (as do other unmapped users'); in the machine's own namespace that
// number is a user like any other (nobody). Read anew for each walk (a
// process may enter a namespace after a first one), and only once a
// folder on the way is neither root's nor the user's: most walks need it
// not at all.
class Unmapped {
public:
    // Whether `owner` is the number shown for an unmapped owner, in a
    // namespace that does not map the machine's root.
    bool isOutsider(uid_t owner)
    {
        if (!_read) {
            read();
        }
        return _rootUnmapped && owner == _shown;
    }

private:
    void read()
    {
        _read = true;
        if (FILE* file = std::fopen("/proc/sys/kernel/overflowuid", "re")) {
            unsigned long number = 0;
            if (std::fscanf(file, "%lu", &number) == 1) {
                _shown = static_cast<uid_t>(number);
            }
            std::fclose(file);
        }
        // Each line maps a range: "inside outside count". The machine's
        // root is mapped where some range's outside start is 0.
        if (FILE* file = std::fopen("/proc/self/uid_map", "re")) {
            unsigned long inside = 0;
            unsigned long outside = 0;
            unsigned long count = 0;
            bool rootMapped = false;
            while (std::fscanf(file, "%lu %lu %lu", &inside, &outside, &count) == 3) {
                rootMapped = rootMapped || (outside == 0 && count > 0);
            }
            _rootUnmapped = !rootMapped;
            std::fclose(file);
        }
    }

    bool _read = false;
    uid_t _shown = 65534;
    bool _rootUnmapped = false;
};

bool ownerPasses(uid_t owner)
{
    return owner == 0 || owner == geteuid();
}

// A folder on the way may also be one the namespace shows unmapped, where
// it maps no root: whoever owns it is outside the namespace, as the
// machine's root is, and its mode is judged all the same.
bool wayOwnerPasses(uid_t owner, Unmapped& unmapped)
{
    return ownerPasses(owner) || unmapped.isOutsider(owner);
}

std::string ownedBy(const std::string& what, uid_t owner)
{
    return what + " belongs to another user (" + std::to_string(owner) + ")";
}

// Why the folder `info` at `path` may not be on the way to a place; empty
// when it may.
std::string wayRefusal(const struct stat& info, const std::string& path, Unmapped& unmapped)
{
    if (!wayOwnerPasses(info.st_uid, unmapped)) {
        return ownedBy(path, info.st_uid);
    }
    if ((info.st_mode & kOthersWrite) != 0 && (info.st_mode & S_ISVTX) == 0) {
        return "others may write in " + path;
    }
    return std::string();
}

// The link open as `fd` (O_PATH | O_NOFOLLOW): its target, read from the
// very link examined; false when it cannot be read.
bool readTarget(int fd, std::string* target)
{
    char buffer[PATH_MAX];
    const ssize_t length = readlinkat(fd, "", buffer, sizeof buffer);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer) {
        return false;
    }
    target->assign(buffer, static_cast<size_t>(length));
    return true;
}

// Changes the mode of the folder open as `fd` (O_PATH, which fchmod does
// not take: through its /proc link, which leads to that very folder).
bool changeMode(int fd, mode_t mode)
{
    return chmod(("/proc/self/fd/" + std::to_string(fd)).c_str(), mode) == 0;
}

struct Walk {
    std::vector<int> folders;        // descriptors from "/" down, each opened from the one before
    std::vector<std::string> names;  // the names below "/"
    ~Walk()
    {
        for (const int fd : folders) {
            close(fd);
        }
    }
    void up()
    {
        if (folders.size() > 1) {
            close(folders.back());
            folders.pop_back();
            names.pop_back();
        }
    }
    void toRoot()
    {
        while (folders.size() > 1) {
            up();
        }
    }
};

} // namespace

Opened open(const std::string& path, Missing missing, mode_t mode)
{
    Opened result;
    if (path.empty() || path[0] != '/') {
        result.why = "\"" + path + "\" is no absolute path";
        return result;
    }
    Walk walk;
    struct stat info {};
    Unmapped unmapped;
    const int root = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) {
        result.why = std::string("/ cannot be opened (") + std::strerror(errno) + ")";
        return result;
    }
    walk.folders.push_back(root);
    if (fstat(root, &info) != 0 || !(result.why = wayRefusal(info, "/", unmapped)).empty()) {
        return result;
    }
    std::vector<std::string> pending;
    pushNames(path, &pending);
    int links = 0;
    while (!pending.empty()) {
        const std::string name = std::move(pending.back());
        pending.pop_back();
        if (name == ".") {
            continue;
        }
        if (name == "..") {
            walk.up();
            continue;
        }
        const int parent = walk.folders.back();
        const std::string folder = pathOf(walk.names);
        const std::string here = folder == "/" ? "/" + name : folder + "/" + name;
        int fd = openat(parent, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        bool made = false;
        if (fd < 0 && errno == ENOENT) {
            if (missing == Missing::kLeave) {
                return result; // missing, not refused
            }
            // Made only here, below a folder that passed; then opened
            // without following a link, and judged like any other.
            if (mkdirat(parent, name.c_str(), mode) != 0 && errno != EEXIST) {
                result.why = here + " cannot be made (" + std::strerror(errno) + ")";
                return result;
            }
            made = true;
            fd = openat(parent, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        }
        if (fd < 0) {
            result.why = here + " cannot be opened (" + std::strerror(errno) + ")";
            return result;
        }
        if (fstat(fd, &info) != 0) {
            result.why = here + " cannot be examined (" + std::strerror(errno) + ")";
            close(fd);
            return result;
        }
        if (S_ISLNK(info.st_mode)) {
            std::string target;
            if (onlyDotsLeft(pending)) {
                result.why = here + " is a link";
            } else if (!wayOwnerPasses(info.st_uid, unmapped)) {
                result.why = ownedBy("the link " + here, info.st_uid);
            } else if (++links > kMostLinks) {
                result.why = "more than " + std::to_string(kMostLinks) + " links lead to " + here;
            } else if (!readTarget(fd, &target)) {
                result.why = "the link " + here + " cannot be read";
            }
            close(fd);
            if (!result.why.empty()) {
                return result;
            }
            if (target[0] == '/') {
                walk.toRoot();
            }
            pushNames(target, &pending);
            continue;
        }
        if (!S_ISDIR(info.st_mode)) {
            result.why = here + " is no folder";
            close(fd);
            return result;
        }
        if (made && info.st_uid == geteuid() && (info.st_mode & 07777) != mode) {
            // The mode asked for, whatever the umask took away.
            changeMode(fd, mode);
            fstat(fd, &info);
        }
        walk.folders.push_back(fd);
        walk.names.push_back(name);
        // The place itself is judged below, once the walk is over.
        if (!onlyDotsLeft(pending) && !(result.why = wayRefusal(info, here, unmapped)).empty()) {
            return result;
        }
    }
    const std::string place = pathOf(walk.names);
    const int fd = walk.folders.back();
    if (fstat(fd, &info) != 0) {
        result.why = place + " cannot be examined (" + std::strerror(errno) + ")";
        return result;
    }
    if (!ownerPasses(info.st_uid)) {
        result.why = ownedBy(place, info.st_uid);
        return result;
    }
    if ((info.st_mode & kOthersWrite) != 0) {
        // Others could plant files in the place: one of the user's is made
        // the user's alone, one of root's (for a user) is not used.
        if (info.st_uid != geteuid() || !changeMode(fd, kOwnerOnly)) {
            result.why = "others may write in " + place;
            return result;
        }
        result.narrowed = true;
    }
    result.fd = fd;
    result.path = place;
    walk.folders.pop_back(); // handed to the caller
    return result;
}

std::string check(const std::string& path, Missing missing, mode_t mode, std::string* why, bool* narrowed)
{
    Opened opened = open(path, missing, mode);
    *why = opened.why;
    if (narrowed) {
        *narrowed = opened.narrowed;
    }
    if (opened.fd >= 0) {
        close(opened.fd);
    }
    return opened.path;
}

std::string userHome()
{
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') {
        return home;
    }
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    int error = 0;
    while ((error = getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < kMostUserEntryBytes) {
        buffer.resize(buffer.size() * 2);
    }
    if (error != 0 || !found || !found->pw_dir || found->pw_dir[0] != '/') {
        return std::string();
    }
    return found->pw_dir;
}

std::string userFolder(const char* variable, const char* inHome, std::string* why)
{
    const char* value = std::getenv(variable);
    std::string folder;
    if (value && value[0] == '/') {
        folder = value;
    } else {
        const std::string home = userHome();
        if (home.empty()) {
            *why = "no home folder is known: HOME names none, nor does the user database";
            return std::string();
        }
        folder = home + (home.back() == '/' ? "" : "/") + inHome;
    }
    if (folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

} // namespace own_place
} // namespace e2d
