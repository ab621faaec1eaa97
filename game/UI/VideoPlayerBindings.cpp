// The ui module's rows for the video player.
#include "engine/widgets/VideoPlayer.h"
#include "game/UI/UiBindingSupport.h"
#include "game/UI/WidgetCallbacks.h"

using namespace binding_args;
using e2d::experimental::ui::VideoPlayer;

namespace ui_bindings {
namespace {

// A row doing act(self) on a player.
template <void (VideoPlayer::*Act)()>
int doOn(lua_State* L)
{
    // Act is fixed at compile time, so each row becomes its own function. Self is the only
    // argument, and a refused self does nothing.
    return withSelf<VideoPlayer>(L, [](VideoPlayer& player) {
        (player.*Act)();
        return 0;
    });
}

int geVideoPlayer_create(lua_State* L)
{
    // The file name is read before the player is made, so a bad name raises without creating one.
    // A failed create skips setFileName and pushes nil.
    const std::string file = checkString(L, 1);
    VideoPlayer* player = VideoPlayer::create();
    if (player) {
        player->setFileName(file);
    }
    pushObject(L, player);
    return 1;
}

int geVideoPlayer_setKeepAspectRatioEnabled(lua_State* L)
{
    // The flag is read before self, following withSelf's rule.
    const bool on = toBool(L, 2);
    return withSelf<VideoPlayer>(L, [on](VideoPlayer& player) {
        player.setKeepAspectRatioEnabled(on);
        return 0;
    });
}

int geVideoPlayer_setFullScreenEnabled(lua_State* L)
{
    const bool on = toBool(L, 2);
    return withSelf<VideoPlayer>(L, [on](VideoPlayer& player) {
        player.setFullScreenEnabled(on);
        return 0;
    });
}

int geVideoPlayer_addEventListener(lua_State* L)
{
    // Only self is read. The reporter captures this player and passes each EventType to the
    // "VideoPlayer" function, cast to int as the code.
    return withSelf<VideoPlayer>(L, [](VideoPlayer& player) {
        player.addEventListener(
            widget_callbacks::reporter<VideoPlayer::EventType>(widget_callbacks::kVideoPlayerKey, &player));
        return 0;
    });
}

int geVideoPlayer_play(lua_State* L)
{
    return doOn<&VideoPlayer::play>(L);
}

int geVideoPlayer_stop(lua_State* L)
{
    return doOn<&VideoPlayer::stop>(L);
}

// The movie's own pause and resume.
int geVideoPlayer_pause(lua_State* L)
{
    return doOn<&VideoPlayer::pause>(L);
}

int geVideoPlayer_resume(lua_State* L)
{
    return doOn<&VideoPlayer::resume>(L);
}

} // namespace

// uiBindingRows joins this segment between the text rows and the scroll-view rows.
const luaL_Reg kVideoPlayerRows[] = {
    GE_LUA_ROW(geVideoPlayer_create),
    GE_LUA_ROW(geVideoPlayer_setKeepAspectRatioEnabled),
    GE_LUA_ROW(geVideoPlayer_setFullScreenEnabled),
    GE_LUA_ROW(geVideoPlayer_addEventListener),
    GE_LUA_ROW(geVideoPlayer_play),
    GE_LUA_ROW(geVideoPlayer_stop),
    GE_LUA_ROW(geVideoPlayer_pause),
    GE_LUA_ROW(geVideoPlayer_resume),
    {nullptr, nullptr},
};

} // namespace ui_bindings
