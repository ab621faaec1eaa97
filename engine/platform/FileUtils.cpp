/*
 * Finds resource files and reads them for the engine. A relative name is first renamed through the
 * filename lookup dictionary, then tried under each search path and, within it, each resolution
 * directory. The first existing file wins and is cached in _fullPathCache under the name as asked.
 * Whole files and zip entries are read through bounded readers that take only regular files, and
 * the bytes then pass the optional data hook. The set* calls and setFilenameLookupDictionary clear
 * the cache; the add* calls do not, so a name found earlier keeps its cached path until
 * purgeCachedEntries.
 */
#include "engine/platform/FileUtils.h"

#include "engine/core/Log.h"
#include "engine/platform/ZipEntryReader.h"
#include "engine/platform/linux/FileSandbox.h"
#include "engine/platform/linux/RegularFileOpen.h"

#include <algorithm>
#include <minizip/unzip.h>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace e2d {

// An empty hook leaves the bytes read unchanged.
FileUtils::DataHook FileUtils::dataHook;
// destroyInstance deletes it and resets it to null.
FileUtils* FileUtils::s_sharedFileUtils = nullptr;

namespace {

// One flag for the whole process, not one per instance.
bool s_popupNotify = true;

// The most directories nftw keeps open at once while removing a tree.
constexpr int kMaxOpenDirectoryHandles = 64;

// Reads the whole file at `path`, at most `maxBytes` of it (the file's
// kind names the bound: FileUtils.h). `extra` bytes are allocated beyond the
// contents and zeroed (text reads keep a terminator there). Answers the buffer
// (null when the file cannot be opened or read, or passes the bound) and the
// bytes read. Only a regular file is read: anything else at the name (a
// FIFO, which would wait for a writer; a device, which may never end; a
// folder) is refused with a line, without waiting on it; so is a file past
// the bound, before its memory is taken.
unsigned char* readWholeFile(const std::string& path, size_t maxBytes, size_t extra, ssize_t* bytesRead)
{
    unsigned char* bytes = nullptr;
    size_t length = 0;
    regular_file::readFile(path, "FileUtils", maxBytes, extra, &bytes, &length);
    *bytesRead = static_cast<ssize_t>(length);
    return bytes;
}

// minizip's opening of an archive: the regular file at the name, or none.
voidpf ZCALLBACK openRegularArchive(voidpf, const void* filename, int mode)
{
    // Any mode other than plain reading, such as writing or creating, is refused, so minizip
    // cannot change an archive through this opener.
    if (!filename || (mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) {
        return nullptr;
    }
    const int fd = regular_file::openForReading(static_cast<const char*>(filename), "FileUtils").fd;
    if (fd < 0) {
        return nullptr;
    }
    // The stream takes over the descriptor; when fdopen fails, the descriptor is closed here so it
    // does not leak.
    FILE* stream = fdopen(fd, "rb");
    if (!stream) {
        ::close(fd);
    }
    return stream;
}

// Hands a buffer of `size` (> 0) bytes of the file at `path`, read within
// `maxBytes`, through the hook when one is installed. Null (with *size 0)
// when the hook fails the read.
unsigned char* applyDataHook(unsigned char* buffer, ssize_t* size, const std::string& path, size_t maxBytes)
{
    if (!FileUtils::dataHook) {
        return buffer;
    }
    ssize_t outSize = *size;
    unsigned char* result = FileUtils::dataHook(buffer, *size, &outSize, path, maxBytes);
    // A hook answer with no bytes counts as a refusal: its buffer is freed and the read fails.
    if (!result || outSize <= 0) {
        if (result) {
            std::free(result);
        }
        e2d::log("FileUtils: the file-data hook refused %s", path.c_str());
        *size = 0;
        return nullptr;
    }
    *size = outSize;
    return result;
}

std::string directoryPart(const std::string& path)
{
    // Everything up to and including the last slash: "a/b/c.png" gives "a/b/", and a bare name
    // gives an empty string.
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string withTrailingSlash(std::string path)
{
    // An empty path stays empty, so joining it adds nothing.
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    return path;
}

int removeTreeEntry(const char* path, const struct stat*, int, struct FTW*)
{
    // FTW_DEPTH hands over a directory only after its contents, so std::remove finds it empty; a
    // nonzero answer stops the walk.
    if (std::remove(path) != 0) {
        e2d::log("Fail to remove: %s ", path);
        return -1;
    }
    return 0;
}

} // namespace

void FileUtils::destroyInstance()
{
    // Deleting when no instance exists does nothing.
    delete s_sharedFileUtils;
    s_sharedFileUtils = nullptr;
}

FileUtils::FileUtils() = default;

FileUtils::~FileUtils() = default;

bool FileUtils::init()
{
    // Until search paths are set, lookups try only the resource root, with no resolution
    // directory.
    _searchPathArray.push_back(_defaultResRootPath);
    _searchResolutionsOrder.push_back("");
    return true;
}

void FileUtils::purgeCachedEntries()
{
    // Clears only the path cache; the search paths and the lookup dictionary stay.
    _fullPathCache.clear();
}

Data FileUtils::getData(const std::string& filename, size_t maxBytes, bool forString)
{
    // An empty name answers Data::Null; the other failures answer a default Data.
    if (filename.empty()) {
        return Data::Null;
    }
    FileUtils* utils = getInstance();
    // Without a shared instance, the name is read as given.
    std::string fullPath = utils ? utils->fullPathForFilename(filename) : filename;
    if (fullPath.empty()) {
        return Data();
    }
    ssize_t size = 0;
    // Text reads ask for one extra zeroed byte beyond the contents.
    unsigned char* buffer = readWholeFile(fullPath, maxBytes, forString ? 1 : 0, &size);
    if (!buffer) {
        return Data();
    }
    // An empty file has its buffer freed and answers empty Data, without reaching the hook.
    if (size == 0) {
        std::free(buffer);
        return Data();
    }
    buffer = applyDataHook(buffer, &size, fullPath, maxBytes);
    Data data;
    if (buffer) {
        data.fastSet(buffer, size);
    }
    return data;
}

std::string FileUtils::getStringFromFile(const std::string& filename, size_t maxBytes)
{
    Data data = getData(filename, maxBytes, true);
    if (data.isNull()) {
        return std::string();
    }
    const char* bytes = reinterpret_cast<const char*>(data.getBytes());
    size_t size = static_cast<size_t>(data.getSize());
    // The string stops at the first zero byte: contents a, b, 0, c, d give "ab".
    const void* zero = std::memchr(bytes, 0, size);
    return std::string(bytes, zero ? static_cast<const char*>(zero) - bytes : size);
}

Data FileUtils::getDataFromFile(const std::string& filename, size_t maxBytes)
{
    return getData(filename, maxBytes, false);
}

unsigned char* FileUtils::getFileData(const std::string& filename, const char* mode, ssize_t* size,
                                      size_t maxBytes)
{
    ssize_t ignored = 0;
    // size may be null; every failure leaves *size at 0.
    if (!size) {
        size = &ignored;
    }
    *size = 0;
    if (filename.empty() || !mode) {
        return nullptr;
    }
    std::string fullPath = fullPathForFilename(filename);
    if (fullPath.empty()) {
        return nullptr;
    }
    unsigned char* buffer = readWholeFile(fullPath, maxBytes, 0, size);
    // An empty file's buffer comes back as read, with *size 0, and skips the hook, unlike getData.
    if (buffer && *size > 0) {
        buffer = applyDataHook(buffer, size, fullPath, maxBytes);
    }
    return buffer;
}

void* FileUtils::openZipArchive(const std::string& zipFilePath)
{
    zlib_filefunc64_def functions;
    fill_fopen64_filefunc(&functions);
    // The rest of minizip's file calls work on the stream opened here.
    functions.zopen64_file = &openRegularArchive;
    return unzOpen2_64(zipFilePath.c_str(), &functions);
}

unsigned char* FileUtils::getFileDataFromZip(const std::string& zipFilePath, const std::string& filename,
                                             ssize_t* size, size_t maxBytes)
{
    ssize_t ignored = 0;
    if (!size) {
        size = &ignored;
    }
    *size = 0;
    if (zipFilePath.empty()) {
        return nullptr;
    }
    unzFile file = static_cast<unzFile>(openZipArchive(zipFilePath));
    if (!file) {
        e2d::log("FileUtils: cannot open zip archive %s", zipFilePath.c_str());
        return nullptr;
    }
    unsigned char* buffer = nullptr;
    // The 1 asks for a case-sensitive match of the entry name.
    if (unzLocateFile(file, filename.c_str(), 1) != UNZ_OK) {
        e2d::log("FileUtils: no entry %s in %s", filename.c_str(), zipFilePath.c_str());
    } else if (unzOpenCurrentFile(file) != UNZ_OK) {
        e2d::log("FileUtils: cannot open entry %s in %s", filename.c_str(), zipFilePath.c_str());
    } else {
        size_t length = 0;
        const zip_entry::Source source{"FileUtils", zipFilePath.c_str(), filename.c_str()};
        const zip_entry::Read read = zip_entry::readWhole(file, source, maxBytes, 0, &buffer, &length);
        // A damaged entry is only logged here; an entry that reads Ok but empty is freed, so the
        // caller gets null with *size 0.
        if (read == zip_entry::Read::Damaged) {
            e2d::log("FileUtils: entry %s in %s is damaged", filename.c_str(), zipFilePath.c_str());
        } else if (read == zip_entry::Read::Ok && length == 0) {
            e2d::log("FileUtils: entry %s in %s is empty", filename.c_str(), zipFilePath.c_str());
            std::free(buffer);
            buffer = nullptr;
        }
        *size = static_cast<ssize_t>(buffer ? length : 0);
    }
    // Once the archive has opened, it is closed on every path.
    unzClose(file);
    return buffer;
}

std::string FileUtils::fullPathForFilename(const std::string& filename)
{
    if (filename.empty()) {
        return std::string();
    }
    // Absolute names are answered as given, without checking that the file exists.
    if (isAbsolutePath(filename)) {
        return filename;
    }
    // The cache is keyed by the name as asked, before the lookup dictionary renames it.
    auto cached = _fullPathCache.find(filename);
    if (cached != _fullPathCache.end()) {
        return cached->second;
    }
    const std::string newFilename = getNewFilename(filename);
    // Every resolution of one search path is tried before the next path. With paths /r/hd/ and /r/
    // and resolutions big/ and the empty entry, img/a.png tries /r/hd/img/big/a.png,
    // /r/hd/img/a.png, /r/img/big/a.png, then /r/img/a.png.
    for (const std::string& searchPath : _searchPathArray) {
        for (const std::string& resolution : _searchResolutionsOrder) {
            std::string fullPath = getPathForFilename(newFilename, resolution, searchPath);
            if (!fullPath.empty()) {
                _fullPathCache.emplace(filename, fullPath);
                return fullPath;
            }
        }
    }
    // Misses are neither cached nor reported: optional files are looked up often.
    return std::string();
}

void FileUtils::loadFilenameLookupDictionaryFromFile(const std::string& filename)
{
    std::string fullPath = fullPathForFilename(filename);
    if (fullPath.empty()) {
        return;
    }
    // The file must hold metadata with version 1 and a filenames map; anything else leaves the
    // current dictionary in place.
    ValueMap dict = getValueMapFromFile(fullPath);
    if (dict.empty()) {
        return;
    }
    auto metadata = dict.find("metadata");
    if (metadata == dict.end()) {
        return;
    }
    const ValueMap& meta = static_cast<const Value&>(metadata->second).asValueMap();
    auto version = meta.find("version");
    if (version == meta.end() || version->second.asInt() != 1) {
        return;
    }
    auto filenames = dict.find("filenames");
    if (filenames == dict.end()) {
        return;
    }
    setFilenameLookupDictionary(static_cast<const Value&>(filenames->second).asValueMap());
}

void FileUtils::setFilenameLookupDictionary(const ValueMap& filenameLookupDict)
{
    // Cached paths may rest on the old renames, so the cache is cleared first; the copy is skipped
    // when the argument is the member itself.
    _fullPathCache.clear();
    if (&filenameLookupDict != &_filenameLookupDict) {
        _filenameLookupDict = filenameLookupDict;
    }
}

std::string FileUtils::fullPathFromRelativeFile(const std::string& filename, const std::string& relativeFile)
{
    // The result is not checked for existence: ui/main.json with bg.png gives ui/bg.png, after the
    // lookup rename.
    return directoryPart(relativeFile) + getNewFilename(filename);
}

void FileUtils::setSearchResolutionsOrder(const std::vector<std::string>& searchResolutionsOrder)
{
    _fullPathCache.clear();
    _searchResolutionsOrder.clear();
    bool hasEmpty = false;
    for (const std::string& order : searchResolutionsOrder) {
        hasEmpty = hasEmpty || order.empty();
        _searchResolutionsOrder.push_back(withTrailingSlash(order));
    }
    // The empty entry is appended when missing, so plain directories are still tried last: ["hd"]
    // becomes hd/ followed by the empty entry.
    if (!hasEmpty) {
        _searchResolutionsOrder.push_back("");
    }
}

void FileUtils::addSearchResolutionsOrder(const std::string& order, bool front)
{
    // There is no duplicate check and no cache clear.
    std::string entry = withTrailingSlash(order);
    if (front) {
        _searchResolutionsOrder.insert(_searchResolutionsOrder.begin(), entry);
    } else {
        _searchResolutionsOrder.push_back(entry);
    }
}

const std::vector<std::string>& FileUtils::getSearchResolutionsOrder() const
{
    return _searchResolutionsOrder;
}

std::string FileUtils::searchPathEntry(const std::string& path) const
{
    // Relative paths are taken under the resource root: dlc becomes the root followed by dlc/.
    return withTrailingSlash(isAbsolutePath(path) ? path : _defaultResRootPath + path);
}

void FileUtils::setSearchPaths(const std::vector<std::string>& searchPaths)
{
    _fullPathCache.clear();
    _searchPathArray.clear();
    bool hasRoot = false;
    for (const std::string& path : searchPaths) {
        std::string entry = searchPathEntry(path);
        hasRoot = hasRoot || entry == _defaultResRootPath;
        _searchPathArray.push_back(entry);
    }
    // The resource root is appended when the list lacks it, so it is still searched, last.
    if (!hasRoot) {
        _searchPathArray.push_back(_defaultResRootPath);
    }
}

void FileUtils::addSearchPath(const std::string& path, bool front)
{
    std::string entry = searchPathEntry(path);
    if (front) {
        _searchPathArray.insert(_searchPathArray.begin(), entry);
    } else {
        _searchPathArray.push_back(entry);
    }
}

bool FileUtils::hasSearchPath(const std::string& path) const
{
    // Compared in the same normalized form that setSearchPaths and addSearchPath store.
    const std::string entry = searchPathEntry(path);
    return std::find(_searchPathArray.begin(), _searchPathArray.end(), entry) != _searchPathArray.end();
}

const std::vector<std::string>& FileUtils::getSearchPaths() const
{
    return _searchPathArray;
}

void FileUtils::setWritablePath(const std::string& writablePath)
{
    _writablePath = writablePath;
}

void FileUtils::setPopupNotify(bool notify)
{
    s_popupNotify = notify;
}

bool FileUtils::isPopupNotify() const
{
    return s_popupNotify;
}

// No dictionary or array is read here: these answer empty, and writeToFile answers false.
ValueMap FileUtils::getValueMapFromFile(const std::string&)
{
    return ValueMap();
}

ValueMap FileUtils::getValueMapFromData(const char*, int)
{
    return ValueMap();
}

bool FileUtils::writeToFile(const ValueMap&, const std::string&)
{
    return false;
}

ValueVector FileUtils::getValueVectorFromFile(const std::string&)
{
    return ValueVector();
}

bool FileUtils::isFileExist(const std::string& filename)
{
    if (isAbsolutePath(filename)) {
        return isFileExistInternal(filename);
    }
    // Relative names go through the search and fill the cache on a hit.
    return !searchFullPathForFilename(filename).empty();
}

bool FileUtils::isAbsolutePath(const std::string& path) const
{
    // Only a leading slash counts as absolute.
    return !path.empty() && path[0] == '/';
}

bool FileUtils::isDirectoryExistInternal(const std::string& dirPath) const
{
    struct stat st;
    return stat(dirPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileUtils::isDirectoryExist(const std::string& dirPath)
{
    if (isAbsolutePath(dirPath)) {
        return isDirectoryExistInternal(dirPath);
    }
    // Directory hits share _fullPathCache with files, keyed by the name as asked.
    auto cached = _fullPathCache.find(dirPath);
    if (cached != _fullPathCache.end()) {
        return isDirectoryExistInternal(cached->second);
    }
    for (const std::string& searchPath : _searchPathArray) {
        for (const std::string& resolution : _searchResolutionsOrder) {
            // Here the resolution directory follows the name, whereas file lookups put it before
            // the base name.
            std::string candidate = searchPath + dirPath + resolution;
            if (isDirectoryExistInternal(candidate)) {
                _fullPathCache.emplace(dirPath, candidate);
                return true;
            }
        }
    }
    return false;
}

bool FileUtils::createDirectory(const std::string& dirPath)
{
    if (isDirectoryExist(dirPath)) {
        return true;
    }
    // Components run up to and including each separator; the rest is one more.
    std::vector<std::string> components;
    // "a/b/c" splits into a/, b/ and c, so the prefixes a/, a/b/ and a/b/c are made in turn; a
    // backslash also separates.
    size_t start = 0;
    while (start < dirPath.size()) {
        size_t sep = dirPath.find_first_of("/\\", start);
        size_t end = sep == std::string::npos ? dirPath.size() : sep + 1;
        components.push_back(dirPath.substr(start, end - start));
        start = end;
    }
    std::string prefix;
    for (const std::string& component : components) {
        prefix += component;
        if (DIR* dir = opendir(prefix.c_str())) {
            closedir(dir);
            continue;
        }
        // EEXIST is tolerated, so a directory made in the meantime does not fail the call.
        if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
            e2d::log("FileUtils: cannot create directory %s (%s)", prefix.c_str(), std::strerror(errno));
            return false;
        }
    }
    return true;
}

bool FileUtils::removeDirectory(const std::string& dirPath)
{
    // Only paths ending in a slash are taken.
    if (dirPath.empty() || dirPath.back() != '/') {
        return false;
    }
    // Never the whole file system, however the path spells it ("//", "/tmp/..",
    // a link to "/"); a path that cannot be resolved cannot be ruled out.
    const std::string canonical = FileSandbox::canonicalPath(dirPath);
    if (canonical.empty() || canonical == "/") {
        e2d::log("FileUtils: will not remove %s: %s", dirPath.c_str(),
                 canonical.empty() ? "the path cannot be resolved" : "it is the root directory");
        return false;
    }
    // FTW_PHYS removes symbolic links themselves instead of following them.
    return nftw(dirPath.c_str(), removeTreeEntry, kMaxOpenDirectoryHandles, FTW_DEPTH | FTW_PHYS) == 0;
}

bool FileUtils::removeFile(const std::string& filepath)
{
    // std::remove also removes an empty directory.
    return std::remove(filepath.c_str()) == 0;
}

bool FileUtils::renameFile(const std::string& path, const std::string& oldname, const std::string& name)
{
    // The parts are joined as given, so path needs its own trailing slash.
    std::string oldPath = path + oldname;
    std::string newPath = path + name;
    if (std::rename(oldPath.c_str(), newPath.c_str()) != 0) {
        e2d::log("FileUtils: cannot rename %s to %s (%s)", oldPath.c_str(), newPath.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

bool FileUtils::writeBytesToFile(const void*, size_t, const std::string& fullPath)
{
    // Both writers log a line and answer false; nothing is written.
    e2d::log("FileUtils: this platform cannot write %s", fullPath.c_str());
    return false;
}

bool FileUtils::writePiecesToFile(const std::string& fullPath, const std::function<bool(const PieceWriter&)>&)
{
    e2d::log("FileUtils: this platform cannot write %s", fullPath.c_str());
    return false;
}

int64_t FileUtils::getFileSize(const std::string& filepath)
{
    std::string path = filepath;
    // A relative name that is not found answers 0; a failed stat answers -1.
    if (!isAbsolutePath(path)) {
        path = searchFullPathForFilename(path);
        if (path.empty()) {
            return 0;
        }
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        return -1;
    }
    return static_cast<int64_t>(st.st_size);
}

bool FileUtils::fileIdentity(const std::string& fullPath, FileIdentity* identity)
{
    struct stat st;
    // Only regular files have an identity; identity must not be null.
    if (fullPath.empty() || stat(fullPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    identity->device = st.st_dev;
    identity->inode = st.st_ino;
    identity->size = st.st_size;
    // Nanoseconds since the epoch: 2 s and 5 ns give 2000000005.
    identity->modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

std::string FileUtils::getNewFilename(const std::string& filename) const
{
    auto it = _filenameLookupDict.find(filename);
    // Names missing from the dictionary keep their own spelling.
    return it == _filenameLookupDict.end() ? filename : it->second.asString();
}

std::string FileUtils::getPathForFilename(const std::string& filename, const std::string& resolutionDirectory,
                                          const std::string& searchPath)
{
    std::string directory = directoryPart(filename);
    // The file's own directories come before the resolution directory: img/a.png with hd/ is
    // looked up in searchPath followed by img/hd/.
    std::string base = filename.substr(directory.size());
    return getFullPathForDirectoryAndFilename(searchPath + directory + resolutionDirectory, base);
}

std::string FileUtils::getFullPathForDirectoryAndFilename(const std::string& directory, const std::string& filename)
{
    std::string path = withTrailingSlash(directory) + filename;
    // Existence is decided by isFileExistInternal; a miss answers an empty string.
    return isFileExistInternal(path) ? path : std::string();
}

std::string FileUtils::searchFullPathForFilename(const std::string& filename)
{
    if (isAbsolutePath(filename)) {
        return filename;
    }
    std::string path = fullPathForFilename(filename);
    // An answer equal to the name itself counts as not found.
    return path == filename ? std::string() : path;
}

} // namespace e2d
