/*
 * Lua rows for the two audio engines, added to the lib2d module by register_audio_bindings. The
 * simple-engine rows take the engine as argument 1 and go through withEngine, which runs a row's
 * lambda only when that argument is accepted; the lambda's answer becomes the row's count of
 * results. Each row reads its other arguments before withEngine looks at self, so those argument
 * checks run first. The AudioEngine rows call static functions and take no self, so their
 * arguments start at 1.
 */
#include "game/Audio/AudioBindings.h"

#include "engine/audio/AudioEngine.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "game/LuaBase/BindingArguments.h"

#include <cstdint>

using e2d::experimental::AudioEngine;
using sound::SimpleAudioEngine;
using namespace binding_args;

namespace {

// Passed with __LINE__ to the one self check in this file, so a refused self names this source and
// the line of that check.
constexpr const char* kSourcePath = "Classes/LuaBase";

// The simple audio engine at argument 1; anything else is reported and the
// row does nothing.
template <class Use>
int withEngine(lua_State* L, Use use)
{
    SimpleAudioEngine* engine = checkObject<SimpleAudioEngine>(L, 1, "self", kSourcePath, __LINE__);
    // A zero answer means the row returns no values, so a refused self gives the script nothing
    // back.
    return engine ? use(*engine) : 0;
}

// An effect id: a required number truncated toward zero. Ids are unsigned
// 32-bit; a number outside that range names no effect and reads as 0, which
// no effect has.
unsigned int checkSoundId(lua_State* L, int index)
{
    const lua_Number value = luaL_checknumber(L, index);
    // Written as a negated range test so that NaN, which fails every comparison, also reads as 0.
    // Examples: 3.7 gives 3, -1 gives 0, and 4294967296.0 (2^32) gives 0.
    if (!(value >= 0 && value < 4294967296.0)) {
        return 0;
    }
    return static_cast<unsigned int>(value);
}

// --- geSimpleAudioEngine ----------------------------------------------------------------

int geSimpleAudioEngine_getInstance(lua_State* L)
{
    pushObject(L, SimpleAudioEngine::getInstance());
    return 1;
}

int geSimpleAudioEngine_playBackgroundMusic(lua_State* L)
{
    // path is captured by reference in the lambda below; that holds because withEngine calls the
    // lambda before it returns, while path still lives.
    const std::string path = checkString(L, 2);
    const bool loop = toBool(L, 3);
    return withEngine(L, [&path, loop](SimpleAudioEngine& engine) {
        engine.playBackgroundMusic(path.c_str(), loop);
        return 0;
    });
}

int geSimpleAudioEngine_stopBackgroundMusic(lua_State* L)
{
    return withEngine(L, [](SimpleAudioEngine& engine) {
        engine.stopBackgroundMusic(false);
        return 0;
    });
}

int geSimpleAudioEngine_pauseBackgroundMusic(lua_State* L)
{
    return withEngine(L, [](SimpleAudioEngine& engine) {
        engine.pauseBackgroundMusic();
        return 0;
    });
}

int geSimpleAudioEngine_resumeBackgroundMusic(lua_State* L)
{
    return withEngine(L, [](SimpleAudioEngine& engine) {
        engine.resumeBackgroundMusic();
        return 0;
    });
}

int geSimpleAudioEngine_playEffect(lua_State* L)
{
    const std::string path = checkString(L, 2);
    const bool loop = toBool(L, 3);
    const float pitch = checkFloat(L, 4);
    const float pan = checkFloat(L, 5);
    const float gain = checkFloat(L, 6);
    // L is captured so the lambda can push the engine's answer; returning 1 tells Lua that one
    // result is on the stack.
    return withEngine(L, [L, &path, loop, pitch, pan, gain](SimpleAudioEngine& engine) {
        // The effect id goes back as a Lua number. A double holds every unsigned 32-bit value
        // exactly, so the same number passes checkSoundId unchanged when the script later stops,
        // pauses or resumes that effect.
        lua_pushnumber(L, engine.playEffect(path.c_str(), loop, pitch, pan, gain));
        return 1;
    });
}

int geSimpleAudioEngine_stopEffect(lua_State* L)
{
    // The id is read outside the lambda, so argument 2 is checked even when self is refused.
    const unsigned int id = checkSoundId(L, 2);
    return withEngine(L, [id](SimpleAudioEngine& engine) {
        engine.stopEffect(id);
        return 0;
    });
}

int geSimpleAudioEngine_pauseEffect(lua_State* L)
{
    const unsigned int id = checkSoundId(L, 2);
    return withEngine(L, [id](SimpleAudioEngine& engine) {
        engine.pauseEffect(id);
        return 0;
    });
}

int geSimpleAudioEngine_resumeEffect(lua_State* L)
{
    const unsigned int id = checkSoundId(L, 2);
    return withEngine(L, [id](SimpleAudioEngine& engine) {
        engine.resumeEffect(id);
        return 0;
    });
}

int geSimpleAudioEngine_stopAllEffects(lua_State* L)
{
    return withEngine(L, [](SimpleAudioEngine& engine) {
        engine.stopAllEffects();
        return 0;
    });
}

int geSimpleAudioEngine_pauseAllEffects(lua_State* L)
{
    return withEngine(L, [](SimpleAudioEngine& engine) {
        engine.pauseAllEffects();
        return 0;
    });
}

int geSimpleAudioEngine_resumeAllEffects(lua_State* L)
{
    return withEngine(L, [](SimpleAudioEngine& engine) {
        engine.resumeAllEffects();
        return 0;
    });
}

int geSimpleAudioEngine_preloadEffect(lua_State* L)
{
    const std::string path = checkString(L, 2);
    return withEngine(L, [&path](SimpleAudioEngine& engine) {
        engine.preloadEffect(path.c_str());
        return 0;
    });
}

int geSimpleAudioEngine_unloadEffect(lua_State* L)
{
    const std::string path = checkString(L, 2);
    return withEngine(L, [&path](SimpleAudioEngine& engine) {
        engine.unloadEffect(path.c_str());
        return 0;
    });
}

int geSimpleAudioEngine_preloadBackgroundMusic(lua_State* L)
{
    const std::string path = checkString(L, 2);
    return withEngine(L, [&path](SimpleAudioEngine& engine) {
        engine.preloadBackgroundMusic(path.c_str());
        return 0;
    });
}

int geSimpleAudioEngine_setBackgroundMusicVolume(lua_State* L)
{
    const float volume = checkFloat(L, 2);
    return withEngine(L, [volume](SimpleAudioEngine& engine) {
        engine.setBackgroundMusicVolume(volume);
        return 0;
    });
}

int geSimpleAudioEngine_setEffectsVolume(lua_State* L)
{
    const float volume = checkFloat(L, 2);
    return withEngine(L, [volume](SimpleAudioEngine& engine) {
        engine.setEffectsVolume(volume);
        return 0;
    });
}

// --- geAudioEngine ----------------------------------------------------------------------

int geAudioEngine_play2d(lua_State* L)
{
    const std::string path = checkString(L, 1);
    const bool loop = toBool(L, 2);
    const float volume = checkFloat(L, 3);
    // Pushed as a Lua integer, so the id the script keeps is the one that stop, pause, resume and
    // setVolume read back with checkInt.
    lua_pushinteger(L, AudioEngine::play2d(path, loop, volume, nullptr));
    return 1;
}

int geAudioEngine_stop(lua_State* L)
{
    AudioEngine::stop(checkInt(L, 1));
    return 0;
}

int geAudioEngine_pauseAll(lua_State*)
{
    AudioEngine::pauseAll();
    return 0;
}

int geAudioEngine_resumeAll(lua_State*)
{
    AudioEngine::resumeAll();
    return 0;
}

int geAudioEngine_pause(lua_State* L)
{
    AudioEngine::pause(checkInt(L, 1));
    return 0;
}

int geAudioEngine_resume(lua_State* L)
{
    AudioEngine::resume(checkInt(L, 1));
    return 0;
}

int geAudioEngine_setVolume(lua_State* L)
{
    // The id is read into a local first. If both checks were arguments of one call, they could run
    // in either order, and argument 1 would not always be checked first.
    const int id = checkInt(L, 1);
    AudioEngine::setVolume(id, checkFloat(L, 2));
    return 0;
}

// Only checks the path: nothing is loaded ahead.
int geAudioEngine_preload(lua_State* L)
{
    // luaL_checkstring raises a Lua error for anything that is neither a string nor a number; the
    // value itself is dropped.
    luaL_checkstring(L, 1);
    return 0;
}

int geAudioEngine_uncache(lua_State* L)
{
    AudioEngine::uncache(checkString(L, 1));
    return 0;
}

// The {nullptr, nullptr} row ends the table, as luaL_Reg tables require.
const luaL_Reg kAudioRows[] = {
    GE_LUA_ROW(geSimpleAudioEngine_getInstance),
    GE_LUA_ROW(geSimpleAudioEngine_playBackgroundMusic),
    GE_LUA_ROW(geSimpleAudioEngine_stopBackgroundMusic),
    GE_LUA_ROW(geSimpleAudioEngine_pauseBackgroundMusic),
    GE_LUA_ROW(geSimpleAudioEngine_resumeBackgroundMusic),
    GE_LUA_ROW(geSimpleAudioEngine_playEffect),
    GE_LUA_ROW(geSimpleAudioEngine_stopEffect),
    GE_LUA_ROW(geSimpleAudioEngine_pauseEffect),
    GE_LUA_ROW(geSimpleAudioEngine_resumeEffect),
    GE_LUA_ROW(geSimpleAudioEngine_stopAllEffects),
    GE_LUA_ROW(geSimpleAudioEngine_pauseAllEffects),
    GE_LUA_ROW(geSimpleAudioEngine_resumeAllEffects),
    GE_LUA_ROW(geSimpleAudioEngine_preloadEffect),
    GE_LUA_ROW(geSimpleAudioEngine_unloadEffect),
    GE_LUA_ROW(geSimpleAudioEngine_preloadBackgroundMusic),
    GE_LUA_ROW(geSimpleAudioEngine_setBackgroundMusicVolume),
    GE_LUA_ROW(geSimpleAudioEngine_setEffectsVolume),
    GE_LUA_ROW(geAudioEngine_play2d),
    GE_LUA_ROW(geAudioEngine_stop),
    GE_LUA_ROW(geAudioEngine_pauseAll),
    GE_LUA_ROW(geAudioEngine_resumeAll),
    GE_LUA_ROW(geAudioEngine_pause),
    GE_LUA_ROW(geAudioEngine_resume),
    GE_LUA_ROW(geAudioEngine_setVolume),
    GE_LUA_ROW(geAudioEngine_preload),
    GE_LUA_ROW(geAudioEngine_uncache),
    {nullptr, nullptr},
};

} // namespace

// Uses the same module name, lib2d, as the director and GL view registrations.
void register_audio_bindings(lua_State* L)
{
    registerLuaModule(L, "lib2d", kAudioRows);
}
