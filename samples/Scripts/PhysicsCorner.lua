-- PhysicsCorner: a small physics playground for the sample game. Boxes,
-- balls and triangles drop into a walled corner one after another and come to
-- rest on its ground; the physics debug-draw node shows them (green: the
-- static ground and walls, pink: moving bodies, grey: bodies asleep). Every
-- fourth body is a ghost that falls through the other bodies (its contacts
-- with them are refused in the begin-contact callback) but still lands on the
-- ground. When more than maxBodies are in play the oldest one is removed.
--
--   local PhysicsCorner = require 'PhysicsCorner'
--   local corner = PhysicsCorner.new{ x = 0, y = 0, width = 480, height = 320 }
--   lib2d.geNode_addChild(scene, corner.drawNode, 10) -- in the same frame: the node is autoreleased
--   ...
--   corner:update(dt)   -- every frame
--   ...
--   corner:destroy()    -- when leaving; the draw node then shows nothing
--
-- Lengths are in pixels of the parent of the draw node (the corner's
-- rectangle is x, y, width, height in that space). The corner takes the Lua
-- state's BeginContact callback while it exists.

local T = require 'phPhysicsTypes'
local P = lib2d

local PhysicsCorner = {}
PhysicsCorner.__index = PhysicsCorner

-- The world steps at a fixed rate, catching up at most a few steps a frame.
local STEP = 1 / 60
local MAX_STEPS_PER_FRAME = 5
local VELOCITY_ITERATIONS = 8
local POSITION_ITERATIONS = 3

local DEFAULTS = {
  x = 0, y = 0, width = 480, height = 320,
  gravity = -10,    -- m/s^2
  wall = 16,        -- thickness of the ground and the walls
  dropEvery = 0.5,  -- seconds between two bodies
  maxBodies = 12,
  ghostEvery = 4,   -- every n-th body falls through the others
}

local KINDS = { 'box', 'ball', 'triangle' }

function PhysicsCorner.new(options)
  local self = setmetatable({}, PhysicsCorner)
  local o = {}
  for k, v in pairs(DEFAULTS) do o[k] = v end
  for k, v in pairs(options or {}) do o[k] = v end
  self.options = o

  self.world = P.phPhysics_create(0, o.gravity)

  -- One static body holds the ground (marked as ground) and the two walls.
  self.frame = P.phPhysics_createBody(self.world, T.bodyDef{ position = { o.x, o.y } })
  self.groundShape = P.phBody_addBoxShape(self.frame, T.fixtureDef{ friction = 0.6, ground = 1 },
    o.width, o.wall, 0, 0, 0, 0)
  local wallDef = T.fixtureDef{ friction = 0.3 }
  P.phBody_addBoxShape(self.frame, wallDef, o.wall, o.height, 0, 0, 0, 0)
  P.phBody_addBoxShape(self.frame, wallDef, o.wall, o.height, 0, 0, o.width - o.wall, 0)

  self.bodies = {}   -- { body =, kind =, ghost = } in drop order
  self.byBody = {}   -- body -> its record
  self.drops = 0
  self.landed = 0    -- bodies that have touched the ground
  self.clock = 0
  self.sinceDrop = o.dropEvery -- the first body drops at once

  P.phPhysicsSetCallback('BeginContact', function(world, contact)
    return self:onBeginContact(world, contact)
  end)
  self.drawNode = P.phPhysicsDrawNode_create(self.world)
  return self
end

-- Where the n-th body drops: spread over the corner's width, near its top.
function PhysicsCorner:dropPoint(n)
  local o = self.options
  local inner = o.width - 2 * o.wall - 48
  local x = o.x + o.wall + 24 + (n * 37) % math.max(inner, 1)
  local y = o.y + o.height - 32
  return x, y
end

function PhysicsCorner:drop()
  local o = self.options
  self.drops = self.drops + 1
  local n = self.drops
  local kind = KINDS[(n - 1) % #KINDS + 1]
  local x, y = self:dropPoint(n)
  local body = P.phPhysics_createBody(self.world, T.bodyDef{ type = T.dynamicBody, position = { x, y },
    angle = (n % 5) * 0.3 })
  local def = T.fixtureDef{ density = 1, friction = 0.4, restitution = 0.1 }
  if kind == 'box' then
    local size = 20 + (n * 7) % 16
    P.phBody_addBoxShape(body, def, size, size, 0.5, 0.5, 0, 0)
  elseif kind == 'ball' then
    P.phBody_addCircleShape(body, def, 10 + (n * 3) % 7, 0, 0)
  else
    local points, count = T.points{ -14, -10, 14, -10, 0, 14 }
    P.phBody_addPolygonShape(body, def, points, count)
  end
  local record = { body = body, kind = kind, ghost = n % o.ghostEvery == 0 }
  self.bodies[#self.bodies + 1] = record
  self.byBody[body] = record

  if #self.bodies > o.maxBodies then
    local oldest = table.remove(self.bodies, 1)
    self.byBody[oldest.body] = nil
    P.phPhysics_destroyBody(self.world, oldest.body)
  end
end

-- Notes first landings; ghosts pass through every other dropped body.
function PhysicsCorner:onBeginContact(world, contact)
  if world ~= self.world then return end
  local shapeA, shapeB = P.phContact_getShapeAB(contact)
  local a = self.byBody[P.phShape_getBody(shapeA)]
  local b = self.byBody[P.phShape_getBody(shapeB)]
  if a and b and (a.ghost or b.ghost) then
    return false
  end
  local dropped = (shapeA == self.groundShape and b) or (shapeB == self.groundShape and a)
  if dropped and not dropped.landed then
    dropped.landed = true
    self.landed = self.landed + 1
  end
end

function PhysicsCorner:update(dt)
  if not self.world then return end
  self.clock = self.clock + dt
  self.sinceDrop = self.sinceDrop + dt
  if self.sinceDrop >= self.options.dropEvery then
    self.sinceDrop = 0
    self:drop()
  end
  local steps = 0
  while self.clock >= STEP and steps < MAX_STEPS_PER_FRAME do
    P.phPhysics_step(self.world, STEP, VELOCITY_ITERATIONS, POSITION_ITERATIONS)
    self.clock = self.clock - STEP
    steps = steps + 1
  end
  if steps == MAX_STEPS_PER_FRAME then
    self.clock = 0 -- a long frame: drop the backlog rather than spiral
  end
end

-- Bodies standing directly on the ground (not on another body).
function PhysicsCorner:countOnGround()
  local count = 0
  for _, record in ipairs(self.bodies) do
    local _, ny, shape = P.phBody_getGround(record.body)
    if shape == self.groundShape and ny > 0.5 then count = count + 1 end
  end
  return count
end

function PhysicsCorner:destroy()
  if not self.world then return end
  P.phPhysicsSetCallback('BeginContact', nil)
  P.phPhysics_destroy(self.world)
  self.world = nil
  self.bodies = {}
  self.byBody = {}
end

return PhysicsCorner
