// The contact rows of the physics module: a contact's mixed material, its
// enabled and touching state, its fixtures and manifold, and its normal.

#include "game/Physics/PhysicsBindingSupport.h"
#include "physics/dynamics/contacts/phContact.h"

using namespace physics_binding;

namespace physics_binding {

// Gives the contact's unit normal pointing toward `body`; any body that is not A is treated as B.
// Face manifolds use localNormal as stored, and circle manifolds use the line between the two
// world centres. Example: with body as A, type e_faceA and localNormal (0, 1), the answer is (0,
// -1).
phVec2 contactNormalToward(const phContact* contact, const phBody* body, bool* degenerate)
{
    *degenerate = false;
    const phManifold& manifold = contact->m_manifold;
    const phBody* bodyA = contact->GetFixtureA()->GetBody();
    const phBody* bodyB = contact->GetFixtureB()->GetBody();
    // Manifold normals point from A to B: toward B as they are, toward A reversed.
    const float towardBody = bodyA == body ? -1.0f : 1.0f;
    switch (manifold.type) {
    case phManifold::e_faceA:
        return towardBody * manifold.localNormal;
    case phManifold::e_faceB:
        // The reference face is B's: its normal points from B to A.
        return -towardBody * manifold.localNormal;
    case phManifold::e_circles:
    default: {
        // For circles, localPoint is A's centre and points[0].localPoint is B's, each in its own
        // body's frame.
        const phVec2 centerA = bodyA->GetWorldPoint(manifold.localPoint);
        const phVec2 centerB = bodyB->GetWorldPoint(manifold.points[0].localPoint);
        // Centres closer than the square root of ph_epsilon have no direction; the flag tells
        // callers that the fallback (1, 0) is not a real normal.
        if (phDistanceSquared(centerA, centerB) < ph_epsilon) {
            *degenerate = true;
            return phVec2(1.0f, 0.0f);
        }
        phVec2 normal = centerB - centerA;
        normal.Normalize();
        return towardBody * normal;
    }
    }
}

} // namespace physics_binding

