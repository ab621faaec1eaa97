#pragma once
// The SDK's part of the launcher, as the platform's application delegate
// does it once the first script has run: the SDK's main loop joins the
// engine's frames, the view tree's window (the size of the game's view)
// appears over the game, payment apps may open the game again with their
// result URLs, and the SDK starts (app id, ads and payment on), requests its
// three ad kinds, then the analytics service starts. A URL given on the
// command line is then delivered as if another app had opened the game with
// it. Main thread only.

#include <string>

struct SdkStartOptions {
    double width = 960; // the game's view in points
    double height = 640;
    bool window = false; // drawn in a window for people (URLs may launch)
    std::string openServer;
    std::string adEventServer;
    std::string openUrl;
    std::string openUrlSource;
};

void startSdkServices(const SdkStartOptions& options);
// Takes the view tree off the game; before the director goes.
void stopSdkServices();
