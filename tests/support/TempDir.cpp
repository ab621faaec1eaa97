/*
 * Makes a uniquely named folder under the system temporary folder, keeps its path with a trailing
 * slash so names can simply be appended, and deletes the whole tree on destruction; namesIn lists
 * a folder's entries.
 */
#include "tests/support/TempDir.h"

#include <dirent.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace e2d::test {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "e2d-test-XXXXXX").string();
    // mkdtemp fills in the X's in place, so the string's own buffer is passed. On failure _path
    // stays empty, so names then resolve against the working folder.
    if (char* made = mkdtemp(pattern.data())) {
        _path = std::string(made) + "/";
    }
}

TempDir::~TempDir()
{
    if (!_path.empty()) {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::filesystem::remove_all(_path, ec);
    }
}

bool TempDir::write(const std::string& name, const std::string& bytes) const
{
    std::filesystem::path target = _path + name;
    std::error_code ec;
    std::filesystem::create_directories(target.parent_path(), ec);
    std::ofstream out(target, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::set<std::string> namesIn(const std::string& folder)
{
    std::set<std::string> names;
    if (DIR* listing = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(listing)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.insert(name);
            }
        }
        closedir(listing);
    }
    return names;
}

} // namespace e2d::test
