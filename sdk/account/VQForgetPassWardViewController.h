#pragma once
// VQForgetPassWardViewController: the forgotten-password screen (screen 3 of the container).
// Its layout and flows come with the account screens. Main thread only.

#include "sdk/account/VQAccountScreen.h"

class VQForgetPassWardViewController : public VQAccountScreen {
};
