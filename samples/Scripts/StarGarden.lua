-- StarGarden: the sample game's sprites. Three stars move under actions in
-- a rectangle: one glides from side to side, one pulses while it turns, and
-- one loops along Bezier curves trailing a motion streak. A progress ring
-- around the pulsing star fills up and starts again. burst(x, y) throws a
-- small star from a point with a shower of sparks (a particle system); the
-- thrown star jumps, fades and removes itself. Every few seconds a burst
-- goes off by itself somewhere in the sky (burstEvery; 0 for never).
--
--   local StarGarden = require 'StarGarden'
--   local garden = StarGarden.new{ x = 0, y = 0, width = 480, height = 320 }
--   lib2d.geNode_addChild(scene, garden.node) -- in the same frame: the node is autoreleased
--   ...
--   garden:update(dt)     -- every frame
--   garden:burst(x, y)    -- x, y in the garden's parent space
--
-- The images are Images/star.png and, for the sparks, Particles/sparks.plist
-- with its texture next to it.

local ffi = require 'ffi'
local P = lib2d

local StarGarden = {}
StarGarden.__index = StarGarden

local STAR = 'Images/star.png'
local SPARKS = 'Particles/sparks.plist'
local RADIAL = 0 -- progress timer types
local TURN_SPEED = 90 -- degrees per second of the pulsing star
local RING_SECONDS = 3

local DEFAULTS = {
  x = 0, y = 0, width = 480, height = 320,
  burstEvery = 2,   -- seconds between two bursts of their own
  firstBurst = 1.5, -- seconds before the first
}

-- An action repeated forever: the actions given, one after another.
local function forever(...)
  return P.geRepeatForever_create(P.geSequence_create(...))
end

function StarGarden.new(options)
  local self = setmetatable({}, StarGarden)
  local o = {}
  for k, v in pairs(DEFAULTS) do o[k] = v end
  for k, v in pairs(options or {}) do o[k] = v end
  self.options = o

  self.node = P.geNode_create()
  P.geNode_setPosition(self.node, o.x, o.y)
  local w, h = o.width, o.height

  -- A dusk sky: bands from dark at the top to lighter at the bottom.
  local sky = P.geDrawNode_create()
  local bands = 8
  for i = 0, bands - 1 do
    local shade = i / (bands - 1)
    P.geDrawNode_drawSolidRect(sky, 0, h * i / bands, w, h / bands + 1,
      math.floor(70 - 50 * shade), math.floor(60 - 40 * shade), math.floor(120 - 60 * shade), 255)
  end
  P.geNode_addChild(self.node, sky, -1)

  -- The glider: side to side, easing in and out at the ends.
  local glider = P.geSprite_create(STAR)
  P.geNode_setPosition(glider, w * 0.2, h * 0.8)
  local span = w * 0.6
  P.geNode_runAction(glider, forever(
    P.geEaseSineInOut_create(P.geMoveBy_create(2, span, 0)),
    P.geEaseSineInOut_create(P.geMoveBy_create(2, -span, 0))))
  P.geNode_addChild(self.node, glider, 1)

  -- The pulser turns on its own every frame; a progress ring around it.
  self.pulser = P.geSprite_create(STAR)
  P.geNode_setPosition(self.pulser, w * 0.5, h * 0.5)
  P.geNode_runAction(self.pulser, forever(
    P.geEaseInOut_create(P.geScaleTo_create(0.6, 1.4), 2),
    P.geEaseInOut_create(P.geScaleTo_create(0.6, 1.0), 2)))
  P.geNode_addChild(self.node, self.pulser, 1)

  local ringImage = P.geSprite_create(STAR)
  self.ring = P.geProgressTimer_create(ringImage)
  P.geProgressTimer_setType(self.ring, RADIAL)
  P.geNode_setPosition(self.ring, w * 0.5, h * 0.5)
  P.geNode_setScale(self.ring, 2.2)
  P.geNode_setOpacity(self.ring, 90)
  P.geNode_addChild(self.node, self.ring, 0)
  self.ringTime = 0

  -- The looper follows two Bezier curves, its streak a step behind it.
  self.looper = P.geSprite_create(STAR)
  P.geNode_setScale(self.looper, 0.6)
  local cx, cy = w * 0.5, h * 0.3
  local dx, dy = w * 0.3, h * 0.2
  P.geNode_setPosition(self.looper, cx - dx, cy)
  local function curve(x1, y1, x2, y2, x, y)
    -- Six floats: the end point, then the two control points.
    return P.geBezierTo_create(1.5, ffi.new('float[6]', { x, y, x1, y1, x2, y2 }))
  end
  P.geNode_runAction(self.looper, forever(
    curve(cx - dx, cy + dy, cx + dx, cy + dy, cx + dx, cy),
    curve(cx + dx, cy - dy, cx - dx, cy - dy, cx - dx, cy)))
  P.geNode_addChild(self.node, self.looper, 2)

  self.streak = P.geMotionStreak_create(0.5, 2, 14, 255, 200, 80, STAR)
  P.geNode_setPosition(self.streak, cx - dx, cy)
  P.geMotionStreak_scheduleUpdate(self.streak)
  P.geNode_addChild(self.node, self.streak, 1)

  self.untilBurst = o.firstBurst
  return self
end

function StarGarden:update(dt)
  local o = self.options
  if o.burstEvery > 0 then
    self.untilBurst = self.untilBurst - dt
    if self.untilBurst <= 0 then
      self.untilBurst = self.untilBurst + o.burstEvery
      local ox, oy = P.geNode_getPosition(self.node)
      self:burst(ox + o.width * (0.2 + 0.6 * math.random()), oy + o.height * (0.55 + 0.35 * math.random()))
    end
  end
  P.geNode_setRotation(self.pulser, (P.geNode_getRotation(self.pulser) + TURN_SPEED * dt) % 360)
  P.geNode_setPosition(self.streak, P.geNode_getPosition(self.looper))
  self.ringTime = (self.ringTime + dt) % RING_SECONDS
  P.geProgressTimer_setPercent(self.ring, 100 * self.ringTime / RING_SECONDS)
end

-- A star thrown from (x, y) in the garden's parent space, with sparks.
function StarGarden:burst(x, y)
  local ox, oy = P.geNode_getPosition(self.node)
  x, y = x - ox, y - oy

  local star = P.geSprite_create(STAR)
  P.geNode_setPosition(star, x, y)
  P.geNode_setScale(star, 0.5)
  P.geNode_runAction(star, P.geSequence_create(
    P.geSpawn_create(P.geJumpBy_create(0.8, 0, 0, 60, 1), P.geFadeOut_create(0.8)),
    P.geRemoveAction_create()))
  P.geNode_addChild(self.node, star, 3)

  local sparks = P.geParticle_create(SPARKS)
  P.geNode_setPosition(sparks, x, y)
  -- The burst lasts 0.4 s; its last sparks are gone 1.3 s later.
  P.geNode_runAction(sparks, P.geSequence_create(P.geDelayTime_create(2), P.geRemoveAction_create()))
  P.geNode_addChild(self.node, sparks, 4)
end

return StarGarden
