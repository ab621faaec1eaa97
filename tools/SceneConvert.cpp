// scene-convert: writes the flatbuffers scene file (".csb") of a scene in
// the editor's XML form (CsbDocumentConverter.h describes the document).
//
//   scene-convert INPUT.xml OUTPUT.csb
//
// The result is checked as the game checks scene files before it is
// written; the output is replaced in one step (a temporary file beside it,
// then a rename), so a reader never sees half a file. Exit status 0 when the
// file was written, 1 when the input cannot be read or converted or the
// output cannot be written, 2 for a bad command line.

#include "engine/editor/CsbDocumentConverter.h"
#include "engine/editor/CsbSceneFile.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

bool readText(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool writeReplacing(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // Named after this process: two builds may convert the same scene at once.
    const std::string temporary = path + ".tmp." + std::to_string(getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s INPUT.xml OUTPUT.csb\n", argc > 0 ? argv[0] : "scene-convert");
        return 2;
    }
    const std::string input = argv[1];
    const std::string output = argv[2];
    std::string xml;
    if (!readText(input, xml)) {
        std::fprintf(stderr, "scene-convert: cannot read %s\n", input.c_str());
        return 1;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!editor::CsbDocumentConverter::convert(xml, bytes, error)) {
        std::fprintf(stderr, "scene-convert: %s: %s\n", input.c_str(), error.c_str());
        return 1;
    }
    if (!editor::getVerifiedCsbRoot(bytes.data(), bytes.size(), input)) {
        std::fprintf(stderr, "scene-convert: %s: the converted scene does not verify\n", input.c_str());
        return 1;
    }
    if (!writeReplacing(output, bytes)) {
        std::fprintf(stderr, "scene-convert: cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}
