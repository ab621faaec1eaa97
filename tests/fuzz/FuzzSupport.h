#pragma once
// Shared pieces of the fuzz targets (targets/*.cpp). Each target is one file
// defining LLVMFuzzerTestOneInput; it is built both as a libFuzzer binary
// (`make fuzz`, clang) and as a replay binary that runs its seed corpus and
// regression inputs under the ordinary build (ctest).
//
// Targets never touch files outside a temporary folder: readers that find
// their input through the file utilities read it from MemoryFiles, and a
// target that must write (unzip) does so under fuzzTempFolder().

#include "engine/platform/FileUtils.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace e2d::fuzz {

// File utilities that serve a few named files from memory; every other name
// is missing, nothing is ever written, and property lists are parsed from
// the stored bytes. install() makes it the process's instance (once).
class MemoryFiles : public FileUtils {
public:
    static MemoryFiles* install();

    // Stores `bytes` as the file `name` (a relative name, as readers ask for it).
    void put(const std::string& name, const uint8_t* bytes, size_t size);
    void put(const std::string& name, const std::string& bytes);
    void clear();

    std::string fullPathForFilename(const std::string& filename) override;
    std::string fullPathFromRelativeFile(const std::string& filename, const std::string& relativeFile) override;
    Data getDataFromFile(const std::string& filename, size_t maxBytes = kMaxFileBytes) override;
    std::string getStringFromFile(const std::string& filename, size_t maxBytes = kMaxFileBytes) override;
    unsigned char* getFileData(const std::string& filename, const char* mode, ssize_t* size,
                               size_t maxBytes = kMaxFileBytes) override;
    ValueMap getValueMapFromFile(const std::string& filename) override;
    ValueMap getValueMapFromData(const char* filedata, int filesize) override;
    ValueVector getValueVectorFromFile(const std::string& filename) override;
    std::string getWritablePath() const override { return std::string(); }
    bool createDirectory(const std::string&) override { return false; }
    bool removeDirectory(const std::string&) override { return false; }
    bool removeFile(const std::string&) override { return false; }
    bool renameFile(const std::string&, const std::string&, const std::string&) override { return false; }
    bool writeToFile(const ValueMap&, const std::string&) override { return false; }
    bool writeBytesToFile(const void*, size_t, const std::string&) override { return false; }

protected:
    bool isFileExistInternal(const std::string& filePath) const override;

private:
    MemoryFiles() = default;
    const std::string* find(const std::string& name) const;

    std::map<std::string, std::string> _files;
};

// Releases what the last input autoreleased.
void drainPool();

// A folder of this process's own under $TMPDIR (or /tmp), made on first use
// and removed at exit; ends with "/".
const std::string& fuzzTempFolder();

} // namespace e2d::fuzz
