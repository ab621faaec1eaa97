-- Rewards: the sample game's use of the maker's SDK (the sdk rows of lib2d).
-- At start it tells the analytics service which level is played; when the
-- player asks (a tap on the title) it shows a rewarded video, which the SDK
-- loads first when none is ready yet; a video watched to its end comes back
-- as onJniCall(REWARD_ID), and the game gives its reward.
--
--   local Rewards = require 'Rewards'
--   local rewards = Rewards.new{ level = 'garden', onReward = function() ... end }
--   function onJniCall(id, ...) rewards:onJniCall(id, ...) end
--   rewards:ask()      -- show a video (or load one)

local P = lib2d

local Rewards = {}
Rewards.__index = Rewards

Rewards.REWARD_ID = 42 -- the id the SDK hands back with the reward
local AD_SHOWN = 5     -- an interstitial or a video came on screen

function Rewards.new(options)
  local self = setmetatable({ onReward = options.onReward, asked = 0, shown = 0, rewarded = 0 }, Rewards)
  P.sdk_startStage(options.level or 'garden')
  return self
end

function Rewards:ask()
  self.asked = self.asked + 1
  P.sdk_showVideo(Rewards.REWARD_ID)
end

function Rewards:onJniCall(id)
  if id == Rewards.REWARD_ID then
    self.rewarded = self.rewarded + 1
    P.sdk_onEventLabel('reward', 'video')
    if self.onReward then self.onReward() end
  elseif id == AD_SHOWN then
    self.shown = self.shown + 1
  end
end

return Rewards
