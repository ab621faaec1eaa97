-- NoticeBoard: the sample game's notices, a page of its own
-- (Pages/notices.html) shown in a web view over the right of the screen
-- when the game starts. The page's "Close" calls the game through the
-- script scheme "sample" and the board goes; a tap on "NEWS" at the
-- bottom right opens it again.
--
--   local NoticeBoard = require 'NoticeBoard'
--   local board = NoticeBoard.new{ parent = scene, x = 540, y = 60, width = 380, height = 420,
--                                  button = { x = 920, y = 24 } }
--   board:onTouch(x, y) -- true when the touch opened the board

local P = lib2d

local NoticeBoard = {}
NoticeBoard.__index = NoticeBoard

local PAGE = 'Pages/notices.html'
local SCHEME = 'sample'
local CALLED = 2 -- the web view's event codes: 0 finished, 1 failed, 2 the page called

-- The one function the host calls for every web view, handing each event to
-- the board of that view.
local boards = {}
P.geui_setCallback('WebView', function(view, code, url)
  local board = boards[view]
  if board and code == CALLED and url:match('^' .. SCHEME .. '://close') then
    board:close()
  end
end)

-- options: parent, x, y, width, height (the board, bottom left corner),
-- button = { x, y } (the centre of the "NEWS" text).
function NoticeBoard.new(options)
  local self = setmetatable({ options = options }, NoticeBoard)
  self.button = P.geText_create('NEWS', 'Helvetica', 18)
  if self.button then
    P.geNode_setPosition(self.button, options.button.x, options.button.y)
    P.geNode_addChild(options.parent, self.button, 300)
  end
  self:open()
  return self
end

function NoticeBoard:open()
  if self.view then
    return
  end
  local o = self.options
  local view = P.geWebView_create(o.width, o.height)
  if not view then
    return
  end
  P.geNode_setAnchorPoint(view, 0, 0)
  P.geNode_setPosition(view, o.x, o.y)
  P.geWebView_setJavascriptInterfaceScheme(view, SCHEME)
  P.geWebView_addEventListener(view)
  P.geWebView_loadFile(view, PAGE)
  P.geNode_addChild(o.parent, view, 300)
  boards[view] = self
  self.view = view
end

-- The view leaves the scene and goes, and its page with it.
function NoticeBoard:close()
  if self.view then
    boards[self.view] = nil
    P.geNode_removeFromParent(self.view)
    self.view = nil
  end
end

function NoticeBoard:onTouch(x, y)
  local b = self.options.button
  if not self.view and math.abs(x - b.x) < 40 and math.abs(y - b.y) < 16 then
    self:open()
    return true
  end
  return false
end

return NoticeBoard
