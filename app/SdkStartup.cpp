#include "app/SdkStartup.h"

void startSdkServices()
{
    // No SDK in this build: there is nothing to start, and nothing is
    // reported as started.
}
