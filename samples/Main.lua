-- The sample game. On the left, stars move under actions in a dusk sky
-- (Scripts/StarGarden.lua) and a moon rises (Scripts/NightSky.lua, a scene
-- made in the editor) above a puppet that walks and waves
-- (Scripts/Puppet.lua); on the right, boxes, balls and triangles drop
-- into a walled corner one after another (Scripts/PhysicsCorner.lua) in
-- front of a tile map of a night wall (Scripts/TileBackdrop.lua). A tap
-- or click throws a star with a shower of sparks where it lands, and on the
-- right it also drops the next body at once; a chime sounds for the star
-- and a thud for the body. The title and the count of stars thrown are
-- lettered over everything (Scripts/Hud.lua), and a music loop plays
-- (Scripts/SoundBoard.lua), which the note below the count turns off and on
-- (Scripts/MusicToggle.lua). The playfield bounces into place when the game
-- starts. The physics and the sound stand still while the game is in the
-- background. A tap on the title asks the SDK for a rewarded video; one
-- watched to its end throws five stars at once (Scripts/Rewards.lua).
-- The notice board, a web page, opens over the right side when the game
-- starts; "NEWS" at the bottom right opens it again (Scripts/NoticeBoard.lua).
-- A short clip opens the game over the middle of the left half; a tap on it
-- skips it (Scripts/Cutscene.lua).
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

local Cutscene = require 'Cutscene'
local Hud = require 'Hud'
local MusicToggle = require 'MusicToggle'
local NoticeBoard = require 'NoticeBoard'
local NightSky = require 'NightSky'
local PhysicsCorner = require 'PhysicsCorner'
local Puppet = require 'Puppet'
local Rewards = require 'Rewards'
local SoundBoard = require 'SoundBoard'
local StarGarden = require 'StarGarden'
local TileBackdrop = require 'TileBackdrop'

local director = P.geDirector_getInstance()
local width, height = P.geDirector_getWinSize(director)

local scene = P.geScene_create()

-- Everything the corner draws lies in the playfield, which drops in from a
-- little above the window and bounces to rest.
local playfield = P.geNode_create()
P.geNode_setPosition(playfield, 0, height / 8)
P.geNode_addChild(scene, playfield)
P.geNode_runAction(playfield, P.geEaseBounceOut_create(P.geMoveTo_create(0.8, 0, 0)))

local half = math.floor(width / 2)
local garden = StarGarden.new{ x = 0, y = 0, width = half, height = height }
P.geNode_addChild(playfield, garden.node)
P.geNode_addChild(garden.node, NightSky.new{ x = half - 90, y = height - 150 }.node, 1)
local puppet = Puppet.new{ left = 30, right = half - 30, y = 8 }
P.geNode_addChild(garden.node, puppet.node, 2)
local backdrop = TileBackdrop.new{ x = half, y = 0, width = width - half, height = height }
P.geNode_addChild(playfield, backdrop.node, -1)
local corner = PhysicsCorner.new{ x = half, y = 0, width = width - half, height = height }
P.geNode_addChild(playfield, corner.drawNode, 10)

local hud = Hud.new{ width = width, height = height }
P.geNode_addChild(scene, hud.node, 100)
local sounds = SoundBoard.new()
local toggle = MusicToggle.new{ x = width - 52, y = height - 68, on = true,
  onChange = function(on) sounds:setMusicOn(on) end }
P.geNode_addChild(scene, toggle.node, 200)

-- The board keeps to the right half, whatever the window's size.
local boardWidth = math.max(60, math.min(380, half - 60))
local boardHeight = math.max(60, math.min(420, height - 160))
local board = NoticeBoard.new{ parent = scene, x = width - boardWidth - 40, y = 60, width = boardWidth,
  height = boardHeight, button = { x = width - 40, y = 24 } }
-- The opening clip, a third of the window across, in the middle of the left
-- half (the board takes the right).
local cutscene = Cutscene.new{ file = 'Movies/intro.mp4', x = width / 4, y = height / 2, width = width / 3,
  height = width / 3 * 9 / 16 }
P.geNode_addChild(scene, cutscene.node, 150)
cutscene:play()

-- The reward of a video: a shower of five stars over the garden.
local rewards = Rewards.new{ level = 'garden', onReward = function()
  for i = 1, 5 do
    garden:burst(half * (0.1 + 0.16 * i), height * 0.75)
    hud:addThrow()
  end
  sounds:tap()
end }

-- What the SDK reports comes here, on the main thread.
function onJniCall(id, ...)
  rewards:onJniCall(id, ...)
end

-- The title's corner, where a tap asks for a video.
local function onTitle(x, y)
  return x < half * 0.6 and y > height - 50
end

-- A touch throws a star where it lands; on the right it drops the next body
-- now. Each is heard and the star counted.
local listener = P.geTouchListener_create()
P.geTouchListener_setCallback('OnBegan', function(_, x, y)
  if cutscene:skipAt(x, y) or board:onTouch(x, y) then
    return true
  end
  if onTitle(x, y) then
    rewards:ask()
    return true
  end
  garden:burst(P.geNode_convertToNodeSpace(playfield, x, y))
  sounds:tap()
  hud:addThrow()
  if x >= half then
    corner:drop()
    sounds:drop()
  end
  return true
end)
P.geNode_addListener(scene, listener)

local inBackground = false

g_application = {}

function g_application:update(dt)
  if not inBackground then
    garden:update(dt)
    puppet:update(dt)
    corner:update(dt)
  end
end

function g_application:onReload()
  corner:destroy()
  puppet:destroy()
end

function g_application:onEnterBackground()
  inBackground = true
  sounds:pause()
end

function g_application:onEnterForeground()
  inBackground = false
  sounds:resume()
end

-- Runs at once when nothing runs yet; after a reload it takes the place of
-- the host's empty scene.
P.geDirector_replaceScene(director, scene)
