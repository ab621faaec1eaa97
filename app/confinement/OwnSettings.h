#pragma once
// The view's own /etc (GameView.h), built file by file rather than bound
// whole: a folder of the view's own (bwrap's tmpfs, read-only once built)
// holding what every user may read in the machine's /etc, as it is when the
// game starts:
// - each folder that others may read and enter, with its modes (a folder
//   they may not is left out, with everything in it);
// - each link, as the same link;
// - each regular file that others may read, copied by bwrap from a
//   descriptor opened here (`--file FD`), with its modes; a file others may
//   not read (password hashes, host and TLS keys, a database's access
//   rules) never shows.
// So a file the machine changes or replaces while the game runs (as
// passwd, chpasswd and useradd replace /etc/shadow by a rename) shows
// nothing new in the view, and none past its modes, also to a game started
// as root. Sockets, pipes and devices are left out. Files larger than
// kMostCopiedBytes (or past kMostCopiedTotal in all) are bound read-only
// instead, which holds the file as it was when the view was made against a
// replacement, but not against a change in place. The walk is bounded
// (kMostEntries, kMostDepth); links are never followed.
//
// The descriptors are opened here, closed on exec, at numbers above those
// the process uses (the soft limit of open files is raised for the
// opening and set back, where the hard limit allows; past it, files are
// bound read-only as above). Main thread, in the guard, before it forks.

#include <string>
#include <vector>

class OwnSettings {
public:
    // The most entries walked, the deepest folder, and the largest file and
    // the most bytes copied.
    static constexpr size_t kMostEntries = 200000;
    static constexpr size_t kMostDepth = 64;
    static constexpr long long kMostCopiedBytes = 16LL << 20;
    static constexpr long long kMostCopiedTotal = 256LL << 20;

    // Builds the words for `folder` (absolute; /etc for the view).
    explicit OwnSettings(const std::string& folder);
    // Closes the descriptors still open.
    ~OwnSettings();
    OwnSettings(const OwnSettings&) = delete;
    OwnSettings& operator=(const OwnSettings&) = delete;

    // bwrap's words that make the folder in the view: after the view's root
    // exists, before anything is bound below the folder.
    const std::vector<std::string>& words() const { return _words; }
    // The descriptors the words copy from (bwrap closes each once copied).
    const std::vector<int>& descriptors() const { return _descriptors; }
    // Closes them here (once the process that runs bwrap has them).
    void closeDescriptors();

private:
    std::vector<std::string> _words;
    std::vector<int> _descriptors;
};
