#include "game/Action/ActionBindings.h"

#include "engine/editor/timeline/ActionTimeline.h"
#include "engine/scene/ActionBlink.h"
#include "engine/scene/ActionComposite.h"
#include "engine/scene/ActionEase.h"
#include "engine/scene/ActionFade.h"
#include "engine/scene/ActionMove.h"
#include "engine/scene/ActionScale.h"
#include "game/Action/geCallFunc.h"
#include "game/Action/geRemoveAction.h"
#include "game/Application/ApplicationBindings.h"
#include "game/LuaBase/BindingArguments.h"
#include "game/LuaBase/LuaCData.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace binding_args;
using e2d::ActionInterval;
using e2d::FiniteTimeAction;

namespace {

// Where the failed checks of this module say they come from.
constexpr const char* kSourcePath = "Classes/Action";

// Room the composites' argument vectors reserve.
constexpr ssize_t kSequenceReserve = 8;
constexpr ssize_t kSpawnReserve = 4;

// A constructor's result: the action, or nil for null.
int pushAction(lua_State* L, const e2d::Action* action)
{
    pushObject(L, action);
    return 1;
}

// The answer of a constructor whose argument was refused.
int refused(lua_State* L)
{
    lua_pushnil(L);
    return 1;
}

template <class T>
T* checkActionOf(lua_State* L, int index)
{
    return checkRef<T>(L, index, "action", kSourcePath, __LINE__);
}

// --- the game's own actions -------------------------------------------------------------

int geCallFunc_create(lua_State* L)
{
    const int last = lua_gettop(L);
    geCallFunc* action = geCallFunc::create();
    if (!action) {
        return refused(L);
    }
    // registry[action] = the last argument (the function)
    lua_pushlightuserdata(L, action);
    if (last > 0) {
        lua_pushvalue(L, last);
    } else {
        lua_pushnil(L);
    }
    lua_rawset(L, LUA_REGISTRYINDEX);
    return pushAction(L, action);
}

int geRemoveAction_create(lua_State* L)
{
    return pushAction(L, geRemoveAction::create());
}

// --- composites -------------------------------------------------------------------------

static_assert(kMaxActionNesting == 1024, "the reports below");

// Whether an action holding `inner` one level below it stays within the
// limit; otherwise reported.
bool checkWrapped(lua_State* L, const e2d::Action* inner)
{
    if (inner->getNestingLevels() < kMaxActionNesting && inner->getNestingDepth() < kMaxActionDepth) {
        return true;
    }
    reportCppError(L, "depth(action) < 1024", kSourcePath, __LINE__);
    return false;
}

// Composite::create of every argument, in order. All arguments are checked
// before any is retained, so a report that raises leaves nothing behind. A
// list folds as Composite::create folds it: from the left while that stays
// within the limit, else as a balanced tree a few levels above its deepest
// action, so it is built whole; one that ends past the limit is reported
// with `expression` once the list has let its actions go (the pieces built
// go with the autorelease pool).
template <class Composite>
int compositeCreate(lua_State* L, ssize_t reserve, const char* expression)
{
    const int count = lua_gettop(L);
    for (int i = 1; i <= count; ++i) {
        luaL_checktype(L, i, LUA_TLIGHTUSERDATA);
    }
    std::vector<FiniteTimeAction*> checked;
    checked.reserve(static_cast<size_t>(count));
    for (int i = 1; i <= count; ++i) {
        auto* action = checkActionOf<FiniteTimeAction>(L, i);
        if (!action) {
            return refused(L);
        }
        checked.push_back(action);
    }
    if (checked.size() == 1 && !checkWrapped(L, checked.front())) {
        return refused(L);
    }
    Composite* composite = nullptr;
    {
        e2d::Vector<FiniteTimeAction*> actions(std::max(reserve, static_cast<ssize_t>(checked.size())));
        for (FiniteTimeAction* action : checked) {
            actions.pushBack(action);
        }
        composite = Composite::create(actions);
    }
    if (composite &&
        (composite->getNestingLevels() > kMaxActionNesting || composite->getNestingDepth() > kMaxActionDepth)) {
        reportCppError(L, expression, kSourcePath, __LINE__);
        return refused(L);
    }
    return pushAction(L, composite);
}

int geSequence_create(lua_State* L)
{
    return compositeCreate<e2d::Sequence>(L, kSequenceReserve, "depth(sequence) <= 1024");
}

int geSpawn_create(lua_State* L)
{
    return compositeCreate<e2d::Spawn>(L, kSpawnReserve, "depth(spawn) <= 1024");
}

int geRepeatForever_create(lua_State* L)
{
    auto* action = checkActionOf<ActionInterval>(L, 1);
    return action && checkWrapped(L, action) ? pushAction(L, e2d::RepeatForever::create(action)) : refused(L);
}

int geRepeat_create(lua_State* L)
{
    auto* action = checkActionOf<FiniteTimeAction>(L, 1);
    const auto times = static_cast<unsigned int>(checkInt(L, 2));
    return action && checkWrapped(L, action) ? pushAction(L, e2d::Repeat::create(action, times)) : refused(L);
}

int geDelayTime_create(lua_State* L)
{
    return pushAction(L, e2d::DelayTime::create(checkFloat(L, 1)));
}

// --- moves, jumps and curves --------------------------------------------------------------

// The point at arguments index and index + 1.
e2d::Vec2 checkPoint(lua_State* L, int index)
{
    return e2d::Vec2(checkFloat(L, index), checkFloat(L, index + 1));
}

int geMoveBy_create(lua_State* L)
{
    const float duration = checkFloat(L, 1);
    return pushAction(L, e2d::MoveBy::create(duration, checkPoint(L, 2)));
}

int geMoveTo_create(lua_State* L)
{
    const float duration = checkFloat(L, 1);
    return pushAction(L, e2d::MoveTo::create(duration, checkPoint(L, 2)));
}

template <class Jump>
int jumpCreate(lua_State* L)
{
    const float duration = checkFloat(L, 1);
    const e2d::Vec2 point = checkPoint(L, 2);
    const float height = checkFloat(L, 4);
    const int jumps = checkInt(L, 5);
    return pushAction(L, Jump::create(duration, point, height, jumps));
}

int geJumpTo_create(lua_State* L)
{
    return jumpCreate<e2d::JumpTo>(L);
}

int geJumpBy_create(lua_State* L)
{
    return jumpCreate<e2d::JumpBy>(L);
}

// The configuration is read straight from the script's cdata (six floats).
template <class Bezier>
int bezierCreate(lua_State* L)
{
    const float duration = checkFloat(L, 1);
    const void* record = cdataRecord(L, 2, sizeof(e2d::BezierConfig));
    if (!record) {
        reportCppError(L, "config", kSourcePath, __LINE__);
        return refused(L);
    }
    e2d::BezierConfig config;
    std::memcpy(&config, record, sizeof(config));
    return pushAction(L, Bezier::create(duration, config));
}

int geBezierTo_create(lua_State* L)
{
    return bezierCreate<e2d::BezierTo>(L);
}

int geBezierBy_create(lua_State* L)
{
    return bezierCreate<e2d::BezierBy>(L);
}

// --- scale, fade, blink ----------------------------------------------------------------------

// (duration, s) scales uniformly; a third argument (a number) makes it (duration, sx, sy).
template <class Scale>
int scaleCreate(lua_State* L)
{
    const float duration = checkFloat(L, 1);
    const float scale = checkFloat(L, 2);
    if (lua_gettop(L) > 2) {
        return pushAction(L, Scale::createXY(duration, scale, checkFloat(L, 3)));
    }
    return pushAction(L, Scale::create(duration, scale));
}

int geScaleTo_create(lua_State* L)
{
    return scaleCreate<e2d::ScaleTo>(L);
}

int geScaleBy_create(lua_State* L)
{
    return scaleCreate<e2d::ScaleBy>(L);
}

int geFadeTo_create(lua_State* L)
{
    const float duration = checkFloat(L, 1);
    // The low 8 bits of the script's integer: 300 fades to 44.
    return pushAction(L, e2d::FadeTo::create(duration, checkLowByte(L, 2)));
}

int geFadeIn_create(lua_State* L)
{
    return pushAction(L, e2d::FadeIn::create(checkFloat(L, 1)));
}

int geFadeOut_create(lua_State* L)
{
    return pushAction(L, e2d::FadeOut::create(checkFloat(L, 1)));
}

int geBlink_create(lua_State* L)
{
    const float duration = checkFloat(L, 1);
    return pushAction(L, e2d::Blink::create(duration, checkInt(L, 2)));
}

// --- easings ---------------------------------------------------------------------------------

// Ease::create(inner)
template <class Ease>
int easeCreate(lua_State* L)
{
    auto* inner = checkActionOf<ActionInterval>(L, 1);
    return inner && checkWrapped(L, inner) ? pushAction(L, Ease::create(inner)) : refused(L);
}

// Ease::create(inner, rate), the rate being the period of the elastic easings.
template <class Ease>
int easeRateCreate(lua_State* L)
{
    auto* inner = checkActionOf<ActionInterval>(L, 1);
    const float rate = checkFloat(L, 2);
    return inner && checkWrapped(L, inner) ? pushAction(L, Ease::create(inner, rate)) : refused(L);
}

// --- editor timelines -------------------------------------------------------------------

using editor::timeline::ActionTimeline;

ActionTimeline* checkTimeline(lua_State* L)
{
    return checkRef<ActionTimeline>(L, 1, "self", kSourcePath, __LINE__);
}

// A row doing act(self).
template <class Act>
int timelineDo(lua_State* L, Act act)
{
    if (ActionTimeline* timeline = checkTimeline(L)) {
        act(*timeline);
    }
    return 0;
}

// A row doing act(self, frame) with the integer frame at argument 2.
template <class Act>
int timelineAtFrame(lua_State* L, Act act)
{
    ActionTimeline* timeline = checkTimeline(L);
    const int frame = checkInt(L, 2);
    if (timeline) {
        act(*timeline, frame);
    }
    return 0;
}

int geActionTimeline_gotoFrameAndPlay(lua_State* L)
{
    const bool loop = toBool(L, 3);
    return timelineAtFrame(L, [loop](ActionTimeline& timeline, int frame) { timeline.gotoFrameAndPlay(frame, loop); });
}

int geActionTimeline_gotoFrameAndPause(lua_State* L)
{
    return timelineAtFrame(L, [](ActionTimeline& timeline, int frame) { timeline.gotoFrameAndPause(frame); });
}

int geActionTimeline_isPlaying(lua_State* L)
{
    ActionTimeline* timeline = checkTimeline(L);
    if (!timeline) {
        return 0;
    }
    lua_pushboolean(L, timeline->isPlaying() ? 1 : 0);
    return 1;
}

int geActionTimeline_setCurrentFrame(lua_State* L)
{
    return timelineAtFrame(L, [](ActionTimeline& timeline, int frame) { timeline.setCurrentFrame(frame); });
}

// The named animation from its start to its end frame; nothing for a name
// the timeline does not have.
int geActionTimeline_play(lua_State* L)
{
    ActionTimeline* timeline = checkTimeline(L);
    const std::string name = checkString(L, 2);
    const bool loop = toBool(L, 3);
    if (timeline) {
        timeline->play(name, loop);
    }
    return 0;
}

int geActionTimeline_pause(lua_State* L)
{
    return timelineDo(L, [](ActionTimeline& timeline) { timeline.pause(); });
}

int geActionTimeline_resume(lua_State* L)
{
    return timelineDo(L, [](ActionTimeline& timeline) { timeline.resume(); });
}

int geActionTimeline_setTimeSpeed(lua_State* L)
{
    ActionTimeline* timeline = checkTimeline(L);
    const float speed = checkFloat(L, 2);
    if (timeline) {
        timeline->setTimeSpeed(speed);
    }
    return 0;
}

int geActionTimeline_getDuration(lua_State* L)
{
    ActionTimeline* timeline = checkTimeline(L);
    if (!timeline) {
        return 0;
    }
    lua_pushinteger(L, timeline->getDuration());
    return 1;
}

// registry[timeline] = fn; a function binds the timeline (so its entry goes
// with it) and is called each time playback passes the end frame; nil or
// nothing unbinds it and leaves an empty end listener.
int geActionTimeline_setEndListener(lua_State* L)
{
    ActionTimeline* timeline = checkTimeline(L);
    if (!timeline) {
        return 0;
    }
    const bool listening = !lua_isnoneornil(L, 2);
    if (listening) {
        timeline->_scriptId = luaIdForAddress(reinterpret_cast<uintptr_t>(timeline));
        timeline->setEndListener([timeline] { geCallFunc::callRegistryFunction(timeline); });
    } else {
        timeline->_scriptId = 0;
        timeline->setEndListener([] {});
    }
    lua_pushlightuserdata(L, timeline);
    if (listening) {
        lua_pushvalue(L, 2);
    } else {
        lua_pushnil(L);
    }
    lua_rawset(L, LUA_REGISTRYINDEX);
    return 0;
}

#define GE_EASE_ROW(Ease) { "ge" #Ease "_create", &luaBinding<easeCreate<e2d::Ease>> }
#define GE_EASE_RATE_ROW(Ease) { "ge" #Ease "_create", &luaBinding<easeRateCreate<e2d::Ease>> }

// In registration order.
const luaL_Reg kActionRows[] = {
    GE_LUA_ROW(geCallFunc_create),
    GE_LUA_ROW(geSequence_create),
    GE_LUA_ROW(geSpawn_create),
    GE_LUA_ROW(geMoveBy_create),
    GE_LUA_ROW(geMoveTo_create),
    GE_LUA_ROW(geScaleTo_create),
    GE_LUA_ROW(geScaleBy_create),
    GE_LUA_ROW(geFadeTo_create),
    GE_LUA_ROW(geFadeIn_create),
    GE_LUA_ROW(geFadeOut_create),
    GE_LUA_ROW(geJumpTo_create),
    GE_LUA_ROW(geJumpBy_create),
    GE_LUA_ROW(geRemoveAction_create),
    GE_LUA_ROW(geDelayTime_create),
    GE_LUA_ROW(geRepeatForever_create),
    GE_LUA_ROW(geRepeat_create),
    GE_LUA_ROW(geBezierTo_create),
    GE_LUA_ROW(geBezierBy_create),
    GE_LUA_ROW(geBlink_create),
    GE_EASE_RATE_ROW(EaseIn),
    GE_EASE_RATE_ROW(EaseOut),
    GE_EASE_RATE_ROW(EaseInOut),
    GE_EASE_ROW(EaseExponentialIn),
    GE_EASE_ROW(EaseExponentialOut),
    GE_EASE_ROW(EaseExponentialInOut),
    GE_EASE_ROW(EaseSineIn),
    GE_EASE_ROW(EaseSineOut),
    GE_EASE_ROW(EaseSineInOut),
    GE_EASE_RATE_ROW(EaseElasticIn),
    GE_EASE_RATE_ROW(EaseElasticOut),
    GE_EASE_RATE_ROW(EaseElasticInOut),
    GE_EASE_ROW(EaseBounceIn),
    GE_EASE_ROW(EaseBounceOut),
    GE_EASE_ROW(EaseBounceInOut),
    GE_EASE_ROW(EaseBackIn),
    GE_EASE_ROW(EaseBackOut),
    GE_EASE_ROW(EaseBackInOut),
    GE_EASE_ROW(EaseBezierAction),
    GE_EASE_ROW(EaseQuadraticActionIn),
    GE_EASE_ROW(EaseQuadraticActionOut),
    GE_EASE_ROW(EaseQuadraticActionInOut),
    GE_EASE_ROW(EaseQuarticActionIn),
    GE_EASE_ROW(EaseQuarticActionOut),
    GE_EASE_ROW(EaseQuarticActionInOut),
    GE_EASE_ROW(EaseQuinticActionIn),
    GE_EASE_ROW(EaseQuinticActionOut),
    GE_EASE_ROW(EaseQuinticActionInOut),
    GE_EASE_ROW(EaseCircleActionIn),
    GE_EASE_ROW(EaseCircleActionOut),
    GE_EASE_ROW(EaseCircleActionInOut),
    GE_EASE_ROW(EaseCubicActionIn),
    GE_EASE_ROW(EaseCubicActionOut),
    GE_EASE_ROW(EaseCubicActionInOut),
    GE_LUA_ROW(geActionTimeline_gotoFrameAndPlay),
    GE_LUA_ROW(geActionTimeline_gotoFrameAndPause),
    GE_LUA_ROW(geActionTimeline_isPlaying),
    GE_LUA_ROW(geActionTimeline_setCurrentFrame),
    GE_LUA_ROW(geActionTimeline_play),
    GE_LUA_ROW(geActionTimeline_pause),
    GE_LUA_ROW(geActionTimeline_resume),
    GE_LUA_ROW(geActionTimeline_setTimeSpeed),
    GE_LUA_ROW(geActionTimeline_getDuration),
    GE_LUA_ROW(geActionTimeline_setEndListener),
    {nullptr, nullptr},
};

#undef GE_EASE_ROW
#undef GE_EASE_RATE_ROW

} // namespace

void register_action_bindings(lua_State* L)
{
    registerLuaModule(L, "lib2d", kActionRows);
}
