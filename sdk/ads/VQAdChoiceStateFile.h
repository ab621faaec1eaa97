#pragma once
// The choice-state file "/currentAdConfig.dat" in the caches folder: under
// "currentAdConfig", one state record per ad kind ("currentAdVideoConfig",
// "currentAdInstlConfig", "currentAdBannerConfig"), each the position of that
// kind's priority choice and the time it was saved. The three kinds read and
// write it on one serial queue, so a save never drops another kind's newest
// record, and a read sees every save handed over before it.
// Any thread.

#include "engine/core/Value.h"

#include <string>

class VQAdChoiceStateFile {
public:
    static const char* const kFileName; // "/currentAdConfig.dat"
    static const char* const kRootKey;  // "currentAdConfig"

    static std::string path();
    // The "currentAdConfig" dictionary; NONE when the file is missing or holds
    // no such dictionary. Waits for the saves already handed over.
    static e2d::Value read();
    // Sets the entry under `stateKey` (the other kinds' entries stay as they
    // are) and writes the whole file, on the file's queue; returns at once.
    static void save(const std::string& stateKey, const e2d::ValueMap& record);
    // Waits (real time) until every save handed over is written.
    static bool waitUntilSaved(double realSeconds = 10.0);
};
