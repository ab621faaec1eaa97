#include "engine/platform/linux/FileUtilsLinux.h"

#include "engine/core/Log.h"
#include "engine/core/Sha256.h"
#include "engine/platform/linux/AtomicFile.h"
#include "engine/platform/linux/OwnPlace.h"
#include "engine/platform/linux/PropertyList.h"
#include "engine/platform/linux/RegularFileOpen.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

namespace e2d {

namespace {

// Files the engine writes: readable by all, writable by the user.
constexpr mode_t kWrittenFilePermissions = 0644;
// The writable folder, and the folders made on the way to it.
constexpr mode_t kWritableFolderPermissions = 0700;
// Bytes of the root's own name kept in an application name: with the
// digest's 64 digits well within a file name's 255.
constexpr size_t kMostRootNameBytes = 64;

std::string& defaultBundleRoot()
{
    static std::string root;
    return root;
}

std::string& applicationName()
{
    static std::string name;
    return name;
}

std::string withTrailingSlash(std::string path)
{
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    return path;
}

// samples/ in the folder of the running executable.
std::string executableSamplesFolder()
{
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (n <= 0) {
        return "samples/";
    }
    exe[n] = '\0';
    std::string path(exe);
    return path.substr(0, path.find_last_of('/') + 1) + "samples/";
}

bool pathExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The most of a property-list file that is read: sprite sheets and
// particle systems (an image in one included, as base64 of its compressed
// bytes) are kilobytes to a few megabytes, and a property list's XML is
// parsed into a document several times its size.
constexpr size_t kMaxPropertyListBytes = size_t(32) << 20;

// Reads a property-list file (no hook: plists are read straight from disk);
// only a regular file is read, within kMaxPropertyListBytes, anything else at
// the name, or a file past the bound, refused with a line.
bool readPropertyListFile(const std::string& path, Value& root)
{
    unsigned char* read = nullptr;
    size_t length = 0;
    if (regular_file::readFile(path, "FileUtils", kMaxPropertyListBytes, 0, &read, &length) !=
        regular_file::FileRead::Read) {
        return false;
    }
    const std::unique_ptr<unsigned char, decltype(&std::free)> bytes(read, &std::free);
    std::string error;
    if (!PropertyList::parse(reinterpret_cast<const char*>(bytes.get()), length, root, error)) {
        e2d::log("FileUtils: %s is not a property list (%s)", path.c_str(), error.c_str());
        return false;
    }
    return true;
}

} // namespace

FileUtils* FileUtils::getInstance()
{
    if (!s_sharedFileUtils) {
        FileUtils* utils = new (std::nothrow) FileUtilsLinux();
        if (!utils) {
            return nullptr;
        }
        if (!utils->init()) {
            delete utils;
            return nullptr;
        }
        s_sharedFileUtils = utils;
    }
    return s_sharedFileUtils;
}

void FileUtilsLinux::setDefaultBundleRoot(const std::string& root)
{
    defaultBundleRoot() = withTrailingSlash(root);
    if (auto* current = dynamic_cast<FileUtilsLinux*>(s_sharedFileUtils)) {
        current->setBundleRoot(root);
    }
}

void FileUtilsLinux::setApplicationName(const std::string& name)
{
    applicationName() = name;
}

std::string FileUtilsLinux::getApplicationName()
{
    return applicationName().empty() ? applicationNameFor(getDefaultBundleRoot()) : applicationName();
}

std::string FileUtilsLinux::applicationNameFor(const std::string& root)
{
    char* real = realpath(root.c_str(), nullptr);
    std::string resolved = real ? real : root;
    std::free(real);
    while (resolved.size() > 1 && resolved.back() == '/') {
        resolved.pop_back();
    }
    // A digest no one can find a second path for: a folder name chosen to
    // collide would otherwise share another game's files.
    const std::string hex = sha256Hex(resolved);
    std::string name = resolved.substr(resolved.find_last_of('/') + 1);
    if (name.size() > kMostRootNameBytes) {
        size_t cut = kMostRootNameBytes;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
            --cut; // not inside a UTF-8 character
        }
        name.resize(cut);
    }
    return name.empty() ? hex : name + "-" + hex;
}

std::string FileUtilsLinux::getDefaultBundleRoot()
{
    return defaultBundleRoot().empty() ? executableSamplesFolder() : defaultBundleRoot();
}

FileUtilsLinux::FileUtilsLinux()
{
    _bundleRoot = getDefaultBundleRoot();
}

