#pragma once
// A script host with a running stage: Main.lua (after the fixture's prelude)
// makes the script scene `stage` and the helpers below, and the director
// runs it, so nodes added to it run their actions and listeners.
//
// Script helpers: P (lib2d); registry (the Lua registry); node(x, y) (a new
// node on the stage); list and rounded (kListHelpers).

#include "tests/game/ScriptHostFixture.h"

#include <string>

namespace e2d::test {

class StageTest : public ScriptHostTest {
protected:
    void SetUp() override;
};

} // namespace e2d::test
