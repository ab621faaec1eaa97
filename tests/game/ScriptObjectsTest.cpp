// The set of living script objects on its own: remembering, re-tagging and
// forgetting many addresses in a scattered order answers what a plain map
// would, across the table's growth and its backward-shift removals.
#include "game/LuaBase/ScriptObjects.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

namespace e2d::test {
namespace {

TEST(ScriptObjectsTest, AnswersLikeAMapThroughGrowthAndRemovals)
{
    // Addresses of our own: the bytes of this buffer are no object of anyone's.
    constexpr size_t kAddresses = 20000;
    std::vector<uint8_t> buffer(kAddresses * 16);
    auto address = [&buffer](size_t i) { return static_cast<const void*>(&buffer[i * 16]); };
    const size_t before = ScriptObjects::size();

    std::unordered_map<const void*, ScriptObjects::Tag> expected;
    std::mt19937 random(20);
    for (int step = 0; step < 200000; ++step) {
        const void* object = address(random() % kAddresses);
        if (random() % 3 == 0) {
            ScriptObjects::forget(object);
            expected.erase(object);
        } else {
            const auto tag = static_cast<ScriptObjects::Tag>(1 + random() % 7);
            ScriptObjects::remember(object, tag);
            expected[object] = tag;
        }
    }
    ASSERT_EQ(ScriptObjects::size(), before + expected.size());
    for (size_t i = 0; i < kAddresses; ++i) {
        const auto found = expected.find(address(i));
        ASSERT_EQ(ScriptObjects::find(address(i)), found == expected.end() ? ScriptObjects::kNoTag : found->second)
            << i;
    }
    for (size_t i = 0; i < kAddresses; ++i) {
        ScriptObjects::forget(address(i));
    }
    EXPECT_EQ(ScriptObjects::size(), before);
    EXPECT_EQ(ScriptObjects::find(nullptr), ScriptObjects::kNoTag);
}

TEST(ScriptObjectsTest, EngineObjectsAreTaggedWithTheirDynamicType)
{
    struct Probe : Ref {};
    Probe probe;
    EXPECT_EQ(ScriptObjects::kindOf(&probe), ScriptKind::None);
    EXPECT_EQ(rememberScriptObject(&probe), static_cast<const void*>(&probe));
    EXPECT_EQ(ScriptObjects::kindOf(&probe), ScriptKind::Engine);
    EXPECT_EQ(ScriptObjects::find(&probe), ScriptObjects::tagOf(typeid(Probe)));
    ScriptObjects::forget(&probe);
    EXPECT_EQ(ScriptObjects::kindOf(&probe), ScriptKind::None);
}

} // namespace
} // namespace e2d::test
