#pragma once
// VQNewPassWardViewController: the new-password screen reached with an e-mail code (screen 4 of the container).
// Its layout and flows come with the account screens. Main thread only.

#include "sdk/account/VQAccountScreen.h"

class VQNewPassWardViewController : public VQAccountScreen {
};
