#pragma once
// The unzip module of lib2d: a streaming extractor with which scripts unpack
// downloaded archives into the writable folder, one entry per step:
//
//   local u = lib2d.unzip_create()
//   lib2d.unzip_setUnzipPath(u, folder)   -- a plain prefix: end it with "/"
//   lib2d.unzip_open(u, archivePath)
//   repeat
//     lib2d.unzip_initCurrentFileInfo(u)
//     lib2d.unzip_decompressCurrentFile(u)
//     lib2d.unzip_gotoNextFile(u)
//   until lib2d.unzip_isFinish(u)
//   lib2d.unzip_close(u); lib2d.unzip_free(u)
//
// Entries are untrusted: a name that is absolute or climbs out of the
// destination with ".." is skipped with a log line, and so is an entry whose
// full path is not the scripts' to write (FileSandbox: outside the game's
// folder, by the destination or through a link). An entry is written a piece
// at a time (zip_entry::readInSteps) to a temporary file, renamed into place
// once the whole entry was written and checked: an entry that claims more
// than kMaxEntryBytes (refused at once, with a line), a short entry or a CRC
// mismatch writes nothing. Every processed entry counts toward the index,
// written or not: an entry without a name, or whose information cannot be
// read (the directory is damaged, or holds fewer entries than it claims),
// is passed over, so the loop always ends. An archive whose directory
// cannot be read at all opens as finished.
// A context freed already, or any other object handed over as one, is
// reported through logError and the row does nothing (unzip_isFinish then
// answers true, unzip_getEntryCount and unzip_getIndex 0).
// Main thread only.

#include <minizip/unzip.h>

#include <string>

struct lua_State;

void register_unzip_bindings(lua_State* L);

// The object behind the unzip functions (the scripts hold it as light
// userdata from unzip_create until unzip_free).
class UnzipContext {
public:
    // The longest entry name kept.
    static constexpr size_t kMaxNameLength = 200;
    // The largest entry unpacked. It is never held whole (a piece at a time
    // goes to its file), so this bounds the disk an entry takes and the time
    // its unpacking takes, not memory: what a downloaded archive holds for
    // the game (images, music, movies), as it always could.
    static constexpr size_t kMaxEntryBytes = size_t(512) << 20;

    // Closes the archive; the scripts' rows refuse the context from then on.
    ~UnzipContext();

    // Closes any open archive, then opens the file at `path` (not searched).
    // True when it opened.
    bool open(const std::string& path);
    void close();
    bool isOpen() const { return _archive != nullptr; }

    int getEntryCount() const { return static_cast<int>(_archiveInfo.number_entry); }
    // Reads the current entry's information; on failure the old values stay
    // but the entry is unknown (decompressCurrentFile passes it over).
    void initCurrentFileInfo();
    const std::string& getCurrentName() const { return _currentName; }
    // Creates the folder, or writes the file, of the current entry under the
    // destination; counts the entry, written or passed over.
    void decompressCurrentFile();
    void gotoNextFile();
    bool isFinish() const { return _index >= getEntryCount(); }
    int getIndex() const { return _index; }
    void setDestination(const std::string& path) { _destination = path; }

    // True when `name` stays inside the folder it is unpacked into: not
    // absolute, and no ".." climbs above the start.
    static bool isContainedEntryName(const std::string& name);

private:
    void writeCurrentFile(const std::string& fullPath);

    unzFile _archive = nullptr;
    std::string _archivePath; // as opened, for the lines that name it
    std::string _destination;
    unz_file_info _currentInfo{};
    unz_global_info _archiveInfo{};
    std::string _currentName;
    int _index = 0;
    bool _positionValid = false; // the reader stands on an entry of the directory
    bool _currentKnown = false;  // initCurrentFileInfo read the entry it stands on
};
