// The unzip rows' reader: the archive is written to a temporary folder and
// unpacked entry by entry into a folder beside it, as a script's
// unzip_initCurrentFileInfo / unzip_decompressCurrentFile / unzip_gotoNextFile
// loop does; the unpacked files are removed after each input. Nothing is
// written outside the fuzzer's own temporary folder (the file sandbox's game
// folder is that folder, and run-fuzz runs the fuzzer in a read-only root).
#include "engine/platform/FileUtils.h"
#include "game/LuaBase/UnzipBindings.h"
#include "tests/fuzz/FuzzSupport.h"

#include <ftw.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

int removeEntry(const char* path, const struct stat*, int, struct FTW* walk)
{
    if (walk->level > 0) {
        std::remove(path);
    }
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& folder = e2d::fuzz::fuzzTempFolder();
    e2d::FileUtils* files = e2d::FileUtils::getInstance();
    files->setWritablePath(folder);
    const std::string archive = folder + "archive.zip";
    const std::string destination = folder + "out/";
    files->createDirectory(destination);
    if (FILE* out = std::fopen(archive.c_str(), "wb")) {
        std::fwrite(data, 1, size, out);
        std::fclose(out);
    } else {
        return 0;
    }

    UnzipContext context;
    context.setDestination(destination);
    if (context.open(archive)) {
        // A script stops at isFinish(); a bounded number of steps here.
        for (int step = 0; step < 256 && !context.isFinish(); ++step) {
            context.initCurrentFileInfo();
            context.decompressCurrentFile();
            context.gotoNextFile();
        }
        context.close();
    }
    nftw(destination.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    return 0;
}
