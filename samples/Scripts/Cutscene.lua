-- Cutscene: the sample game's opening clip (Movies/intro.mp4, written by the
-- build with FFmpeg's encoders: tools/MakeSampleClip.cpp), played once in a
-- video player of the ui module over the middle of the screen, its shape
-- kept. A tap on it skips it; the player goes away when the clip has ended,
-- was skipped, or cannot be played.
--
--   local Cutscene = require 'Cutscene'
--   local cutscene = Cutscene.new{ file = 'Movies/intro.mp4', x = 480, y = 320, width = 320, height = 180 }
--   lib2d.geNode_addChild(scene, cutscene.node, 150) -- in the same frame: the node is autoreleased
--   cutscene:play()
--   cutscene:skipAt(x, y) -- true when the touch fell on the clip (which then ends)

local P = lib2d

local Cutscene = {}
Cutscene.__index = Cutscene

-- The video player's event codes: 0 playing, 1 paused, 2 stopped, 3 completed.
local STOPPED, COMPLETED = 2, 3

-- The one function the host calls for every video player.
local cutscenes = {}
P.geui_setCallback('VideoPlayer', function(player, code)
  local cutscene = cutscenes[player]
  if cutscene and (code == STOPPED or code == COMPLETED) then
    cutscene:close()
  end
end)

-- options: file, x, y (the centre), width, height.
function Cutscene.new(options)
  local self = setmetatable({ x = options.x, y = options.y, width = options.width, height = options.height },
    Cutscene)
  self.node = P.geVideoPlayer_create(options.file)
  P.geNode_setContentSize(self.node, options.width, options.height)
  P.geNode_setAnchorPoint(self.node, 0.5, 0.5)
  P.geNode_setPosition(self.node, options.x, options.y)
  P.geVideoPlayer_setKeepAspectRatioEnabled(self.node, true)
  P.geVideoPlayer_addEventListener(self.node)
  cutscenes[self.node] = self
  return self
end

function Cutscene:play()
  if cutscenes[self.node] == self then
    P.geVideoPlayer_play(self.node)
  end
end

function Cutscene:isShowing()
  return cutscenes[self.node] == self
end

function Cutscene:skipAt(x, y)
  if not self:isShowing() or math.abs(x - self.x) > self.width / 2 or math.abs(y - self.y) > self.height / 2 then
    return false
  end
  P.geVideoPlayer_stop(self.node)
  self:close()
  return true
end

function Cutscene:close()
  if cutscenes[self.node] == self then
    cutscenes[self.node] = nil
    P.geNode_removeFromParent(self.node)
  end
end

return Cutscene
