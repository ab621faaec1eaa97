#pragma once
// The game's application launched for a benchmark: Main.lua (the given
// source) written into a fresh bundle folder under /tmp, the application
// launched without a scheduler. Null when the state could not be made.

#include "game/Application/geApplication.h"

geApplication* launchBenchApplication(const char* mainLua);
