/*
 * Registers the lib2d world rows, the closing draw-node and callback rows, and the shared checks
 * used by the body, shape and contact rows. It also routes engine assertion failures to the script
 * and offers an ffi types module through package.preload. Every row is wrapped by PH_LUA_ROW, so a
 * CallingState marks the Lua state of the row running now. physicsScriptState and the assertion
 * handler read that marking, and fall back to the main state outside any row. Registration
 * installs the assertion handler first, then the world, body, shape, contact and last rows in that
 * order, then the types module.
 */
#include "game/Physics/PhysicsBindings.h"

#include "game/Application/GameLog.h"
#include "game/Application/geApplication.h"
#include "game/LuaBase/CallbackKeys.h"
#include "game/LuaBase/LuaCData.h"
#include "game/Physics/PhysicsBindingSupport.h"
#include "game/phPhysicsDrawNode/phPhysicsDrawNode.h"

#include <cmath>
#include <cstring>
#include <new>

using namespace physics_binding;

namespace {

// The records as the engine lays them out (see phBody.h, phFixture.h and
// phCollision.h; the tests hold the two sides to each other).
constexpr const char* kTypesModuleSource = R"(
local ffi = require 'ffi'
ffi.cdef[[
typedef struct phVec2 { float x, y; } phVec2;
typedef struct phBodyDef {
  int32_t type;
  phVec2 position;
  float angle;
  phVec2 linearVelocity;
  float angularVelocity;
  float linearDamping;
  float angularDamping;
  int32_t allowSleep;
  int32_t awake;
  int32_t fixedRotation;
  int32_t bullet;
  int32_t active;
  void *userData;
  float gravityScale;
} phBodyDef;
typedef struct phFixtureDef {
  const void *shape;
  void *userData;
  float friction;
  float restitution;
  float density;
  int32_t ground;
  int32_t isSensor;
  int32_t categoryBits;
  int32_t maskBits;
  int32_t groupIndex;
  int32_t disableCallback;
} phFixtureDef;
typedef struct phManifoldPoint {
  phVec2 localPoint;
  float normalImpulse;
  float tangentImpulse;
  uint32_t id;
} phManifoldPoint;
typedef struct phManifold {
  phManifoldPoint points[2];
  phVec2 localNormal;
  phVec2 localPoint;
  int32_t type;
  int32_t pointCount;
} phManifold;
typedef struct phWorldManifold {
  phVec2 normal;
  phVec2 points[2];
  float separations[2];
} phWorldManifold;
]]

local M = {
  staticBody = 0, kinematicBody = 1, dynamicBody = 2,
  circle = 0, edge = 1, polygon = 2, chain = 3,
}

local bodyDefaults = { allowSleep = 1, awake = 1, active = 1, gravityScale = 1 }
local fixtureDefaults = { friction = 0.2, categoryBits = 0x0001, maskBits = 0xFFFF }

local function fill(record, defaults, fields)
  for k, v in pairs(defaults) do record[k] = v end
  if fields then
    for k, v in pairs(fields) do record[k] = v end
  end
  return record
end

function M.bodyDef(fields) return fill(ffi.new('phBodyDef'), bodyDefaults, fields) end
function M.fixtureDef(fields) return fill(ffi.new('phFixtureDef'), fixtureDefaults, fields) end

function M.points(list)
  local count = math.floor(#list / 2)
  local points = ffi.new('phVec2[?]', math.max(count, 1))
  for i = 0, count - 1 do
    points[i].x = list[2 * i + 1]
    points[i].y = list[2 * i + 2]
  end
  return points, count
end

function M.worldManifold() return ffi.new('phWorldManifold') end
function M.manifold(pointer) return ffi.cast('const phManifold *', pointer) end

return M
)";

// Null while no physics row is running. CallingState sets it for the length of one row and then
// restores the value it found.
lua_State* s_callingState = nullptr;

// The engine's assertion handler: the failure goes to the script's logError,
// called under protection because the engine may be deep in a step.
void reportEngineFailure(const char* expression, const char* file, int32_t line)
{
    // Prefers the state of the row that triggered the engine, so the failure reaches that script.
    // With no Lua state at all, the failure only goes to the log.
    lua_State* L = physicsScriptState();
    if (L) {
        reportCppErrorFromHost(L, expression, file, line);
    } else {
        logMessage("physics check failed: %s (%s:%d)", expression, file, static_cast<int>(line));
    }
}

// The object at `index` when it is a living T handed to a script; otherwise
// null after a report ("self" for argument 1, else `name`).
template <class T>
T* checkObjectNamed(lua_State* L, int index, const char* name)
{
    return checkObject<T>(L, index, index == 1 ? "self" : name, kSourcePath, __LINE__);
}

// package.preload[kPhysicsTypesModule] = the types chunk.
void offerTypesModule(lua_State* L)
{
    lua_getglobal(L, "package");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_getfield(L, -1, "preload");
    if (lua_istable(L, -1)) {
        // Only the chunk is compiled here, named by kPhysicsTypesModule. The ffi code inside it
        // runs only when a script requires the module.
        if (luaL_loadbuffer(L, kTypesModuleSource, std::strlen(kTypesModuleSource), kPhysicsTypesModule) == 0) {
            lua_setfield(L, -2, kPhysicsTypesModule);
        } else {
            logMessage("physics bindings: cannot compile %s: %s", kPhysicsTypesModule, lua_tostring(L, -1));
            lua_pop(L, 1);
        }
    }
    // Pops preload, or whatever stood in its place, and then package. Both branches above leave
    // exactly these two values on the stack.
    lua_pop(L, 2);
}

// --- world rows -----------------------------------------------------------------

int phPhysics_create(lua_State* L)
{
    // Gravity is used as given, without the pixel-to-metre scaling that body positions get.
    const phVec2 gravity(checkFloat(L, 1), checkFloat(L, 2));
    // A failed allocation leaves a null world, which the script receives as nil.
    pushObject(L, new (std::nothrow) phPhysics(gravity));
    return 1;
}

int phPhysics_destroy(lua_State* L)
{
    if (!luaSelf<phPhysics>(L)) {
        return 0;
    }
    if (phPhysics* world = checkWorld(L, 1)) {
        phPhysics::destroy(world);
    }
    return 0;
}

int phPhysics_setPixelPerMeter(lua_State* L)
{
    // The scale belongs to no world: (world, ppm) and (ppm) both work.
    const int index = lua_gettop(L) >= 2 ? 2 : 1;
    const lua_Number pixelsPerMeter = luaL_checknumber(L, index);
    // The negated test also refuses NaN, because every comparison with NaN is false. Zero and
    // negatives fail too, and so does a finite double that overflows to infinity as a float, such
    // as 1e39.
    if (!(pixelsPerMeter > 0 && std::isfinite(static_cast<float>(pixelsPerMeter)))) {
        reportCppError(L, "pixelPerMeter > 0", kSourcePath, __LINE__);
        return 0;
    }
    // The scale is global: worlds and bodies made earlier see the new value in later conversions.
    phPhysics::setPixelsPerMeter(static_cast<float>(pixelsPerMeter));
    return 0;
}

int phPhysics_step(lua_State* L)
{
    // All four arguments are read before the world is used. A missing number therefore raises its
    // argument error even when the world was already refused.
    phPhysics* world = checkWorld(L, 1);
    const float dt = checkFloat(L, 2);
    const int32_t velocityIterations = checkInt(L, 3);
    const int32_t positionIterations = checkInt(L, 4);
    if (world) {
        world->step(dt, velocityIterations, positionIterations);
    }
    return 0;
}

int phPhysics_isLocked(lua_State* L)
{
    return pushOf<checkWorld>(L, [](const phPhysics& world) { return world.IsLocked(); });
}

int phPhysics_setIsContinuousPhysics(lua_State* L)
{
    return setFlagOf<checkWorld>(L, [](phPhysics& world, bool on) { world.SetContinuousPhysics(on); });
}

int phPhysics_isContinuousPhysics(lua_State* L)
{
    return pushOf<checkWorld>(L, [](const phPhysics& world) { return world.GetContinuousPhysics(); });
}

int phPhysics_setIsAllowSleeping(lua_State* L)
{
    return setFlagOf<checkWorld>(L, [](phPhysics& world, bool on) { world.SetAllowSleeping(on); });
}

int phPhysics_isAllowSleeping(lua_State* L)
{
    return pushOf<checkWorld>(L, [](const phPhysics& world) { return world.GetAllowSleeping(); });
}

int phPhysics_createBody(lua_State* L)
{
    phPhysics* world = checkWorld(L, 1);
    if (!world) {
        return 0;
    }
    // The record must be cdata at least as large as phBodyDef. A pointer to a record is refused
    // with a report.
    const auto* record = static_cast<const phBodyDef*>(checkRecord(L, 2, sizeof(phBodyDef), "def"));
    if (!record) {
        return 0;
    }
    // The script's record stays in pixels, so it can make more bodies.
    phBodyDef def = *record;
    // Only the position and the linear velocity are scaled; the angle and the angular velocity
    // stay as given. For example, at 32 pixels per metre, a position of (64, 96) becomes (2, 3).
    def.position = phVec2(toMeters(def.position.x), toMeters(def.position.y));
    def.linearVelocity = phVec2(toMeters(def.linearVelocity.x), toMeters(def.linearVelocity.y));
    pushObject(L, world->createBody(def));
    return 1;
}

int phPhysics_destroyBody(lua_State* L)
{
    phPhysics* world = checkWorld(L, 1);
    phBody* body = checkBody(L, 2);
    if (!world || !body) {
        return 0;
    }
    // A body that belongs to another world is reported and left alone rather than destroyed.
    if (body->GetWorld() != world) {
        reportCppError(L, "body of self", kSourcePath, __LINE__);
        return 0;
    }
    world->destroyBody(body);
    return 0;
}

uint16_t checkMaskBits(lua_State* L, int index)
{
    // The cast keeps the low 16 bits, so 0x10001 becomes 0x0001 and -1 becomes 0xFFFF.
    return static_cast<uint16_t>(checkInt(L, index));
}

int phPhysics_setIsPreSolveCallback(lua_State* L)
{
    if (phPhysics* world = checkWorld(L, 1)) {
        // Unlike phPhysics_step, the mask and the flag are read only when the world is accepted. A
        // refused world therefore raises no argument error for them.
        world->setPreSolveMask(checkMaskBits(L, 2), toBool(L, 3));
    }
    return 0;
}

int phPhysics_setIsBeginContactCallback(lua_State* L)
{
    if (phPhysics* world = checkWorld(L, 1)) {
        world->setBeginContactMask(checkMaskBits(L, 2), toBool(L, 3));
    }
    return 0;
}

// --- the last two rows ---------------------------------------------------------------

int phPhysicsDrawNode_create(lua_State* L)
{
    phPhysics* world = checkWorld(L, 1);
    if (!world) {
        return 0;
    }
    // Called through PH_LUA_ROW like every row here, so a world that is not alive is reported and
    // nothing is pushed.
    pushObject(L, phPhysicsDrawNode::create(world));
    return 1;
}

int phPhysicsSetCallback(lua_State* L)
{
    // The names the script passes select one of the three registry keys that the contact callbacks
    // are stored under.
    static const NamedCallbackKey kCallbacks[] = {
        {"BeginContact", kPhysicsBeginContactKey},
        {"EndContact", kPhysicsEndContactKey},
        {"PreSolve", kPhysicsPreSolveKey},
    };
    storeNamedCallback(L, kCallbacks);
    return 0;
}

const luaL_Reg kWorldRows[] = {
    PH_LUA_ROW(phPhysics_create),
    PH_LUA_ROW(phPhysics_destroy),
    PH_LUA_ROW(phPhysics_setPixelPerMeter),
    PH_LUA_ROW(phPhysics_step),
    PH_LUA_ROW(phPhysics_isLocked),
    PH_LUA_ROW(phPhysics_setIsContinuousPhysics),
    PH_LUA_ROW(phPhysics_isContinuousPhysics),
    PH_LUA_ROW(phPhysics_setIsAllowSleeping),
    PH_LUA_ROW(phPhysics_isAllowSleeping),
    PH_LUA_ROW(phPhysics_createBody),
    PH_LUA_ROW(phPhysics_destroyBody),
    PH_LUA_ROW(phPhysics_setIsPreSolveCallback),
    PH_LUA_ROW(phPhysics_setIsBeginContactCallback),
    {nullptr, nullptr},
};

const luaL_Reg kLastRows[] = {
    PH_LUA_ROW(phPhysicsDrawNode_create),
    PH_LUA_ROW(phPhysicsSetCallback),
    {nullptr, nullptr},
};

} // namespace

