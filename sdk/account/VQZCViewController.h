#pragma once
// VQZCViewController: the account SDK's login screen (screen 1 of the container).
// Its layout and flows come with the account screens. Main thread only.

#include "sdk/account/VQAccountScreen.h"

class VQZCViewController : public VQAccountScreen {
};
