// The Lua event queue: records posted from other threads reach the script's
// onJniCall on the main thread, in posting order, after the frame's update.
#include "tests/game/ScriptHostFixture.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace e2d::test {
namespace {

using LuaCallObjectTest = ScriptHostTest;

const char* const kRecordingOnJniCall = R"(
calls = {}
function onJniCall(id, value, text)
  local parts = { tostring(id) }
  if value ~= nil then parts[#parts + 1] = tostring(value) end
  if text ~= nil then parts[#parts + 1] = text end
  calls[#calls + 1] = table.concat(parts, ':')
  if id == 7 then error('seven fails') end
  if id == 8 and postFromScript then postFromScript(9) end
end
function joined() return table.concat(calls, ' ') end
)";

TEST_F(LuaCallObjectTest, RecordsFromThreeThreadsArriveInPostingOrder)
{
    launch(kRecordingOnJniCall);
    std::thread([] { postLuaCall(5); }).join();
    std::thread([] { postLuaCallInt(1, 42); }).join();
    std::thread([] { postLuaCallIntString(2, -3, "order-123"); }).join();
    EXPECT_EQ(eval("#calls"), "0"); // nothing before the frame
    const int height = lua_gettop(state());
    frames(1);
    EXPECT_EQ(eval("joined()"), "5 1:42 2:-3:order-123");
    EXPECT_EQ(lua_gettop(state()), height);

    // Posting at the same time: every record arrives, each thread's in order.
    constexpr int kPerThread = 200;
    std::vector<std::thread> producers;
    for (int t = 0; t < 3; ++t) {
        producers.emplace_back([t] {
            for (int i = 0; i < kPerThread; ++i) {
                postLuaCallInt(100 + t, i);
            }
        });
    }
    for (std::thread& producer : producers) {
        producer.join();
    }
    EXPECT_EQ(run("calls = {}"), "");
    frames(1);
    EXPECT_EQ(eval(R"((function()
      local next = { [100] = 0, [101] = 0, [102] = 0 }
      for _, call in ipairs(calls) do
        local id, value = call:match('(%d+):(%d+)')
        id, value = tonumber(id), tonumber(value)
        if next[id] ~= value then return 'out of order: ' .. call end
        next[id] = value + 1
      end
      return #calls
    end)())"),
              "600");
}

TEST_F(LuaCallObjectTest, FailuresAndLateRecordsDoNotDisturbTheQueue)
{
    launch(kRecordingOnJniCall);
    addPostFunction();
    const std::string longText(10000, 'z');
    postLuaCall(7); // raises inside onJniCall
    postLuaCallIntString(2, 1, longText.c_str());
    postLuaCallIntString(3, 0, nullptr); // null text reads as empty
    postLuaCall(8);                      // posts 9 while it runs
    frames(1);
    EXPECT_EQ(eval("#calls"), "4");
    EXPECT_EQ(eval("calls[1]"), "7");
    EXPECT_EQ(eval("#calls[2]"), std::to_string(4 + longText.size()));
    EXPECT_EQ(eval("calls[3]"), "3:0:");
    EXPECT_EQ(eval("#handled"), "1");
    // The record posted during delivery waits for the next frame.
    frames(1);
    EXPECT_EQ(eval("calls[5]"), "9");
    EXPECT_EQ(eval("#calls"), "5");
}

TEST_F(LuaCallObjectTest, RecordsWithoutAStateAreDroppedWithALogLine)
{
    ASSERT_EQ(app->getLuaState(), nullptr);
    postLuaCall(1);
    postLuaCallInt(1, 2);
    app->dispatchLuaCalls();
    size_t count = 0;
    for (const std::string& line : log.lines()) {
        count += line == "lua_state is nil";
    }
    EXPECT_EQ(count, 2u);
    app->dispatchLuaCalls(); // the queue is empty now
}

} // namespace
} // namespace e2d::test
