#pragma once
// The SDK's part of the launcher, as the platform's application delegate
// does it once the launch has finished (Main.lua has run) and before the
// first frame: the SDK's main loop joins the engine's frames, the view
// tree's window (the size of the game's view) appears over the game, payment
// apps may open the game again with their result URLs, and the SDK starts
// (app id, ads and payment on; every ad adapter registered as the facade is
// made), requests its three ad kinds, then the analytics service starts. A
// URL given on the command line is then delivered as if another app had
// opened the game with it. Main thread only.

#include "app/GameOptions.h"

// From the game's options: the view's size in points, the window (drawn
// for people, where URLs may launch other apps) or headless, the servers,
// and the URL the game is opened with.
void startSdkServices(const GameOptions& options);
// Takes the view tree off the game; before the director goes.
void stopSdkServices();
