-- Puppet: the sample game's skeleton. A small puppet (Skeletons/puppet.json
-- with its atlas and image, made by scripts/make-sample-skeleton.py) walks
-- to and fro along a line, turning at its ends; every few steps it stops,
-- waves and walks on. The wave mixes in over the walk and the walk comes
-- back queued after it; the start and complete callbacks tell the puppet
-- when to stand and when to wave.
--
--   local Puppet = require 'Puppet'
--   local puppet = Puppet.new{ left = 20, right = 220, y = 12 }
--   lib2d.geNode_addChild(parent, puppet.node) -- in the same frame: the node is autoreleased
--   ...
--   puppet:update(dt)   -- every frame
--   puppet:destroy()    -- before the scripts go (a reload): frees the skeleton data
--
-- Without its files the puppet is an empty node that does nothing.

local P = lib2d

local Puppet = {}
Puppet.__index = Puppet

local ATLAS = 'Skeletons/puppet.atlas'
local SKELETON = 'Skeletons/puppet.json'

local DEFAULTS = {
  left = 20, right = 220, -- where it turns (parent space)
  y = 12,                 -- where its feet are
  scale = 1.5,            -- of the skeleton file's sizes
  speed = 40,             -- points per second while walking
  stepsPerWave = 4,       -- walk cycles between two waves
  mix = 0.2,              -- seconds to blend walk and wave
}

-- The puppets by node, for the shared callbacks.
local puppets = setmetatable({}, { __mode = 'v' })

local function onStart(node, animation)
  local puppet = puppets[node]
  if puppet then
    puppet.walking = animation == puppet.walk
  end
end

local function onComplete(node, animation, loops)
  local puppet = puppets[node]
  if puppet and animation == puppet.walk and loops % puppet.options.stepsPerWave == 0 then
    P.geSkeletonNode_setAnimation(node, 0, puppet.wave, false)
    P.geSkeletonNode_addAnimation(node, 0, puppet.walk, true, 0)
  end
end

function Puppet.new(options)
  local self = setmetatable({}, Puppet)
  local o = {}
  for k, v in pairs(DEFAULTS) do o[k] = v end
  for k, v in pairs(options or {}) do o[k] = v end
  self.options = o
  self.x = o.left
  self.direction = 1

  self.atlas = P.spAtlas_create(ATLAS)
  self.data = self.atlas and P.spSkeletonData_create(self.atlas, SKELETON, o.scale)
  if not self.data then
    self.node = P.geNode_create()
    return self
  end
  local animations = P.spSkeletonData_getAnimationList(self.data)
  self.walk, self.wave = animations.walk[0], animations.wave[0]

  self.node = P.geSkeletonNode_create(self.data)
  P.geNode_setPosition(self.node, self.x, o.y)
  P.geSkeletonNode_setMix(self.node, self.walk, self.wave, o.mix)
  P.geSkeletonNode_setMixByName(self.node, 'wave', 'walk', o.mix)
  P.geSkeletonNode_setCallback('Start', onStart)
  P.geSkeletonNode_setCallback('Complete', onComplete)
  P.geSkeletonNode_setIsListenStart(self.node, true)
  P.geSkeletonNode_setIsListenComplete(self.node, true)
  puppets[self.node] = self
  P.geSkeletonNode_setAnimation(self.node, 0, self.walk, true)
  P.geSkeletonNode_update(self.node, 0)
  return self
end

function Puppet:update(dt)
  if not self.walk then
    return
  end
  if self.walking then
    local o = self.options
    self.x = self.x + self.direction * o.speed * dt
    if self.x > o.right or self.x < o.left then
      self.x = math.max(o.left, math.min(o.right, self.x))
      self.direction = -self.direction
      P.geSkeletonNode_setFlippedX(self.node, self.direction < 0)
    end
    P.geNode_setPosition(self.node, self.x, o.y)
  end
  P.geSkeletonNode_update(self.node, dt)
end

-- The node keeps the data it was made on while it lives; the script lets
-- go of its own references here.
function Puppet:destroy()
  if self.data then
    P.spSkeletonData_free(self.data)
    P.spAtlas_free(self.atlas)
    self.data, self.atlas = nil, nil
  end
end

return Puppet
