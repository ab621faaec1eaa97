#pragma once
// FileUtils: the one place through which the engine and the game find and read
// files. A resource name becomes a full path by trying each search path (outer)
// with each resolution directory (inner); hits are cached by the name as asked.
// Whole-file reads pass through the file-data hook that the application
// installs (the game deciphers and unpacks its resources there). Also the small
// file-system operations the game needs: directories, removal, renaming, sizes
// and the writable path.
//
// Abstract: the platform class (FileUtilsLinux) answers existence, the writable
// path and property lists. One instance per process, from getInstance().
// Main thread only, except that the texture loader thread may read an absolute
// path with getDataFromFile (absolute paths touch neither the cache nor the
// lists, and the hook then runs on that thread).

#include "engine/core/Data.h"
#include "engine/core/Value.h"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace e2d {

class FileUtils {
public:
    // The file-data hook. Called with a malloc'd buffer holding the bytes read
    // (at least 1), their count, a pointer to a count holding the same value,
    // the file's full path and the bound its reader read it within (the
    // bound of the file's kind). It takes ownership of `data` and either
    // answers it (leaving or rewriting *outSize) or answers a new malloc'd
    // buffer, writes its length to *outSize and frees `data`. The caller owns
    // the answer and frees it with free(). A null answer is a failed read
    // (the hook has freed `data`). What the hook unpacks stays within the
    // same bound, and a line naming the file says when it would not.
    // It may run on any thread that reads files.
    using DataHook = std::function<unsigned char*(unsigned char* data, ssize_t size, ssize_t* outSize,
                                                  const std::string& path, size_t maxBytes)>;

    // Installed by the application before any resource is read; an empty
    // function removes it. Outlives the instance.
    static DataHook dataHook;

    // Creates the platform object and runs init() on first use; null if that fails.
    static FileUtils* getInstance();
    // Deletes the object; the next getInstance() builds a fresh one. The hook
    // and the popup flag stay.
    static void destroyInstance();

    virtual ~FileUtils();

    // Empties the full-path cache.
    virtual void purgeCachedEntries();
    // The full-path cache: requested name -> full path found.
    const std::unordered_map<std::string, std::string>& getFullPathCache() const { return _fullPathCache; }

    // The most of a file a whole-file read below takes unless its reader
    // names the bound of its kind (an image, a font, a map, a scene...,
    // each next to its reader): a file past it is refused with a line
    // naming it and the bound. Files of the kinds without a bound of their
    // own (what a script reads with geFileUtils_getFileData) are data files
    // a game ships, megabytes at most.
    static constexpr size_t kMaxFileBytes = size_t(64) << 20;

    // Text read through the hook; the bytes up to the first 0 byte. Empty when
    // the read fails. At most `maxBytes` of the file are read, and the hook
    // unpacks at most as much.
    virtual std::string getStringFromFile(const std::string& filename, size_t maxBytes = kMaxFileBytes);
    // Binary read through the hook; empty Data when the read fails.
    virtual Data getDataFromFile(const std::string& filename, size_t maxBytes = kMaxFileBytes);
    // Raw read with the caller's fopen mode, through the hook; the caller frees
    // the answer with free(). Null with *size 0 when the read fails.
    virtual unsigned char* getFileData(const std::string& filename, const char* mode, ssize_t* size,
                                       size_t maxBytes = kMaxFileBytes);
    // One entry (exact, case-sensitive name) of the zip archive at the path as
    // passed, at most `maxBytes` of it (as zip_entry::readWhole reads it: an
    // entry that claims more is refused at once, with a line naming it and
    // the bound); no hook. The caller frees the answer with free(). Null with
    // *size 0 when the archive or entry cannot be read completely, or the
    // entry is empty.
    virtual unsigned char* getFileDataFromZip(const std::string& zipFilePath, const std::string& filename,
                                              ssize_t* size, size_t maxBytes = kMaxFileBytes);

    // The zip archive at the path as passed, opened for minizip's unz*
    // calls (an unzFile; the caller closes it with unzClose), or null when it
    // cannot be opened. Only a regular file is opened: anything else at the
    // name (a FIFO, a device) is refused with a line naming it, never waited on.
    static void* openZipArchive(const std::string& zipFilePath);

    // The full path of a resource, or empty when it is found nowhere. An
    // absolute name answers itself without any test.
    virtual std::string fullPathForFilename(const std::string& filename);

    // Loads a property list with "metadata" -> "version" = 1 and "filenames"
    // (requested name -> name to look up) into the lookup dictionary.
    virtual void loadFilenameLookupDictionaryFromFile(const std::string& filename);
    // Empties the cache and copies the map.
    virtual void setFilenameLookupDictionary(const ValueMap& filenameLookupDict);
    // Directory part of relativeFile (through its last "/") + the looked-up name.
    virtual std::string fullPathFromRelativeFile(const std::string& filename, const std::string& relativeFile);

    // Resolution directories, tried inside each search path. Setting empties
    // the cache; adding does not.
    virtual void setSearchResolutionsOrder(const std::vector<std::string>& searchResolutionsOrder);
    virtual void addSearchResolutionsOrder(const std::string& order, bool front = false);
    virtual const std::vector<std::string>& getSearchResolutionsOrder() const;

