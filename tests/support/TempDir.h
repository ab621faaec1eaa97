#pragma once
// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes away.

#include <set>
#include <string>

namespace e2d::test {

// The names in `folder`, less "." and ".."; none where it cannot be read.
std::set<std::string> namesIn(const std::string& folder);

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder's path, ending with '/'.
    const std::string& path() const { return _path; }
    // path() + name.
    std::string file(const std::string& name) const { return _path + name; }
    // Writes bytes to path() + name (creating parent folders); false on failure.
    bool write(const std::string& name, const std::string& bytes) const;

private:
    std::string _path;
};

} // namespace e2d::test
