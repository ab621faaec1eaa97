/*
 * Resolves a sound file path: an absolute path is passed through, and a relative one becomes the
 * bundle root plus the path when that names an existing regular file; otherwise the path comes
 * back unchanged.
 */
#include "engine/audio/CDUtilities.h"

#include "engine/platform/linux/FileUtilsLinux.h"

#include <sys/stat.h>

namespace sound {

std::string CDUtilities::fullPathFromRelativePath(const std::string& relPath)
{
    if (!relPath.empty() && relPath[0] == '/') {
        return relPath;
    }
    // Only the Linux file utilities give a bundle root; with any other instance, the path is
    // returned as it is.
    auto* files = dynamic_cast<e2d::FileUtilsLinux*>(e2d::FileUtils::getInstance());
    if (!files || relPath.empty()) {
        return relPath;
    }
    // The bundle's resource of that name in that folder.
    std::string candidate = files->getBundleRoot() + relPath;
    struct stat info {};
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        return candidate;
    }
    return relPath;
}

} // namespace sound