namespace {

int phContact_setRestitution(lua_State* L)
{
    return setNumberOf<checkContact>(L, [](phContact& contact, float r) { contact.SetRestitution(r); });
}

int phContact_getRestitution(lua_State* L)
{
    return pushOf<checkContact>(L, [](const phContact& contact) { return contact.GetRestitution(); });
}

int phContact_resetRestitution(lua_State* L)
{
    if (phContact* contact = checkContact(L, 1)) {
        contact->ResetRestitution();
    }
    return 0;
}

int phContact_setFriction(lua_State* L)
{
    return setNumberOf<checkContact>(L, [](phContact& contact, float f) { contact.SetFriction(f); });
}

int phContact_getFriction(lua_State* L)
{
    return pushOf<checkContact>(L, [](const phContact& contact) { return contact.GetFriction(); });
}

int phContact_setTangentSpeed(lua_State* L)
{
    return setNumberOf<checkContact>(L, [](phContact& contact, float speed) { contact.SetTangentSpeed(speed); });
}

int phContact_getTangentSpeed(lua_State* L)
{
    return pushOf<checkContact>(L, [](const phContact& contact) { return contact.GetTangentSpeed(); });
}

int phContact_setIsEnabled(lua_State* L)
{
    return setFlagOf<checkContact>(L, [](phContact& contact, bool on) { contact.SetEnabled(on); });
}

int phContact_isEnabled(lua_State* L)
{
    return pushOf<checkContact>(L, [](const phContact& contact) { return contact.IsEnabled(); });
}

int phContact_isTouching(lua_State* L)
{
    return pushOf<checkContact>(L, [](const phContact& contact) { return contact.IsTouching(); });
}

// Two results: fixture A, then fixture B.
int phContact_getShapeAB(lua_State* L)
{
    phContact* contact = checkContact(L, 1);
    if (!contact) {
        return 0;
    }
    pushObject(L, contact->GetFixtureA());
    pushObject(L, contact->GetFixtureB());
    return 2;
}

int phContact_getNext(lua_State* L)
{
    // Repeated calls walk the world's contact list one contact at a time.
    return pushOf<checkContact>(L, [](const phContact& contact) { return contact.GetNext(); });
}

int phContact_getManifold(lua_State* L)
{
    // Answers the address of the contact's manifold, which the types module's manifold(pointer)
    // reads. It points into the contact, so it lasts only as long as the contact.
    return pushOf<checkContact>(L, [](const phContact& contact) { return contact.GetManifold(); });
}

int phContact_getWorldManifold(lua_State* L)
{
    phContact* contact = checkContact(L, 1);
    if (!contact) {
        return 0;
    }
    // Argument 2 is a phWorldManifold record that the row fills in place, and the row answers
    // nothing.
    auto* out = static_cast<phWorldManifold*>(checkRecord(L, 2, sizeof(phWorldManifold), "out"));
    if (!out) {
        return 0;
    }
    const phFixture* fixtureA = contact->GetFixtureA();
    const phFixture* fixtureB = contact->GetFixtureB();
    const phManifold& manifold = contact->m_manifold;
    // The sensor branch leaves the record's normal untouched.
    if (fixtureA->IsSensor() || fixtureB->IsSensor()) {
        // A sensor contact keeps its two witness points, in world coordinates,
        // as the manifold's point positions.
        out->points[0] = manifold.points[0].localPoint;
        out->points[1] = manifold.points[1].localPoint;
        return 0;
    }
    // Initialize turns the manifold into world points and a normal, using both body transforms and
    // both shape radii.
    out->Initialize(&manifold, fixtureA->GetBody()->GetTransform(), fixtureA->GetShape()->m_radius,
                    fixtureB->GetBody()->GetTransform(), fixtureB->GetShape()->m_radius);
    return 0;
}

int phContact_getNormal(lua_State* L)
{
    phContact* contact = checkContact(L, 1);
    // luaL_checktype raises a Lua error for anything but a light userdata, before the contact is
    // checked.
    luaL_checktype(L, 2, LUA_TLIGHTUSERDATA);
    const auto* body = static_cast<const phBody*>(lua_touserdata(L, 2));
    if (!contact) {
        return 0;
    }
    if (body != contact->GetFixtureA()->GetBody() && body != contact->GetFixtureB()->GetBody()) {
        reportCppError(L, "body", kSourcePath, __LINE__);
        return 0;
    }
    bool degenerate = false;
    phVec2 normal = contactNormalToward(contact, body, &degenerate);
    // The degenerate fallback (1, 0) is pushed without flipping. Otherwise the result points away
    // from `body`, so a toward-body (0, -1) becomes (0, 1).
    if (!degenerate) {
        normal = -normal; // away from the body
    }
    pushVec2(L, normal);
    return 2;
}

} // namespace

// The contact rows for registration, ended by the {nullptr, nullptr} entry.
const luaL_Reg kPhysicsContactRows[] = {
    PH_LUA_ROW(phContact_setRestitution),
    PH_LUA_ROW(phContact_getRestitution),
    PH_LUA_ROW(phContact_resetRestitution),
    PH_LUA_ROW(phContact_setFriction),
    PH_LUA_ROW(phContact_getFriction),
    PH_LUA_ROW(phContact_setTangentSpeed),
    PH_LUA_ROW(phContact_getTangentSpeed),
    PH_LUA_ROW(phContact_setIsEnabled),
    PH_LUA_ROW(phContact_isEnabled),
    PH_LUA_ROW(phContact_isTouching),
    PH_LUA_ROW(phContact_getShapeAB),
    PH_LUA_ROW(phContact_getNext),
    PH_LUA_ROW(phContact_getManifold),
    PH_LUA_ROW(phContact_getWorldManifold),
    PH_LUA_ROW(phContact_getNormal),
    {nullptr, nullptr},
};
