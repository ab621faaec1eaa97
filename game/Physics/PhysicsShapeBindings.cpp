// The shape rows of the physics module: a fixture's kind, filter, material,
// the game's two flags, its broad-phase box and ray casts.

#include "game/Physics/PhysicsBindingSupport.h"

using namespace physics_binding;

namespace {

// The engine's fixture source as the scripts know it, and the lines of its
// two checks that these rows make themselves.
constexpr const char* kFixtureSourcePath = "physics/dynamics/phFixture.h";
constexpr int kDensityCheckLine = 306;
constexpr int kChildIndexCheckLine = 352;

int phShape_getType(lua_State* L)
{
    // The type is pushed as its integer value.
    return pushOf<checkShape>(L, [](const phFixture& shape) { return static_cast<int>(shape.GetType()); });
}

int phShape_setIsSensor(lua_State* L)
{
    return setFlagOf<checkShape>(L, [](phFixture& shape, bool on) { shape.SetSensor(on); });
}

int phShape_isSensor(lua_State* L)
{
    return pushOf<checkShape>(L, [](const phFixture& shape) { return shape.IsSensor(); });
}

int phShape_setFilter(lua_State* L)
{
    phFixture* shape = checkShape(L, 1);
    phFilter filter;
    // Each value is cut to its field's width: categoryBits and maskBits keep the low 16 bits
    // (65537 becomes 1), and groupIndex becomes a signed 16-bit value.
    filter.categoryBits = static_cast<uint16_t>(checkInt(L, 2));
    filter.maskBits = static_cast<uint16_t>(checkInt(L, 3));
    filter.groupIndex = static_cast<int16_t>(checkInt(L, 4));
    if (shape) {
        // The filter is written straight into the fixture, so Refilter must follow for existing
        // contacts to be filtered again.
        shape->m_filter = filter;
        shape->Refilter();
    }
    return 0;
}

int phShape_getFilter(lua_State* L)
{
    phFixture* shape = checkShape(L, 1);
    if (!shape) {
        return 0;
    }
    const phFilter& filter = shape->GetFilterData();
    // Three results, in the order setFilter takes them.
    lua_pushinteger(L, filter.categoryBits);
    lua_pushinteger(L, filter.maskBits);
    lua_pushinteger(L, filter.groupIndex);
    return 3;
}

int phShape_getFilterMaskBit(lua_State* L)
{
    return pushOf<checkShape>(L, [](const phFixture& shape) { return shape.GetFilterData().maskBits; });
}

int phShape_setFilterMaskBit(lua_State* L)
{
    phFixture* shape = checkShape(L, 1);
    const auto mask = static_cast<uint16_t>(checkInt(L, 2));
    if (shape) {
        // This replaces the whole mask, not a single bit, while category and group stay as they
        // are.
        shape->m_filter.maskBits = mask;
        shape->Refilter();
    }
    return 0;
}

int phShape_refilter(lua_State* L)
{
    if (phFixture* shape = checkShape(L, 1)) {
        shape->Refilter();
    }
    return 0;
}

int phShape_getBody(lua_State* L)
{
    return pushOf<checkShape>(L, [](const phFixture& shape) { return shape.GetBody(); });
}

int phShape_setDensity(lua_State* L)
{
    return setNumberOf<checkShape>(L, [](phFixture& shape, float density) {
        // A density that fails phIsValid or is negative is reported through phReportFailure under
        // the engine's own check.
        if (!(phIsValid(density) && density >= 0.0f)) {
            phReportFailure("phIsValid(density) && density >= 0.0f", kFixtureSourcePath, kDensityCheckLine);
        }
        shape.SetDensity(density); // stored all the same; the mass follows at the next reset
    });
}

int phShape_getDensity(lua_State* L)
{
    return pushOf<checkShape>(L, [](const phFixture& shape) { return shape.GetDensity(); });
}

int phShape_setFriction(lua_State* L)
{
    return setNumberOf<checkShape>(L, [](phFixture& shape, float friction) { shape.SetFriction(friction); });
}

int phShape_getFriction(lua_State* L)
{
    return pushOf<checkShape>(L, [](const phFixture& shape) { return shape.GetFriction(); });
}

int phShape_setRestitution(lua_State* L)
{
    return setNumberOf<checkShape>(L, [](phFixture& shape, float restitution) { shape.SetRestitution(restitution); });
}

int phShape_getRestitution(lua_State* L)
{
    return pushOf<checkShape>(L, [](const phFixture& shape) { return shape.GetRestitution(); });
}

int phShape_getAABB(lua_State* L)
{
    phFixture* shape = checkShape(L, 1);
    const int32_t child = checkInt(L, 2);
    if (!shape) {
        return 0;
    }
    // Valid child indices run from 0 to m_proxyCount - 1, so a count of 0 refuses every index.
    if (!(0 <= child && child < shape->m_proxyCount)) {
        phReportFailure("0 <= childIndex && childIndex < m_proxyCount", kFixtureSourcePath, kChildIndexCheckLine);
        return 0;
    }
    // Four results: lower x and y, then upper x and y, all in pixels.
    const phAABB& box = shape->m_proxies[child].aabb;
    pushPixels(L, box.lowerBound);
    pushPixels(L, box.upperBound);
    return 4;
}

int phShape_setIsGround(lua_State* L)
{
    // phBody_getGround only considers fixtures that carry this flag.
    return setFlagOf<checkShape>(L, [](phFixture& shape, bool on) { shape.m_ground = on; });
}

int phShape_setDisableCallback(lua_State* L)
{
    // BeginContact skips the script only when both fixtures of a contact carry this flag.
    return setFlagOf<checkShape>(L, [](phFixture& shape, bool on) { shape.m_disableCallback = on; });
}

int phShape_rayCast(lua_State* L)
{
    phFixture* shape = checkShape(L, 1);
    phRayCastInput input;
    input.p1 = checkMeterPoint(L, 2);
    // The ray runs from arguments 2–3 to arguments 4–5, and a maxFraction of 1 limits hits to that
    // segment.
    input.p2 = checkMeterPoint(L, 4);
    input.maxFraction = 1.0f;
    phRayCastOutput output;
    // Only child 0 is tested, and a miss or a missing shape gives no results.
    if (!shape || !shape->RayCast(&output, input, 0)) {
        return 0;
    }
    // The hit point lies the fraction of the way from p1 to p2: p1 (0, 0), p2 (10, 0) and fraction
    // 0.3 give (3, 0), pushed in pixels. The normal is pushed unscaled.
    pushPixels(L, input.p1 + output.fraction * (input.p2 - input.p1));
    pushVec2(L, output.normal);
    return 4;
}

} // namespace

// The shape rows for registration, ended by the {nullptr, nullptr} entry.
const luaL_Reg kPhysicsShapeRows[] = {
    PH_LUA_ROW(phShape_getType),
    PH_LUA_ROW(phShape_setIsSensor),
    PH_LUA_ROW(phShape_isSensor),
    PH_LUA_ROW(phShape_setFilter),
    PH_LUA_ROW(phShape_getFilter),
    PH_LUA_ROW(phShape_getFilterMaskBit),
    PH_LUA_ROW(phShape_setFilterMaskBit),
    PH_LUA_ROW(phShape_refilter),
    PH_LUA_ROW(phShape_getBody),
    PH_LUA_ROW(phShape_setDensity),
    PH_LUA_ROW(phShape_getDensity),
    PH_LUA_ROW(phShape_setFriction),
    PH_LUA_ROW(phShape_getFriction),
    PH_LUA_ROW(phShape_setRestitution),
    PH_LUA_ROW(phShape_getRestitution),
    PH_LUA_ROW(phShape_getAABB),
    PH_LUA_ROW(phShape_setIsGround),
    PH_LUA_ROW(phShape_setDisableCallback),
    PH_LUA_ROW(phShape_rayCast),
    {nullptr, nullptr},
};
