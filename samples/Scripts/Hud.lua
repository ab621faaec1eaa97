-- Hud: the sample game's lettering, drawn over everything else: the title at
-- the top left and, at the top right, how many stars the player has thrown.
-- The title and the caption are bitmap-font labels (Fonts/blocks.fnt), the
-- count a character-map label (Fonts/digits.png, ten columns from '0'); the
-- letters are our own white blocks (scripts/make-sample-font.py), tinted
-- here.
--
--   local Hud = require 'Hud'
--   local hud = Hud.new{ width = 960, height = 640 }
--   lib2d.geNode_addChild(scene, hud.node, 100) -- in the same frame: the node is autoreleased
--   ...
--   hud:addThrow()   -- one more star thrown

local P = lib2d

local Hud = {}
Hud.__index = Hud

local FONT = 'Fonts/blocks.fnt'
local DIGITS = 'Fonts/digits.png'
local TITLE = 'STAR GARDEN'
local TITLE_COLOUR = { 255, 236, 150 } -- warm gold
local COUNT_COLOUR = { 150, 230, 255 } -- pale blue
local MARGIN = 12
local RIGHT_MARGIN = 28 -- clear of the corner's wall
local SCALE = 2

-- A label of the blocky font, anchored at its top-left or top-right corner.
local function lettering(text, colour, anchorX)
  local label = P.geLabel_createWithBMFont(FONT, text, 0, 0, 0, 0)
  if label then
    P.geNode_setAnchorPoint(label, anchorX, 1)
    P.geNode_setScale(label, SCALE)
    P.geLabel_setTextColor(label, colour[1], colour[2], colour[3], 255)
  end
  return label
end

function Hud.new(options)
  local self = setmetatable({ thrown = 0 }, Hud)
  local width, height = options.width, options.height
  self.node = P.geNode_create()

  local title = lettering(TITLE, TITLE_COLOUR, 0)
  if title then
    P.geNode_setPosition(title, MARGIN, height - MARGIN)
    P.geNode_addChild(self.node, title)
  end

  -- "STARS 12" at the top right: the count grows to the left of the margin.
  self.count = P.geLabel_createWithCharMap(DIGITS, string.byte('0'), '0')
  if self.count then
    P.geNode_setAnchorPoint(self.count, 1, 1)
    P.geNode_setScale(self.count, SCALE)
    -- Level with the font's letters, which sit one font pixel below the
    -- line's top.
    P.geNode_setPosition(self.count, width - RIGHT_MARGIN, height - MARGIN - 2 * SCALE)
    P.geLabelAtlas_setTextColor(self.count, COUNT_COLOUR[1], COUNT_COLOUR[2], COUNT_COLOUR[3])
    P.geNode_addChild(self.node, self.count)
  end
  self.caption = lettering('STARS', COUNT_COLOUR, 1)
  if self.caption then
    P.geNode_addChild(self.node, self.caption)
  end
  self.right = width - RIGHT_MARGIN
  self.top = height - MARGIN
  self:layout()
  return self
end

-- The caption sits one letter's width left of the count.
function Hud:layout()
  if self.caption then
    local countWidth = self.count and P.geNode_getContentSize(self.count) * SCALE or 0
    P.geNode_setPosition(self.caption, self.right - countWidth - 12 * SCALE, self.top)
  end
end

function Hud:addThrow()
  self.thrown = self.thrown + 1
  if self.count then
    P.geLabelAtlas_setString(self.count, tostring(self.thrown))
    self:layout()
  end
end

return Hud
