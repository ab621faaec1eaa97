#pragma once
// The SDK's part of start-up: once the first script has run, the SDK is
// initialised (app id, ad and payment switches), its three ad types are
// set up, then the analytics service starts. This build carries no SDK, so
// nothing starts yet: the SDK's start-up calls join startSdkServices when
// the SDK is part of the build. Main thread only.

void startSdkServices();
