-- TileBackdrop: the sample game's tile map. A night wall of bricks under a
-- starry sky (Maps/backdrop.tmx and its tileset Maps/backdrop.png, both drawn
-- by scripts/make-sample-images.py) covers a rectangle, scaled alike in both
-- directions so that it fills it (what overflows lies right of or above the
-- rectangle). A small star glows in front of every window: the map's
-- "Lights" object group says where.
--
--   local TileBackdrop = require 'TileBackdrop'
--   local backdrop = TileBackdrop.new{ x = 240, y = 0, width = 240, height = 320 }
--   lib2d.geNode_addChild(parent, backdrop.node, -1) -- in the same frame: the node is autoreleased
--
-- backdrop.map is the tile map (nil when the map file cannot be read: the
-- node then stays empty); backdrop.lights holds the stars.

local P = lib2d

local TileBackdrop = {}
TileBackdrop.__index = TileBackdrop

local MAP = 'Maps/backdrop.tmx'
local STAR = 'Images/star.png'
local LIGHT_SCALE = 0.3

-- An action repeated forever: the actions given, one after another.
local function forever(...)
  return P.geRepeatForever_create(P.geSequence_create(...))
end

function TileBackdrop.new(options)
  local self = setmetatable({ lights = {} }, TileBackdrop)
  self.node = P.geNode_create()
  P.geNode_setPosition(self.node, options.x or 0, options.y or 0)

  self.map = P.geTiledMap_create(MAP)
  if not self.map then
    return self
  end
  local columns, rows = P.geTiledMap_getMapSize(self.map)
  local tileWidth, tileHeight = P.geTiledMap_getTileSize(self.map)
  local scale = math.max(options.width / (columns * tileWidth), options.height / (rows * tileHeight))
  P.geNode_setScale(self.map, scale)
  P.geNode_addChild(self.node, self.map)

  -- Objects come in map points with y growing upwards, as the map's children
  -- are placed; each light flickers at a pace of its own.
  for _, group in ipairs(P.geTiledMap_getGroupList(self.map)) do
    if group.name == 'Lights' then
      for i, object in ipairs(group.objectList) do
        local light = P.geSprite_create(STAR)
        P.geNode_setPosition(light, object.x, object.y)
        P.geNode_setScale(light, LIGHT_SCALE)
        P.geNode_addChild(self.map, light, 1)
        local pace = 0.6 + 0.15 * (i % 4)
        P.geNode_runAction(light, forever(P.geFadeTo_create(pace, 120), P.geFadeTo_create(pace, 255)))
        self.lights[#self.lights + 1] = light
      end
    end
  end
  return self
end

return TileBackdrop