    // Search paths, tried in order; relative entries get the default resource
    // root in front. Setting empties the cache; adding does not.
    virtual void setSearchPaths(const std::vector<std::string>& searchPaths);
    void addSearchPath(const std::string& path, bool front = false);
    virtual const std::vector<std::string>& getSearchPaths() const;
    // Whether the path (as addSearchPath would enter it) is a search path.
    bool hasSearchPath(const std::string& path) const;

    // The writable folder, ending with "/".
    virtual std::string getWritablePath() const = 0;
    virtual void setWritablePath(const std::string& writablePath);

    virtual void setPopupNotify(bool notify);
    virtual bool isPopupNotify() const;

    // Property lists; the base answers empty results and false.
    virtual ValueMap getValueMapFromFile(const std::string& filename);
    virtual ValueMap getValueMapFromData(const char* filedata, int filesize);
    virtual bool writeToFile(const ValueMap& dict, const std::string& fullPath);
    virtual ValueVector getValueVectorFromFile(const std::string& filename);

    virtual bool isFileExist(const std::string& filename);
    // The first character is "/".
    virtual bool isAbsolutePath(const std::string& path) const;
    virtual bool isDirectoryExist(const std::string& dirPath);
    // Creates every missing component (mode 0777); true when all exist.
    virtual bool createDirectory(const std::string& dirPath);
    // Removes a tree; the path must end with "/". Logs the entry that fails.
    // Refuses (with a log line) a path that resolves to the root directory,
    // or that cannot be resolved.
    virtual bool removeDirectory(const std::string& dirPath);
    // Removes the path exactly as passed.
    virtual bool removeFile(const std::string& filepath);
    // Renames path + oldname to path + name (no separator inserted).
    virtual bool renameFile(const std::string& path, const std::string& oldname, const std::string& name);
    // Replaces the file at the path as passed with `size` bytes: they go to a
    // temporary file beside it, renamed over it once complete. False (with a
    // log line, any old file kept) when a step fails. The base writes nothing.
    virtual bool writeBytesToFile(const void* bytes, size_t size, const std::string& fullPath);
    // The same for content made a piece at a time, never held whole: `produce`
    // is handed a writer that takes the next piece (false when it cannot be
    // written, with a line: `produce` then gives up) and answers whether
    // the content is complete. The file is replaced only when it is and
    // every piece was written; else the old file, if any, is kept (a
    // `produce` that gives up says why itself). The base writes nothing.
    using PieceWriter = std::function<bool(const void* bytes, size_t size)>;
    virtual bool writePiecesToFile(const std::string& fullPath,
                                   const std::function<bool(const PieceWriter& write)>& produce);
    // Bytes; 0 for a relative name found nowhere, -1 when stat() fails.
    virtual int64_t getFileSize(const std::string& filepath);

    // Which file a full path names, as opening it would find it (links
    // followed), and as it is now: every spelling of one file's path
    // ("a.png", "./a.png", "sub/../a.png", a link to it) answers the same
    // identity while the file is unchanged; a file written since, or another
    // file on an inode freed meanwhile, answers another. False when the path
    // names no file. Any thread.
    struct FileIdentity {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        int64_t modified = 0; // nanoseconds
        bool operator<(const FileIdentity& other) const
        {
            return std::tie(device, inode, size, modified)
                   < std::tie(other.device, other.inode, other.size, other.modified);
        }
    };
    static bool fileIdentity(const std::string& fullPath, FileIdentity* identity);

protected:
    FileUtils();

    // Appends the default resource root to the search paths and the empty
    // string to the resolution directories; true.
    virtual bool init();
    // The lookup dictionary's value for the name, or the name itself.
    virtual std::string getNewFilename(const std::string& filename) const;
    virtual bool isFileExistInternal(const std::string& filePath) const = 0;
    virtual bool isDirectoryExistInternal(const std::string& dirPath) const;
    // search path + directory part of the name + resolution directory, then the base name.
    virtual std::string getPathForFilename(const std::string& filename, const std::string& resolutionDirectory,
                                           const std::string& searchPath);
    virtual std::string getFullPathForDirectoryAndFilename(const std::string& directory,
                                                           const std::string& filename);
    // Absolute: the name; else fullPathForFilename, empty when that is the name itself.
    virtual std::string searchFullPathForFilename(const std::string& filename);

    ValueMap _filenameLookupDict;
    std::vector<std::string> _searchResolutionsOrder;
    std::vector<std::string> _searchPathArray;
    std::string _defaultResRootPath;
    std::unordered_map<std::string, std::string> _fullPathCache;
    std::string _writablePath;

    static FileUtils* s_sharedFileUtils;

private:
    // Reads a whole file, at most `maxBytes` of it (text adds a 0 byte after
    // the contents), and passes it through the hook.
    Data getData(const std::string& filename, size_t maxBytes, bool forString);
    // Forms a search path entry: resource root in front of a relative path, "/" at the end.
    std::string searchPathEntry(const std::string& path) const;
};

} // namespace e2d
