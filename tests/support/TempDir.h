#pragma once
// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes away.

#include <string>

namespace e2d::test {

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
