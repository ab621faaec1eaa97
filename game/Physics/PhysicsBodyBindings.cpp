// The body rows of the physics module: adding shapes, and the body's
// placement, motion, forces and contact queries.

#include "game/Physics/PhysicsBindingSupport.h"
#include "physics/collision/shapes/phCircleShape.h"
#include "physics/collision/shapes/phEdgeShape.h"
#include "physics/collision/shapes/phPolygonShape.h"
#include "physics/dynamics/contacts/phContact.h"

using namespace physics_binding;

namespace {

// --- adding shapes -------------------------------------------------------------------

// The fixture definition of an add-shape row (argument 2), copied so that the
// shape pointer never lands in the script's record.
bool checkFixtureDef(lua_State* L, phFixtureDef* def)
{
    // checkRecord yields nullptr when argument 2 is not a usable record of phFixtureDef's size,
    // and the row then ends with no results.
    const auto* record = static_cast<const phFixtureDef*>(checkRecord(L, 2, sizeof(phFixtureDef), "def"));
    if (!record) {
        return false;
    }
    *def = *record;
    return true;
}

// Pushes a new fixture of `shape` on the body (nil while the world is locked).
int pushNewShape(lua_State* L, phBody* body, phFixtureDef def, const phShape& shape)
{
    // The shape is a local of the calling row, so it is only used within this call.
    def.shape = &shape;
    pushObject(L, phPhysics::worldOfBody(body)->createFixture(body, def));
    return 1;
}

int phBody_addPolygonShape(lua_State* L)
{
    // Checks run in order, the body first and then the def, and either failing ends the row with
    // no results.
    phBody* body = checkBody(L, 1);
    phFixtureDef def;
    if (!body || !checkFixtureDef(L, &def)) {
        return 0;
    }
    // The count is checked before the points are read because it sets the size checkRecord demands
    // of argument 3: for example, 4 points need 4 * sizeof(phVec2) bytes.
    const int32_t count = checkInt(L, 4);
    // ph_maxPolygonVertices is also the size of the vertices buffer, so this bound keeps the copy
    // loop inside it.
    if (!(3 <= count && count <= ph_maxPolygonVertices)) {
        reportCppError(L, "3 <= count && count <= ph_maxPolygonVertices", kSourcePath, __LINE__);
        return 0;
    }
    const auto* points = static_cast<const phVec2*>(checkRecord(L, 3, count * sizeof(phVec2), "points"));
    if (!points) {
        return 0;
    }
    // The script's points stay in pixels, so they can shape more bodies.
    phVec2 vertices[ph_maxPolygonVertices];
    for (int32_t i = 0; i < count; ++i) {
        vertices[i] = phVec2(toMeters(points[i].x), toMeters(points[i].y));
    }
    phPolygonShape polygon;
    // Set works from the converted meter vertices, not from the script's record.
    polygon.Set(vertices, count);
    return pushNewShape(L, body, def, polygon);
}

int phBody_addBoxShape(lua_State* L)
{
    phBody* body = checkBody(L, 1);
    phFixtureDef def;
    if (!body || !checkFixtureDef(L, &def)) {
        return 0;
    }
    // w, h, x and y are pixels turned into meters, while ax and ay are anchor fractions of the
    // size, taken as plain numbers.
    const float w = checkMeters(L, 3);
    const float h = checkMeters(L, 4);
    const float ax = checkFloat(L, 5);
    const float ay = checkFloat(L, 6);
    const float x = checkMeters(L, 7);
    const float y = checkMeters(L, 8);
    // Example: w = 2, h = 1, ax = 0, ay = 1, x = y = 0 gives left 0, right 2, bottom -1 and top 0,
    // so the anchor (x, y) is the box's top-left corner; ax = ay = 0.5 centres the box on it.
    const float left = x - ax * w;
    const float bottom = y - ay * h;
    const float right = x + (1.0f - ax) * w;
    const float top = y + (1.0f - ay) * h;

    // The box is filled by hand rather than through Set: the vertices run counter-clockwise from
    // bottom-left, and normal i is the outward normal of the edge from vertex i to vertex i + 1.
    phPolygonShape box;
    box.m_count = 4;
    box.m_vertices[0].Set(left, bottom);
    box.m_vertices[1].Set(right, bottom);
    box.m_vertices[2].Set(right, top);
    box.m_vertices[3].Set(left, top);
    box.m_normals[0].Set(0.0f, -1.0f);
    box.m_normals[1].Set(1.0f, 0.0f);
    box.m_normals[2].Set(0.0f, 1.0f);
    box.m_normals[3].Set(-1.0f, 0.0f);
    // For a rectangle the centroid is the midpoint of its corners.
    box.m_centroid.Set(0.5f * (left + right), 0.5f * (bottom + top));
    return pushNewShape(L, body, def, box);
}

int phBody_addCircleShape(lua_State* L)
{
    phBody* body = checkBody(L, 1);
    phFixtureDef def;
    if (!body || !checkFixtureDef(L, &def)) {
        return 0;
    }
    phCircleShape circle;
    // The radius and the centre (arguments 4 and 5) are both turned from pixels into meters, and
    // the centre is local to the body.
    circle.m_radius = checkMeters(L, 3);
    circle.m_p = checkMeterPoint(L, 4);
    return pushNewShape(L, body, def, circle);
}

int phBody_addEdgeShape(lua_State* L)
{
    phBody* body = checkBody(L, 1);
    phFixtureDef def;
    if (!body || !checkFixtureDef(L, &def)) {
        return 0;
    }
    phEdgeShape edge;
    // The two ends come from arguments 3–4 and 5–6, and each pair is converted to meters.
    edge.Set(checkMeterPoint(L, 3), checkMeterPoint(L, 5));
    return pushNewShape(L, body, def, edge);
}

// --- the body --------------------------------------------------------------------------

int phBody_removeShape(lua_State* L)
{
    phBody* body = checkBody(L, 1);
    phFixture* shape = checkShape(L, 2);
    if (!body || !shape) {
        return 0;
    }
    // A shape that belongs to another body is refused with a reported error rather than destroyed.
    if (shape->GetBody() != body) {
        reportCppError(L, "shape of self", kSourcePath, __LINE__);
        return 0;
    }
    // While the world is locked this only queues the fixture, which goes after the step.
    phPhysics::worldOfFixture(shape)->destroyFixture(shape);
    return 0;
}

// The body's point or vector `get` answers, in pixels.
template <class Get>
int pushBodyPixels(lua_State* L, Get get)
{
    phBody* body = checkBody(L, 1);
    if (!body) {
        return 0;
    }
    // pushPixels pushes x and y, hence the two results.
    pushPixels(L, get(*body));
    return 2;
}

int phBody_getType(lua_State* L)
{
    return pushOf<checkBody>(L, [](const phBody& body) { return static_cast<int>(body.GetType()); });
}

int phBody_setPosition(lua_State* L)
{
    phBody* body = checkBody(L, 1);
    // checkMeterPoint reads arguments 2 and 3, and the current angle is kept.
    const phVec2 position = checkMeterPoint(L, 2);
    if (body) {
        body->SetTransform(position, body->GetAngle());
    }
    return 0;
}

int phBody_getPosition(lua_State* L)
{
    return pushBodyPixels(L, [](const phBody& body) { return body.GetPosition(); });
}

int phBody_getAngle(lua_State* L)
{
    return pushOf<checkBody>(L, [](const phBody& body) { return body.GetAngle(); });
}

int phBody_setAngle(lua_State* L)
{
    phBody* body = checkBody(L, 1);
    const float angle = checkFloat(L, 2);
    if (body) {
        // The current position is kept and only the angle is replaced.
        body->SetTransform(body->GetPosition(), angle);
    }
    return 0;
}

int phBody_setTransform(lua_State* L)
{
    phBody* body = checkBody(L, 1);
    const phVec2 position = checkMeterPoint(L, 2);
    // The position takes arguments 2–3, so the angle comes from argument 4.
    const float angle = checkFloat(L, 4);
    if (body) {
        body->SetTransform(position, angle);
    }
    return 0;
}

int phBody_setAngularVelocity(lua_State* L)
{
    // Written as it is: no wake-up, any body type.
    return setNumberOf<checkBody>(L, [](phBody& body, float omega) { body.m_angularVelocity = omega; });
}

int phBody_getAngularVelocity(lua_State* L)
{
    return pushOf<checkBody>(L, [](const phBody& body) { return body.GetAngularVelocity(); });
}

int phBody_getGravityScale(lua_State* L)
{
    return pushOf<checkBody>(L, [](const phBody& body) { return body.GetGravityScale(); });
}

int phBody_setGravityScale(lua_State* L)
{
    return setNumberOf<checkBody>(L, [](phBody& body, float scale) { body.SetGravityScale(scale); });
}

int phBody_setIsAwake(lua_State* L)
{
    return setFlagOf<checkBody>(L, [](phBody& body, bool on) { body.SetAwake(on); });
}

int phBody_isAwake(lua_State* L)
{
    return pushOf<checkBody>(L, [](const phBody& body) { return body.IsAwake(); });
}

int phBody_isActive(lua_State* L)
{
    return pushOf<checkBody>(L, [](const phBody& body) { return body.IsActive(); });
}

int phBody_setIsActive(lua_State* L)
{
    return setFlagOf<checkBody>(L, [](phBody& body, bool on) { body.SetActive(on); });
}

int phBody_setIsFixedRotation(lua_State* L)
{
    return setFlagOf<checkBody>(L, [](phBody& body, bool on) { body.SetFixedRotation(on); });
}

int phBody_isFixedRotation(lua_State* L)
{
    return pushOf<checkBody>(L, [](const phBody& body) { return body.IsFixedRotation(); });
}

// setVelocity and addVelocity: each of arguments 2 and 3 that is not an
// explicit nil gives its component (a missing argument or a non-number
// counts as 0), in pixels; a static body is left alone; nothing wakes it.
int changeVelocity(lua_State* L, bool add)
{
    phBody* body = checkBody(L, 1);
    if (!body || body->GetType() == ph_staticBody) {
        return 0;
    }
    float* components[2] = {&body->m_linearVelocity.x, &body->m_linearVelocity.y};
    for (int i = 0; i < 2; ++i) {
        const int index = 2 + i;
        // Example: setVelocity(body, nil, 100) keeps x and sets y to 100 pixels in meters.
        // setVelocity(body) sets both to 0, because lua_isnil is false for none and lua_tonumber
        // then gives 0.
        if (lua_isnil(L, index)) { // an explicit nil; a missing argument is "none"
            continue;
        }
        // With add set the converted value is added: at 64 pixels per meter, addVelocity(body, 64,
        // nil) adds 1 m/s to x and leaves y alone.
        const float value = toMeters(lua_tonumber(L, index));
        *components[i] = add ? *components[i] + value : value;
    }
    return 0;
}

int phBody_setVelocity(lua_State* L)
{
    return changeVelocity(L, false);
}

int phBody_addVelocity(lua_State* L)
{
    return changeVelocity(L, true);
}

int phBody_getVelocity(lua_State* L)
{
    return pushBodyPixels(L, [](const phBody& body) { return body.GetLinearVelocity(); });
}

int phBody_getWorldCenter(lua_State* L)
{
    return pushBodyPixels(L, [](const phBody& body) { return body.GetWorldCenter(); });
}

int phBody_getGround(lua_State* L)
{
    phBody* body = checkBody(L, 1);
    if (!body) {
        return 0;
    }
    // best starts at (0, 0), so only a normal with a positive y can win. With no such contact the
    // row answers (0, 0) and the null fixture pointer.
    phVec2 best(0.0f, 0.0f);
    phFixture* ground = nullptr;
    for (const phContactEdge* edge = body->GetContactList(); edge; edge = edge->next) {
        const phContact* contact = edge->contact;
        if (!contact->IsTouching() || !contact->IsEnabled()) {
            continue;
        }
        // The other fixture is whichever side does not belong to this body.
        phFixture* other =
            contact->GetFixtureA()->GetBody() == body ? contact->GetFixtureB() : contact->GetFixtureA();
        // Only fixtures flagged through setIsGround count.
        if (!other->m_ground) {
            continue;
        }
        bool degenerate = false;
        // The normal points toward this body. A degenerate circles case gives (1, 0), whose y of 0
        // never wins.
        const phVec2 normal = contactNormalToward(contact, body, &degenerate);
        // The strict comparison keeps the first of equal normals.
        if (normal.y > best.y) {
            best = normal;
            ground = other;
        }
    }
    // Three results: the normal's x and y, then the ground fixture.
    pushVec2(L, best);
    pushObject(L, ground);
    return 3;
}

int phBody_setGravity(lua_State* L)
{
    phBody* body = checkBody(L, 1);
    const phVec2 gravity = checkMeterPoint(L, 2);
    if (body) {
        body->SetGravity(gravity);
    }
    return 0;
}

int phBody_applyForce(lua_State* L)
{
    phBody* body = checkBody(L, 1);
    // The force and the point are used as given, without pixel conversion. The point is in world
    // coordinates, as its offset from GetWorldCenter shows.
    const phVec2 force(checkFloat(L, 2), checkFloat(L, 3));
    const phVec2 point(checkFloat(L, 4), checkFloat(L, 5));
    const bool wake = toBool(L, 6);
    // Every argument is read before this check, so a bad argument is reported even for a body that
    // is not dynamic.
    if (!body || body->GetType() != ph_dynamicBody) {
        return 0;
    }
    if (wake && !body->IsAwake()) {
        body->SetAwake(true);
    }
    // A sleeping body gets nothing when wake is false.
    if (body->IsAwake()) {
        body->m_force += force;
        // The torque is the 2D cross product of the lever arm and the force: an arm of (1, 0) with
        // a force of (0, 10) gives 10.
        body->m_torque += phCross(point - body->GetWorldCenter(), force);
    }
    return 0;
}

int phBody_applyForceToCenter(lua_State* L)
{
    phBody* body = checkBody(L, 1);
    const phVec2 force(checkFloat(L, 2), checkFloat(L, 3));
    // This works on any body type, awake or not, and nothing is woken.
    if (body) {
        body->m_force = force; // replaces the accumulated force, as the scripts expect
    }
    return 0;
}

int phBody_setDeltaY(lua_State* L)
{
    phBody* body = checkBody(L, 1);
    // The offset is converted from pixels to meters before SetDeltaY.
    const float dy = checkMeters(L, 2);
    if (body) {
        body->SetDeltaY(dy);
    }
    return 0;
}

int phBody_getMass(lua_State* L)
{
    return pushOf<checkBody>(L, [](const phBody& body) { return body.GetMass(); });
}

// Calls visit(contact) for every touching and enabled contact of the body.
template <class Visit>
void forEachActiveContact(phBody* body, Visit visit)
{
    // The edge, not the contact, is passed so that visitors can reach edge->other.
    for (phContactEdge* edge = body->GetContactList(); edge; edge = edge->next) {
        if (edge->contact->IsTouching() && edge->contact->IsEnabled()) {
            visit(*edge);
        }
    }
}

int phBody_addContactBodyVelocity(lua_State* L)
{
    phBody* body = checkBody(L, 1);
    const phVec2 velocity = checkMeterPoint(L, 2);
    if (body) {
        // Each active contact adds once, so a body touching this one through two contacts gets the
        // velocity twice. The other body's type is not checked and nothing is woken.
        forEachActiveContact(body, [&](phContactEdge& edge) { edge.other->m_linearVelocity += velocity; });
    }
    return 0;
}

int phBody_setMoveVelocity(lua_State* L)
{
    phBody* body = checkBody(L, 1);
    const phVec2 velocity = checkMeterPoint(L, 2);
    if (!body) {
        return 0;
    }
    // Only a non-zero velocity wakes the body; a zero one is stored on a sleeping body, which
    // stays asleep.
    body->SetMoveVelocity(velocity);
    if ((velocity.x != 0.0f || velocity.y != 0.0f) && !body->IsAwake()) {
        body->SetAwake(true);
    }
    return 0;
}

int phBody_setLinearDamping(lua_State* L)
{
    return setNumberOf<checkBody>(L, [](phBody& body, float damping) { body.SetLinearDamping(damping); });
}

int phBody_resetContactFriction(lua_State* L)
{
    if (phBody* body = checkBody(L, 1)) {
        // Every touching and enabled contact of the body has its friction reset.
        forEachActiveContact(body, [](phContactEdge& edge) { edge.contact->ResetFriction(); });
    }
    return 0;
}

} // namespace

