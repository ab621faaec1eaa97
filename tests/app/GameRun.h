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

// How many times `part` stands in `text`, without overlaps.
inline size_t occurrences(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++n;
    }
    return n;
}

// The whole content of a file (empty when it cannot be read).
inline std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Set once for the whole test program and inherited by the games it starts:
// no sound device in CI, so OpenAL Soft plays into its null output.
inline const bool s_nullAudioOutput = [] {
    setenv("ALSOFT_DRIVERS", "null", 0);
    return true;
}();

} // namespace e2d::test
