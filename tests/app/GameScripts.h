#pragma once
// Pieces of the Lua a game test writes as its game's Main.lua, which the
// test joins around its own lines (the script's errors printed, a scene
// running, a line a frame), and whole scripts that tests share.

#include <string>

namespace e2d::test {

// A script's first lines: lib2d as P, and the script's errors printed
// ("lua error: ..."), for the test to find.
inline const char* const kErrorsPrinted = R"lua(
local P = lib2d
function _TRACKBACK_(message)
  print('lua error: ' .. tostring(message))
  return message
end
)lua";

// After kErrorsPrinted: the reports of logError printed ("logError: ..."),
// the SDK's calls taken, and a scene, `scene`, running.
inline const char* const kSceneRunning = R"lua(
function logError(tag, expression, file, line)
  print('logError: ' .. tostring(expression))
end
function onJniCall() end
local scene = P.geScene_create()
P.geDirector_runWithScene(P.geDirector_getInstance(), scene)
)lua";

// A script's last lines: it says that it ran ("the script ran"), then each
// frame prints its number ("frame 3"), followed by what the script's
// frameNote(), where it has one, answers.
inline const char* const kFramesPrinted = R"lua(
print('the script ran') io.stdout:flush()
local played = 0
g_application = {}
function g_application:update(dt)
  played = played + 1
  print('frame ' .. played .. (frameNote and frameNote() or '')) io.stdout:flush()
end
)lua";

// A script that hands the URL `url` (a Lua expression) to the URL helper
// through its socket, as the game's opener would, on every socket the game
// holds, then ends the game once the stand-in xdg-open of the test has said
// that it ran (made the file "ran" in the folder E2D_TEST_OPENED names).
inline std::string urlHandedToTheHelper(const std::string& url)
{
    return R"lua(
local ffi = require('ffi')
ffi.cdef[[
long readlink(const char*, char*, size_t);
long send(int, const void*, size_t, int);
]]
local url = )lua" + url + R"lua(
local bytes = ffi.string(ffi.new('uint32_t[1]', #url), 4) .. url
local target = ffi.new('char[64]')
for fd = 3, 63 do
  local length = ffi.C.readlink('/proc/self/fd/' .. fd, target, 64)
  if length > 0 and ffi.string(target, length):match('^socket:') then
    ffi.C.send(fd, bytes, #bytes, 0x4000)
  end
end
local P = lib2d
g_application = {}
function g_application:update(dt)
  if io.open(os.getenv('E2D_TEST_OPENED') .. '/ran') then P.geDirector_exit(P.geDirector_getInstance()) end
end
)lua";
}

} // namespace e2d::test
