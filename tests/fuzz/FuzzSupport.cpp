/*
 * Serves files to the engine's readers from an in-memory map instead of the disk. install()
 * replaces the process-wide file utilities with one MemoryFiles instance, and a target then put()s
 * its input under a name. Every later read copies the stored bytes out, while property-list reads
 * parse them straight from the map. Writes and folder changes all report failure. drainPool() and
 * fuzzTempFolder() cover the cleanup after each input and the one folder a target may write into.
 */
#include "tests/fuzz/FuzzSupport.h"

#include "engine/core/AutoreleasePool.h"
#include "engine/platform/linux/PropertyList.h"

#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace e2d::fuzz {

namespace {

// Data that takes over a malloc'd buffer (empty for null).
Data adopt(unsigned char* bytes, ssize_t size)
{
    Data data;
    if (bytes) {
        data.fastSet(bytes, size);
    }
    return data;
}

} // namespace

MemoryFiles* MemoryFiles::install()
{
    // Built once per process: the current file utilities are destroyed and the new instance
    // becomes the shared one; every later call returns that same pointer.
    static MemoryFiles* const instance = [] {
        FileUtils::destroyInstance();
        auto* files = new MemoryFiles();
        files->init();
        s_sharedFileUtils = files;
        return files;
    }();
    return instance;
}

void MemoryFiles::put(const std::string& name, const uint8_t* bytes, size_t size)
{
    // Overwrites any earlier file of the same name.
    _files[name].assign(reinterpret_cast<const char*>(bytes), size);
}

void MemoryFiles::put(const std::string& name, const std::string& bytes)
{
    _files[name] = bytes;
}

void MemoryFiles::clear()
{
    _files.clear();
}

const std::string* MemoryFiles::find(const std::string& name) const
{
    auto it = _files.find(name);
    // The pointer into the map stays valid until that name is erased or the map is cleared.
    return it == _files.end() ? nullptr : &it->second;
}

std::string MemoryFiles::fullPathForFilename(const std::string& filename)
{
    // Known names resolve to themselves with no search path; unknown ones resolve to an empty
    // string.
    return find(filename) ? filename : std::string();
}

std::string MemoryFiles::fullPathFromRelativeFile(const std::string& filename, const std::string& relativeFile)
{
    const size_t slash = relativeFile.rfind('/');
    // Resolves against relativeFile's folder: "maps/a.tmx" with "t.png" gives "maps/t.png".
    // Without a slash the name comes back unchanged, and existence is never checked.
    return slash == std::string::npos ? filename : relativeFile.substr(0, slash + 1) + filename;
}

bool MemoryFiles::isFileExistInternal(const std::string& filePath) const
{
    return find(filePath) != nullptr;
}

unsigned char* MemoryFiles::getFileData(const std::string& filename, const char*, ssize_t* size, size_t maxBytes)
{
    ssize_t ignored = 0;
    if (!size) {
        size = &ignored;
    }
    *size = 0;
    const std::string* bytes = find(filename);
    // The mode argument is not used. An empty file, or one larger than maxBytes (an 11-byte file
    // with maxBytes 10), reads as missing: null with size 0.
    if (!bytes || bytes->empty() || bytes->size() > maxBytes) {
        return nullptr;
    }
    // One spare zero byte, as the file utilities' text reads have.
    auto* copy = static_cast<unsigned char*>(std::malloc(bytes->size() + 1));
    if (!copy) {
        return nullptr;
    }
    std::memcpy(copy, bytes->data(), bytes->size());
    // The spare zero is not counted in *size.
    copy[bytes->size()] = 0;
    *size = static_cast<ssize_t>(bytes->size());
    if (dataHook) {
        ssize_t outSize = *size;
        // When a hook is set, it may hand back a different buffer and size; a null result reports
        // size 0.
        copy = dataHook(copy, *size, &outSize, filename, maxBytes);
        *size = copy ? outSize : 0;
    }
    return copy;
}

Data MemoryFiles::getDataFromFile(const std::string& filename, size_t maxBytes)
{
    ssize_t size = 0;
    unsigned char* bytes = getFileData(filename, "rb", &size, maxBytes);
    return adopt(bytes, size);
}

std::string MemoryFiles::getStringFromFile(const std::string& filename, size_t maxBytes)
{
    ssize_t size = 0;
    unsigned char* bytes = getFileData(filename, "rt", &size, maxBytes);
    if (!bytes) {
        return std::string();
    }
    const char* text = reinterpret_cast<const char*>(bytes);
    const void* zero = std::memchr(text, 0, static_cast<size_t>(size));
    // The text ends at the first zero byte, so stored "ab\0cd" gives "ab"; with no zero the whole
    // size is used.
    std::string answer(text, zero ? static_cast<const char*>(zero) - text : size);
    std::free(bytes);
    return answer;
}

ValueMap MemoryFiles::getValueMapFromFile(const std::string& filename)
{
    const std::string* bytes = find(filename);
    // Parses the stored bytes directly, so neither maxBytes nor dataHook applies to property-list
    // reads.
    return bytes ? getValueMapFromData(bytes->data(), static_cast<int>(bytes->size())) : ValueMap();
}

ValueMap MemoryFiles::getValueMapFromData(const char* filedata, int filesize)
{
    Value root;
    std::string error;
    // Null data, a non-positive size, a failed parse or a root that is not a dictionary all give
    // an empty map.
    if (!filedata || filesize <= 0 ||
        !PropertyList::parse(filedata, static_cast<size_t>(filesize), root, error) ||
        root.getType() != Value::Type::MAP) {
        return ValueMap();
    }
    return root.asValueMap();
}

ValueVector MemoryFiles::getValueVectorFromFile(const std::string& filename)
{
    const std::string* bytes = find(filename);
    Value root;
    std::string error;
    if (!bytes || bytes->empty() || !PropertyList::parse(bytes->data(), bytes->size(), root, error) ||
        root.getType() != Value::Type::VECTOR) {
        return ValueVector();
    }
    return root.asValueVector();
}

namespace {

int removeEntry(const char* path, const struct stat*, int, struct FTW*)
{
    // Returning 0 keeps the walk going even when one removal fails.
    std::remove(path);
    return 0;
}

} // namespace

void drainPool()
{
    PoolManager::getInstance()->getCurrentPool()->clear();
}

const std::string& fuzzTempFolder()
{
    static const std::string folder = [] {
        const char* base = std::getenv("TMPDIR");
        // A non-empty TMPDIR is used, otherwise /tmp; mkdtemp fills in the X's of the pattern in
        // place.
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/e2d-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror("fuzz: cannot make a temporary folder");
            std::abort();
        }
        // Kept in static storage because the atexit handler is a captureless lambda and cannot
        // capture pattern.
        static std::string made = pattern;
        // FTW_DEPTH visits a folder's entries before the folder, so each folder is already empty
        // when it is removed; FTW_PHYS walks links without following them.
        std::atexit([] { nftw(made.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS); });
        return pattern + "/";
    }();
    return folder;
}

} // namespace e2d::fuzz
