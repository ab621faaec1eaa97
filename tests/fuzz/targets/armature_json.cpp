// The editor's JSON form of armature data ("hero.ExportJson"): read, registered,
// built and played.
#include "tests/fuzz/ArmatureTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return e2d::fuzz::fuzzArmatureFile(data, size, "hero.ExportJson");
}
