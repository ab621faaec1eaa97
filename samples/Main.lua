-- The sample game. A walled corner fills the window; boxes, balls and
-- triangles drop into it one after another (Scripts/PhysicsCorner.lua), and a
-- tap or click drops the next one at once. The playfield bounces into place
-- when the game starts. Physics stands still while the game is in the
-- background.
--
-- The host runs this file once at start-up (and again after a reload) and
-- then calls g_application:update(dt) every frame.

local P = lib2d

-- Errors inside the host's calls into the scripts come here.
function _TRACKBACK_(message)
  print('----------lua error----------')
  print(debug.traceback(tostring(message), 2))
  return message
end

-- Failed checks inside lib2d calls come here; the call carries on.
function logError(tag, expression, file, line)
  print(string.format('%s: %s (%s:%s)', tostring(tag):gsub('^%s+', ''), tostring(expression), tostring(file),
    tostring(line)))
end

local PhysicsCorner = require 'PhysicsCorner'

local director = P.geDirector_getInstance()
local width, height = P.geDirector_getWinSize(director)

local scene = P.geScene_create()

-- Everything the corner draws lies in the playfield, which drops in from a
-- little above the window and bounces to rest.
local playfield = P.geNode_create()
P.geNode_setPosition(playfield, 0, height / 8)
P.geNode_addChild(scene, playfield)
P.geNode_runAction(playfield, P.geEaseBounceOut_create(P.geMoveTo_create(0.8, 0, 0)))

local corner = PhysicsCorner.new{ x = 0, y = 0, width = width, height = height }
P.geNode_addChild(playfield, corner.drawNode, 10)

-- A touch anywhere drops the next body now.
local listener = P.geTouchListener_create()
P.geTouchListener_setCallback('OnBegan', function()
  corner:drop()
  return true
end)
P.geNode_addListener(scene, listener)

local inBackground = false

g_application = {}

function g_application:update(dt)
  if not inBackground then
    corner:update(dt)
  end
end

function g_application:onReload()
  corner:destroy()
end

function g_application:onEnterBackground()
  inBackground = true
end

function g_application:onEnterForeground()
  inBackground = false
end

-- Runs at once when nothing runs yet; after a reload it takes the place of
-- the host's empty scene.
P.geDirector_replaceScene(director, scene)