namespace physics_binding {

// Saving the previous value makes markings nest. A row called from a script callback inside
// another row's step restores the outer state when it returns, so later reports still go to the
// outer caller.
CallingState::CallingState(lua_State* L)
    : _previous(s_callingState)
{
    s_callingState = L;
}

CallingState::~CallingState()
{
    s_callingState = _previous;
}

phPhysics* checkWorld(lua_State* L, int index)
{
    // The name appears in the report only for arguments after the first; argument 1 is always
    // reported as "self".
    return checkObjectNamed<phPhysics>(L, index, "world");
}

phBody* checkBody(lua_State* L, int index)
{
    return checkObjectNamed<phBody>(L, index, "body");
}

phFixture* checkShape(lua_State* L, int index)
{
    return checkObjectNamed<phFixture>(L, index, "shape");
}

phContact* checkContact(lua_State* L, int index)
{
    return checkObjectNamed<phContact>(L, index, "contact");
}

void* checkRecord(lua_State* L, int index, size_t size, const char* expression)
{
    // A null answer covers both cases: a value that is not cdata, and a record smaller than size
    // bytes.
    void* record = cdataRecord(L, index, size);
    if (!record) {
        reportCppError(L, expression, kSourcePath, __LINE__);
    }
    return record;
}

} // namespace physics_binding

lua_State* physicsScriptState()
{
    // Outside any physics row, for example during an engine callback not started by a row, this
    // answers the main state.
    return s_callingState ? s_callingState : s_luaState;
}

void register_physics_bindings(lua_State* L)
{
    // The handler is installed before any row can create a world. Assertions from the first
    // world's steps therefore already reach the script.
    phSetAssertHandler(&reportEngineFailure);
    registerLuaModule(L, "lib2d", kWorldRows);
    registerLuaModule(L, "lib2d", kPhysicsBodyRows);
    registerLuaModule(L, "lib2d", kPhysicsShapeRows);
    registerLuaModule(L, "lib2d", kPhysicsContactRows);
    registerLuaModule(L, "lib2d", kLastRows);
    // The types module comes last. When package or package.preload is missing, the rows are still
    // registered and only this module is absent.
    offerTypesModule(L);
}
