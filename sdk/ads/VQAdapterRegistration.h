#pragma once
// The adapter classes of this build and their registration.
//
// registerAllAdapters puts every adapter class into its kind's registry
// (VQAdNetworkRegistry), each as its own class decides (the "AdMob" and "GDT"
// interstitial adapters stay out when their network's client library is not
// linked). It must run before the first ad configuration is parsed, since
// records resolve their adapter classes when they are built: the SDK facade
// runs it as it is made (VQSdk::sharedSdk), before any other code of the SDK,
// on the one path the game's start-up and every caller of the SDK take. A
// static library drops self-registering objects that nothing names, so the
// classes are named here, one by one, and this file is what links them into
// the game. Later calls do nothing until the registries are emptied (tests).
//
// requireRegisteredAdapters is the SDK start's check that registration took
// place: a kind whose registry is empty is logged, and the process stops.
// Main thread.

#include <string>
#include <vector>

void registerAllAdapters();
// Every adapter class's registration step, run again (tests, after the
// registries were emptied or the linked libraries changed).
void registerAdapterClasses();

// The kinds whose registry holds no adapter class ("banner", "interstitial",
// "video", in that order); empty when every kind has one.
std::vector<std::string> emptyAdapterRegistries();
// Logs each empty registry and aborts the process when there is one: such a
// build can never show that kind of ad, a fault of the build itself that no
// setting or server can mend, so it must not get past its first start.
void requireRegisteredAdapters();
