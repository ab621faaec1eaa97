-- MusicToggle: the sample game's overlay, a check box of the ui module that
-- turns the music on and off. It shows an amber note while the music plays
-- and a grey one while it is off, on a box that lights up while pressed
-- (Images/toggle_*.png, scripts/make-sample-images.py). A tap on it is the
-- toggle's alone: the touch goes no further into the game.
--
--   local MusicToggle = require 'MusicToggle'
--   local toggle = MusicToggle.new{ x = 900, y = 560, on = true,
--                                   onChange = function(on) ... end }
--   lib2d.geNode_addChild(scene, toggle.node, 200) -- in the same frame: the node is autoreleased
--   toggle:isOn()

local P = lib2d

local MusicToggle = {}
MusicToggle.__index = MusicToggle

local IMAGES = { 'Images/toggle_off.png', 'Images/toggle_pressed.png', 'Images/toggle_note.png',
  'Images/toggle_disabled.png', 'Images/toggle_note_disabled.png' }
local SELECTED = 0 -- the check box's event codes: 0 selected, 1 unselected

-- The module keeps the one function the host calls for every check box, and
-- hands each event to the toggle of that box (held here as long as the game
-- runs, so a toggle nobody else keeps still answers).
local toggles = {}
P.geui_setCallback('CheckBox', function(box, code)
  local toggle = toggles[box]
  if toggle and toggle.onChange then
    toggle.onChange(code == SELECTED)
  end
end)

-- options: x, y (the centre), on (the starting state), onChange(on).
function MusicToggle.new(options)
  local self = setmetatable({ onChange = options.onChange }, MusicToggle)
  self.node = P.geCheckBox_create(IMAGES[1], IMAGES[2], IMAGES[3], IMAGES[4], IMAGES[5])
  if not self.node then
    -- Without its images there is no toggle: an empty node stands in.
    self.node = P.geNode_create()
    return self
  end
  P.geNode_setPosition(self.node, options.x, options.y)
  P.geCheckBox_setSelected(self.node, options.on and true or false)
  P.geCheckBox_addEventListener(self.node)
  toggles[self.node] = self
  return self
end

function MusicToggle:isOn()
  return toggles[self.node] == self and P.geCheckBox_isSelected(self.node) or false
end

return MusicToggle
