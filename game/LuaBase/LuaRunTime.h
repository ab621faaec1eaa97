#pragma once
// RunTime: a stopwatch class for the scripts.
//
//   local t = RunTime:create()   -- started now
//   t:getTimeMS()                -- milliseconds since the start (a float)
//   t:isTimeOut(ms)              -- ms > 0 and more than ms have passed
//   t:reset()                    -- starts again now
//
// A timer is a 16-byte full userdata holding the start time of day (seconds
// and microseconds); its metatable is the class table given to create, whose
// __index is the class table itself; its environment is a marker table that
// tells timers from other userdata of the same size. Main thread only.

struct lua_State;

// Registers the class table RunTime with create, reset, getTimeMS, isTimeOut.
void registerRunTime(lua_State* L);
