#pragma once
// registerAllAdapters: puts every adapter class of this build into its
// kind's registry (VQAdNetworkRegistry), each as its own class decides (an
// adapter whose network client is not linked may stay out). Run it once at
// start, before the first ad configuration is parsed: records resolve their
// adapter classes when they are built. Later calls do nothing.
// Main thread.

void registerAllAdapters();
