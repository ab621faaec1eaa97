// physics_scene: steps a named physics scene and prints every dynamic body's
// position and angle after each step, for checking determinism and behaviour.
//
//   physics_scene <scene> [steps]          (default 60 steps)
//   physics_scene --last <scene> [steps]   only the positions after the last step
//   physics_scene --list

#include "bench/physics/PhysicsScenes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--list") == 0) {
        for (const std::string& name : phscenes::SceneNames()) {
            std::printf("%s\n", name.c_str());
        }
        return 0;
    }
    bool lastOnly = argc >= 2 && std::strcmp(argv[1], "--last") == 0;
    if (lastOnly) {
        --argc;
        ++argv;
    }
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: physics_scene [--last] <scene> [steps] | --list\n");
        return 2;
    }

    int steps = 60;
    if (argc == 3) {
        char* end = nullptr;
        long value = std::strtol(argv[2], &end, 10);
        if (end == argv[2] || *end != '\0' || value < 0 || value > 1000000) {
            std::fprintf(stderr, "physics_scene: bad step count '%s'\n", argv[2]);
            return 2;
        }
        steps = static_cast<int>(value);
    }

    phscenes::Scene scene;
    if (!phscenes::Build(argv[1], &scene)) {
        std::fprintf(stderr, "physics_scene: unknown scene '%s' (try --list)\n", argv[1]);
        return 2;
    }
    for (int step = 1; step <= steps; ++step) {
        phscenes::Step(&scene);
        if (!lastOnly || step == steps) {
            phscenes::PrintPositions(stdout, scene, step);
        }
    }
    return 0;
}