// The body rows for registration, ended by the {nullptr, nullptr} entry.
const luaL_Reg kPhysicsBodyRows[] = {
    PH_LUA_ROW(phBody_addPolygonShape),
    PH_LUA_ROW(phBody_addBoxShape),
    PH_LUA_ROW(phBody_addCircleShape),
    PH_LUA_ROW(phBody_addEdgeShape),
    PH_LUA_ROW(phBody_removeShape),
    PH_LUA_ROW(phBody_getType),
    PH_LUA_ROW(phBody_setPosition),
    PH_LUA_ROW(phBody_getPosition),
    PH_LUA_ROW(phBody_getAngle),
    PH_LUA_ROW(phBody_setAngle),
    PH_LUA_ROW(phBody_setTransform),
    PH_LUA_ROW(phBody_setAngularVelocity),
    PH_LUA_ROW(phBody_getAngularVelocity),
    PH_LUA_ROW(phBody_getGravityScale),
    PH_LUA_ROW(phBody_setGravityScale),
    PH_LUA_ROW(phBody_setIsAwake),
    PH_LUA_ROW(phBody_isAwake),
    PH_LUA_ROW(phBody_isActive),
    PH_LUA_ROW(phBody_setIsActive),
    PH_LUA_ROW(phBody_setIsFixedRotation),
    PH_LUA_ROW(phBody_isFixedRotation),
    PH_LUA_ROW(phBody_setVelocity),
    PH_LUA_ROW(phBody_addVelocity),
    PH_LUA_ROW(phBody_getVelocity),
    PH_LUA_ROW(phBody_getWorldCenter),
    PH_LUA_ROW(phBody_getGround),
    PH_LUA_ROW(phBody_setGravity),
    PH_LUA_ROW(phBody_applyForce),
    PH_LUA_ROW(phBody_applyForceToCenter),
    PH_LUA_ROW(phBody_setDeltaY),
    PH_LUA_ROW(phBody_getMass),
    PH_LUA_ROW(phBody_addContactBodyVelocity),
    PH_LUA_ROW(phBody_setMoveVelocity),
    PH_LUA_ROW(phBody_setLinearDamping),
    PH_LUA_ROW(phBody_resetContactFriction),
    {nullptr, nullptr},
};
