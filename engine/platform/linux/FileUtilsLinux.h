#pragma once
// FileUtilsLinux: the Linux class behind FileUtils (FileUtils::getInstance
// creates it). Relative paths are looked up in the bundle, a resource root
// folder (by default samples/ next to the executable); absolute paths in the
// file system. The writable path is a per-user Documents folder,
// $XDG_DATA_HOME/<application>/Documents/ unless set with setWritablePath,
// where <application> names the game by its resource root: each game has a
// folder of its own, as each phone app has its container. The folder is
// used only as a place of the user's own (OwnPlace.h); one refused is not
// used at all.
// Property lists (XML or binary, PropertyList.h) are read directly from the
// resolved path (not through the file-data hook) and written as XML.
// Main thread only, like FileUtils.

#include "engine/platform/FileUtils.h"

#include <string>

namespace e2d {

class FileUtilsLinux : public FileUtils {
public:
    // Bundle root used by instances created from now on, and by this process's
    // current instance when there is one. Ends with "/" once stored.
    static void setDefaultBundleRoot(const std::string& root);
    // The application folder name under the per-user data and caches
    // folders: the one set (empty: none set), else applicationNameFor the
    // default bundle root.
    static void setApplicationName(const std::string& name);
    static std::string getApplicationName();
    // The folder name of the game whose resource root is `root`: the root's
    // own name, "-" and the hex SHA-256 digest of its resolved path. The same
    // root always gets the same name (its saves stay), no other root can be
    // made to get it, and it fits in a file name.
    static std::string applicationNameFor(const std::string& root);
    // The bundle root an instance made now would use (the one stored with
    // setDefaultBundleRoot, else samples/ next to the executable).
    static std::string getDefaultBundleRoot();

    // Replaces the bundle root (and empties the cache).
    void setBundleRoot(const std::string& root);
    const std::string& getBundleRoot() const { return _bundleRoot; }

    // The stored writable path (with "/" appended), or the per-user Documents
    // folder; the folder is made when missing. Empty when it is refused as a
    // place of the user's own, when there is no home to find it in, or after
    // goWithoutWritableFolder (a refusal is logged once).
    std::string getWritablePath() const override;
    // Clears goWithoutWritableFolder.
    void setWritablePath(const std::string& writablePath) override;
    // The game has no writable folder (it was refused before it started)
    // until one is set.
    void goWithoutWritableFolder();

    // Root dictionary (or array) of an XML property list. Missing files give
    // empty results silently; malformed ones with a log line.
    ValueMap getValueMapFromFile(const std::string& filename) override;
    ValueMap getValueMapFromData(const char* filedata, int filesize) override;
    ValueVector getValueVectorFromFile(const std::string& filename) override;
    // Writes the map as an XML property list to a temporary file beside the
    // target and renames it over the target; false (with a log line) when any
    // step fails, leaving the old file in place.
    bool writeToFile(const ValueMap& dict, const std::string& fullPath) override;
    // Through writeFileAtomically, permissions 0644.
    bool writeBytesToFile(const void* bytes, size_t size, const std::string& fullPath) override;
    // Through an AtomicFileWriter, permissions 0644.
    bool writePiecesToFile(const std::string& fullPath,
                           const std::function<bool(const PieceWriter& write)>& produce) override;

protected:
    friend class FileUtils;
    FileUtilsLinux();

    bool isFileExistInternal(const std::string& filePath) const override;
    std::string getFullPathForDirectoryAndFilename(const std::string& directory,
                                                   const std::string& filename) override;

private:
    std::string _bundleRoot;
    bool _withoutWritableFolder = false;
    mutable std::string _refusedWritable; // the last folder refused (logged once)
};

} // namespace e2d
