-- SoundBoard: the sample game's sounds (scripts/make-sample-sounds.py): a
-- music loop on the simple audio engine, and short effects on the audio
-- engine, which plays any number of them at once.
--
--   local SoundBoard = require 'SoundBoard'
--   local sounds = SoundBoard.new()  -- the music starts
--   sounds:tap()                     -- a chime
--   sounds:drop()                    -- a thud
--   sounds:setMusicOn(false)         -- the music stops where it is (true: on again)
--   sounds:pause() / sounds:resume() -- everything, for the background

local P = lib2d

local SoundBoard = {}
SoundBoard.__index = SoundBoard

local MUSIC = 'Sounds/music.wav'
local TAP = 'Sounds/tap.wav'
local DROP = 'Sounds/drop.wav'
local MUSIC_VOLUME = 0.5
local EFFECT_VOLUME = 0.8

function SoundBoard.new()
  local self = setmetatable({ musicOn = true }, SoundBoard)
  self.engine = P.geSimpleAudioEngine_getInstance()
  if self.engine then
    P.geSimpleAudioEngine_setBackgroundMusicVolume(self.engine, MUSIC_VOLUME)
    P.geSimpleAudioEngine_playBackgroundMusic(self.engine, MUSIC, true)
  end
  return self
end

function SoundBoard:tap()
  P.geAudioEngine_play2d(TAP, false, EFFECT_VOLUME)
end

function SoundBoard:drop()
  P.geAudioEngine_play2d(DROP, false, EFFECT_VOLUME)
end

function SoundBoard:setMusicOn(on)
  self.musicOn = on
  if self.engine then
    if on then
      P.geSimpleAudioEngine_resumeBackgroundMusic(self.engine)
    else
      P.geSimpleAudioEngine_pauseBackgroundMusic(self.engine)
    end
  end
end

function SoundBoard:pause()
  if self.engine then
    P.geSimpleAudioEngine_pauseBackgroundMusic(self.engine)
  end
  P.geAudioEngine_pauseAll()
end

function SoundBoard:resume()
  if self.engine and self.musicOn then
    P.geSimpleAudioEngine_resumeBackgroundMusic(self.engine)
  end
  P.geAudioEngine_resumeAll()
end

return SoundBoard