void FileUtilsLinux::setBundleRoot(const std::string& root)
{
    _bundleRoot = withTrailingSlash(root);
    purgeCachedEntries();
}

std::string FileUtilsLinux::getWritablePath() const
{
    if (_withoutWritableFolder) {
        return std::string();
    }
    std::string path;
    std::string why;
    if (!_writablePath.empty()) {
        path = withTrailingSlash(_writablePath);
    } else {
        const std::string dataHome = own_place::userFolder("XDG_DATA_HOME", ".local/share", &why);
        if (!dataHome.empty()) {
            path = dataHome + getApplicationName() + "/Documents/";
        }
    }
    bool narrowed = false;
    if (path.empty() ||
        own_place::check(path, own_place::Missing::kMake, kWritableFolderPermissions, &why, &narrowed).empty()) {
        const std::string refusal = path + why;
        if (_refusedWritable != refusal) {
            _refusedWritable = refusal;
            const std::string named = path.empty() ? std::string() : " " + path;
            e2d::log("FileUtils: the writable folder%s is refused (%s); the game goes without it", named.c_str(),
                     why.c_str());
        }
        return std::string();
    }
    if (narrowed) {
        e2d::log("FileUtils: the writable folder %s was open to others' writing; made owner-only", path.c_str());
    }
    return path;
}

void FileUtilsLinux::setWritablePath(const std::string& writablePath)
{
    _withoutWritableFolder = false;
    FileUtils::setWritablePath(writablePath);
}

void FileUtilsLinux::goWithoutWritableFolder()
{
    _withoutWritableFolder = true;
}

bool FileUtilsLinux::isFileExistInternal(const std::string& filePath) const
{
    if (filePath.empty()) {
        return false;
    }
    return pathExists(filePath[0] == '/' ? filePath : _bundleRoot + filePath);
}

std::string FileUtilsLinux::getFullPathForDirectoryAndFilename(const std::string& directory,
                                                               const std::string& filename)
{
    std::string path = withTrailingSlash(directory) + filename;
    if (path.empty() || path[0] != '/') {
        path = _bundleRoot + path;
    }
    return pathExists(path) ? path : std::string();
}

ValueMap FileUtilsLinux::getValueMapFromFile(const std::string& filename)
{
    std::string fullPath = fullPathForFilename(filename);
    Value root;
    if (fullPath.empty() || !readPropertyListFile(fullPath, root) || root.getType() != Value::Type::MAP) {
        return ValueMap();
    }
    return std::move(root.asValueMap());
}

ValueVector FileUtilsLinux::getValueVectorFromFile(const std::string& filename)
{
    std::string fullPath = fullPathForFilename(filename);
    Value root;
    if (fullPath.empty() || !readPropertyListFile(fullPath, root) || root.getType() != Value::Type::VECTOR) {
        return ValueVector();
    }
    return std::move(root.asValueVector());
}

ValueMap FileUtilsLinux::getValueMapFromData(const char* filedata, int filesize)
{
    Value root;
    std::string error;
    if (!filedata || filesize <= 0) {
        return ValueMap();
    }
    if (!PropertyList::parse(filedata, static_cast<size_t>(filesize), root, error)) {
        e2d::log("FileUtils: property list data of %d bytes is not readable (%s)", filesize, error.c_str());
        return ValueMap();
    }
    if (root.getType() != Value::Type::MAP) {
        return ValueMap();
    }
    return std::move(root.asValueMap());
}

bool FileUtilsLinux::writeToFile(const ValueMap& dict, const std::string& fullPath)
{
    if (fullPath.empty()) {
        return false;
    }
    // Write beside the target and rename over it, so a failure never leaves a
    // half-written file in its place.
    return writeFileAtomically(fullPath, PropertyList::write(dict), kWrittenFilePermissions);
}

bool FileUtilsLinux::writeBytesToFile(const void* bytes, size_t size, const std::string& fullPath)
{
    return writeFileAtomically(fullPath, bytes, size, kWrittenFilePermissions);
}

bool FileUtilsLinux::writePiecesToFile(const std::string& fullPath,
                                       const std::function<bool(const PieceWriter& write)>& produce)
{
    AtomicFileWriter writer(fullPath, kWrittenFilePermissions);
    if (!writer.isGood()) {
        return false;
    }
    const bool complete = produce([&writer](const void* bytes, size_t size) { return writer.write(bytes, size); });
    return complete && writer.commit();
}

} // namespace e2d
