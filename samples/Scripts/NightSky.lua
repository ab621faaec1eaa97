-- NightSky: a full moon and three twinkling stars, a scene made in the
-- editor's XML form (Scenes/Moon.xml, with Scenes/Twinkles.xml nested in
-- it) and converted to Scenes/Moon.csb when the game is built. The images
-- the scene names are loaded ahead; then the moon rises and fades in (its
-- "Start" animation) and, once risen, glows in a loop ("Glow"); the nested
-- stars twinkle all along ("Twinkle").
--
--   local NightSky = require 'NightSky'
--   local sky = NightSky.new{ x = 380, y = 500 }
--   lib2d.geNode_addChild(parent, sky.node) -- in the same frame: the node is autoreleased
--   sky.risen    -- whether the moon has risen and glows

local P = lib2d

local NightSky = {}
NightSky.__index = NightSky

local SCENE = 'Scenes/Moon.csb'

function NightSky.new(options)
  local self = setmetatable({}, NightSky)
  local cache = P.geTextureCache_getInstance()
  for image in pairs(P.getCSNodeFileResource(SCENE).images) do
    P.geTextureCache_addImage(cache, image)
  end

  self.node = P.geNode_createFromCSFile(SCENE)
  P.geNode_setPosition(self.node, options.x or 0, options.y or 0)

  local twinkles = P.geNode_getChildByName(self.node, 'twinkles')
  self.twinkling = twinkles and P.geNode_getActionTimeline(twinkles)
  if self.twinkling then
    P.geActionTimeline_play(self.twinkling, 'Twinkle', true)
  end

  -- The scene waits at the end of "Start"; it is played from its beginning.
  local timeline = P.geNode_getActionTimeline(self.node)
  self.timeline, self.risen = timeline, false
  if timeline then
    P.geActionTimeline_setEndListener(timeline, function()
      P.geActionTimeline_setEndListener(timeline, nil)
      P.geActionTimeline_play(timeline, 'Glow', true)
      self.risen = true
    end)
    P.geActionTimeline_play(timeline, 'Start', false)
  end
  return self
end

return NightSky
