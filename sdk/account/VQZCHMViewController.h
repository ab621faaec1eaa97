#pragma once
// VQZCHMViewController: the account SDK's registration screen (screen 2 of the container).
// Its layout and flows come with the account screens. Main thread only.

#include "sdk/account/VQAccountScreen.h"

class VQZCHMViewController : public VQAccountScreen {
};
