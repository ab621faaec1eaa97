#pragma once
// Running the shipped game executable from a test: a shell command line, its
// exit status and the text it wrote.

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace e2d::test {

// The game executable the build made.
inline std::string gameBinary()
{
    return E2D_GAME_BINARY;
}

// Runs a shell command line; answers its exit status (-1 when it did not exit).
inline int runCommand(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The whole content of a file (empty when it cannot be read).
inline std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace e2d::test
