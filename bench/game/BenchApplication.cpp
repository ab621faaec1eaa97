/*
 * Writes the given source as Main.lua into a fresh /tmp folder, makes that folder the bundle root
 * and writable base, and launches the application, answering null when no Lua state results.
 */
#include "bench/game/BenchApplication.h"

#include "engine/platform/FileUtils.h"
#include "engine/platform/linux/FileUtilsLinux.h"

#include <cstdio>
#include <cstdlib>
#include <string>

geApplication* launchBenchApplication(const char* mainLua)
{
    // mkdtemp rewrites the X's in place, so the name must be a writable array.
    char folder[] = "/tmp/e2d-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        return nullptr;
    }
    const std::string bundle = std::string(folder) + "/";
    if (FILE* file = std::fopen((bundle + "Main.lua").c_str(), "wb")) {
        std::fputs(mainLua, file);
        std::fclose(file);
    }
    e2d::FileUtilsLinux::setDefaultBundleRoot(bundle);
    e2d::FileUtils::getInstance()->setWritablePath(bundle + "docs/");
    geApplication* app = geApplication::getInstance();
    app->launch(nullptr);
    return app->getLuaState() ? app : nullptr;
}
