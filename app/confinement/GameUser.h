#pragma once
// The user a game started as root is for its run, on the machine and in
// its view (ViewIdentity.h): an id of its own, which no other process of
// the machine holds and no other game shares, as a service manager's
// dynamic users are. It is taken from the range kept for those (kFirst to
// kLast, systemd's; never 65534, "nobody", whom other programs run as),
// and its group is the same number. It is judged only by facts that no
// process without privilege sets, so that no user can use up the range,
// choose the number a game gets, or share it. A number is taken when
// - the user database names no user and no group by it;
// - no user is given it to become (as a subordinate id, /etc/subuid and
//   /etc/subgid: newuidmap would let that user take it at any moment);
// - no process of the machine holds it as any of its user or group ids
//   (real, effective, saved, file system, supplementary), as /proc shows
//   them: a process cannot take another user's ids without privilege;
// - no System V IPC object of the machine's was made by it (cuid and
//   cgid, set by the kernel; not an object's owner, uid and gid, which its
//   owner may give to anyone); and nothing directly in the machine's
//   shared folders (/tmp, /var/tmp, /dev/shm, /run/user) belongs to it on
//   the folder's own file system, where a program of that user would
//   leave its files (a file is made its maker's, and only privilege gives
//   it to another; a mount's root there is not looked into: a FUSE file
//   system a user mounts answers any owner, or never), and no user's
//   run-time folder is named by it;
// - and the guard holds its lock: a file named by the number, kept open
//   for the guard's life with both kinds of exclusive lock on it (flock's,
//   and a record lock, which lockf takes and flock's do not see), so that
//   two games at once hold two users. Where systemd runs the machine, the
//   file is systemd's own lock of that dynamic user (in
//   /run/systemd/dynamic-uid), whose record lock it takes before it gives
//   the id to a service: neither gives out the other's. Elsewhere the
//   files are the game's own, in /run/e2d-game-users. Both folders are
//   root's alone.
// Where none can be had (every number truly taken, or no lock to be made:
// /run read-only, say) held() is false, and the game does not start
// (StopGuard.h). The lock goes as the guard ends (its descriptor closes
// with it), once the game's namespace has ended; a process of the user's
// still ending then keeps the next game off the number. The game's user
// owns nothing on the disk: its places are shown to it through id-mapped
// mounts (what it makes there is root's), and the rest it writes is in its
// view's own folders, which end with the view. Main thread, in the guard,
// run as root.

#include <sys/types.h>

#include <string>

class GameUser {
public:
    // The range the user is taken from.
    static constexpr uid_t kFirst = 61184;
    static constexpr uid_t kLast = 65519;

    // Takes a user of the range; held() is false, with `why`, when none can
    // be had (all taken, or no lock can be made).
    explicit GameUser(std::string* why);
    ~GameUser();
    GameUser(const GameUser&) = delete;
    GameUser& operator=(const GameUser&) = delete;

    bool held() const { return _lock >= 0; }
    uid_t user() const { return _id; }
    gid_t group() const { return static_cast<gid_t>(_id); }

private:
    uid_t _id = 0;
    int _lock = -1; // the lock file, locked
};
