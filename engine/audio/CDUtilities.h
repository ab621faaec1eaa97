#pragma once
// CDUtilities: where the simple audio engine's sound and music files are
// found. A relative path names a resource in the application bundle (the
// resource root folder of FileUtilsLinux); an absolute path is used as it
// is. Any thread (it only reads the bundle root and the file system).

#include <string>

namespace sound {

class CDUtilities {
public:
    // An absolute path unchanged; otherwise the bundle's file of that
    // relative path when it exists, else the path unchanged. Never fails.
    static std::string fullPathFromRelativePath(const std::string& relPath);
};

} // namespace sound
