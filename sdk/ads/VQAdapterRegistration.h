#pragma once
// registerAllAdapters: puts every adapter class of this build into its
// kind's registry (VQAdNetworkRegistry), each as its own class decides (the
// "AdMob" and "GDT" interstitial adapters stay out when their network's
// client library is not linked). Run it once at start, before the first ad
// configuration is parsed: records resolve their adapter classes when they
// are built. Later calls do nothing.
// Main thread.

void registerAllAdapters();
// Every adapter class's registration step, run again (tests, after the
// registries were emptied or the linked libraries changed).
void registerAdapterClasses();
