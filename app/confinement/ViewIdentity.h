#pragma once
// Who a game started as root is in its view (GameView.h) and on the
// machine: an ordinary user of its own for the run (GameUser.h), which no
// other process of the machine holds and no other game shares, rather
// than root. So it holds no capability there, by structure, and reads and
// writes no more than an ordinary user would: not past others' modes
// (root-only files in /usr, /sys, the kernel's settings in /proc), not by
// an owner's rights over root's own files. And no process outside the
// game's tree but root's passes the kernel's same-user checks on the
// game's: none signals or traces its processes, opens their /proc/<pid>/
// root (its places), enters its namespaces (its user namespace is that
// user's), nor reaches the copy of its display's cookie. Only its places
// stay its own: each is shown to it through an id-mapped mount (Linux
// 5.12 and later, on a file system that allows it: ext4, xfs, btrfs,
// tmpfs, ...), where root's files are its files and what it makes there
// is root's on the disk; and it keeps the groups of its device places
// (the GL render nodes') but the root group.
//
// The guard makes the id-mapped mounts (detached) before it forks; the
// child that runs bwrap enters() a mount namespace of its own, attaches
// each there in a folder its user may reach (a tmpfs over /mnt, or
// /media or /srv, in that namespace alone, which no part of the view is
// bound from: root's places may lie below folders only root may enter),
// takes the game's user and its groups, and then runs bwrap, which binds
// each copy at its place's path, and, as an ordinary user, makes the view
// in a user namespace of its own as it does for any user (WebKit's bwrap
// nests inside it as it does there). pasta and the loopback relay stay
// root's, outside the view.
// Where no user of its own can be had the view is not made, and the guard
// says why in one line and does not start the game (StopGuard.h). Main
// thread, in the guard.

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

class GameUser;

class ViewIdentity {
public:
    // The folders the copies may be attached over (the first that is one).
    static constexpr const char* kStagingFolders[] = {"/mnt", "/media", "/srv"};

    // Prepares the id-mapping when the process is root (else does nothing:
    // a user's game is the user in its view). `why` says when it cannot.
    explicit ViewIdentity(std::string* why);
    ~ViewIdentity();
    ViewIdentity(const ViewIdentity&) = delete;
    ViewIdentity& operator=(const ViewIdentity&) = delete;

    // Whether the game changes its user in the view (it is started as root).
    bool changes() const { return _changes; }

    // A detached copy of the place `path` open as `fd`, a folder (with
    // what is mounted below it) or a file, id-mapped for the game's user,
    // to be attached by enter(): its descriptor (kept here, closed on
    // exec), whose number bwrap binds. -1, with `why`, when the place's file
    // system does not allow it.
    int mapPlace(int fd, const std::string& path, std::string* why);
    // Adds the group of each device in `folder` (not the root group).
    void keepDeviceGroups(const std::string& folder);
    // Adds the group that owns `path` (not the root group).
    void keepGroupOf(const std::string& path);

    // In the child that runs bwrap, between fork and exec (only calls that
    // are safe there): a mount namespace of its own with the places'
    // copies attached, then the ordinary user with its groups. False when
    // a step fails (the child then ends).
    bool enter() const;

private:
    bool _changes = false;
    std::unique_ptr<GameUser> _user; // held for the guard's life
    int _mapping = -1; // the user namespace whose ids map root to the game's user
    std::string _staging;
    std::vector<int> _copies;
    std::vector<std::string> _stages; // where each copy is attached
    std::vector<bool> _files;         // whether each copy is a file's (not a folder's)
    std::vector<gid_t> _groups;
};
