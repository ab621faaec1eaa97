/*
 * A world that is its own contact listener, keeps a process-wide set of living worlds, holds the
 * one pixel-to-meter scale and tells ScriptObjects to forget every world, body, fixture and
 * contact as it goes. Removals of bodies and fixtures asked for while the world is locked are
 * queued, and destroying a locked world only sets a flag. step runs Step and then either deletes
 * the world or carries out the queued removals, so removals asked for from callbacks happen after
 * Step returns. BeginContact hands each new contact to the script and lets the script's answer
 * decide the returned flag.
 */
#include "game/Physics/phPhysics.h"

#include "game/LuaBase/LuaBinding.h"
#include "game/LuaBase/ScriptObjects.h"
#include "physics/dynamics/contacts/phContact.h"

#include <algorithm>
#include <unordered_set>

// The key passed to LuaCallbackScope when BeginContact looks for the script's function.
const char kPhysicsBeginContactKey[] = "phPhysicsBeginContact";
const char kPhysicsPreSolveKey[] = "phPhysicsPreSolve";
const char kPhysicsEndContactKey[] = "phPhysicsEndContact";

namespace {

// 64 pixels make a meter until setPixelsPerMeter changes it, and the scale is shared by every
// world.
constexpr float kDefaultPixelsPerMeter = 64.0f;

float s_pixelsPerMeter = kDefaultPixelsPerMeter;
float s_metersPerPixel = 1.0f / kDefaultPixelsPerMeter;

// Every living world, for isAlive and destroyAll. Which bodies, shapes and
// contacts the scripts may still use is ScriptObjects' business: the worlds
// forget theirs there as they go.
std::unordered_set<const phPhysics*>& livingWorlds()
{
    static std::unordered_set<const phPhysics*> worlds;
    return worlds;
}

// Each fixture is forgotten separately, one by one.
void forgetFixturesOf(const phBody* body)
{
    for (const phFixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext()) {
        ScriptObjects::forget(fixture);
    }
}

template <class T>
void appendOnce(std::vector<T*>& list, T* item)
{
    // The linear search keeps a queue free of duplicates, so a body asked to go twice is destroyed
    // once.
    if (std::find(list.begin(), list.end(), item) == list.end()) {
        list.push_back(item);
    }
}

} // namespace

phPhysics::phPhysics(const phVec2& gravity)
    : phWorld(gravity)
{
    // Registering itself as the listener is what routes the engine's events to ContactDestroyed
    // and BeginContact below.
    SetContactListener(this);
    livingWorlds().insert(this);
}

phPhysics::~phPhysics()
{
    livingWorlds().erase(this);
    ScriptObjects::forget(this);
    // Everything in the world goes with it, without ContactDestroyed.
    for (const phContact* contact = GetContactList(); contact; contact = contact->GetNext()) {
        ScriptObjects::forget(contact);
    }
    for (const phBody* body = GetBodyList(); body; body = body->GetNext()) {
        forgetFixturesOf(body);
        ScriptObjects::forget(body);
    }
}

float phPhysics::getPixelsPerMeter()
{
    return s_pixelsPerMeter;
}

float phPhysics::getMetersPerPixel()
{
    return s_metersPerPixel;
}

void phPhysics::setPixelsPerMeter(float pixelsPerMeter)
{
    s_pixelsPerMeter = pixelsPerMeter;
    // The two stay reciprocal: 32 pixels per meter gives 0.03125 meters per pixel.
    s_metersPerPixel = 1.0f / pixelsPerMeter;
}

bool phPhysics::isAlive(const phPhysics* world)
{
    // Only the address is compared against the set, never dereferenced.
    return world && livingWorlds().count(world) != 0;
}

phPhysics* phPhysics::worldOfBody(const phBody* body)
{
    // Every world of the game is a phPhysics.
    return static_cast<phPhysics*>(const_cast<phWorld*>(body->GetWorld()));
}

phPhysics* phPhysics::worldOfFixture(const phFixture* fixture)
{
    return worldOfBody(fixture->GetBody());
}

phBody* phPhysics::createBody(const phBodyDef& def)
{
    return CreateBody(&def);
}

phFixture* phPhysics::createFixture(phBody* body, const phFixtureDef& def)
{
    return body->CreateFixture(&def);
}

void phPhysics::destroyBody(phBody* body)
{
    if (IsLocked()) {
        appendOnce(_bodiesToDestroy, body);
        return;
    }
    if (body->GetWorld() != this) {
        DestroyBody(body); // the engine reports the foreign body and leaves it
        return;
    }
    // The fixtures and the body are forgotten before DestroyBody frees them.
    forgetFixturesOf(body);
    ScriptObjects::forget(body);
    DestroyBody(body); // its contacts: ContactDestroyed
}

void phPhysics::destroyFixture(phFixture* fixture)
{
    if (IsLocked()) {
        appendOnce(_fixturesToDestroy, fixture);
        return;
    }
    phBody* body = fixture->GetBody();
    // A fixture with no body, or whose body is in another world, is refused.
    if (!phCheck(body != nullptr && body->GetWorld() == this)) {
        return;
    }
    ScriptObjects::forget(fixture);
    body->DestroyFixture(fixture); // its contacts: ContactDestroyed
}

bool phPhysics::isBodyPending(const phBody* body) const
{
    return std::find(_bodiesToDestroy.begin(), _bodiesToDestroy.end(), body) != _bodiesToDestroy.end();
}

void phPhysics::performPendingRemovals()
{
    // Fixtures first: those of a body that goes as a whole go with it.
    std::vector<phFixture*> fixtures;
    // Swapping empties the queues first, so the destroy calls below act at once on the unlocked
    // world instead of queueing again.
    fixtures.swap(_fixturesToDestroy);
    for (phFixture* fixture : fixtures) {
        // Example: if fixture F of body B is queued and B is queued too, F is skipped and
        // DestroyBody of B takes it.
        if (!isBodyPending(fixture->GetBody())) {
            destroyFixture(fixture);
        }
    }
    std::vector<phBody*> bodies;
    bodies.swap(_bodiesToDestroy);
    for (phBody* body : bodies) {
        destroyBody(body);
    }
}

void phPhysics::step(float timeStep, int32_t velocityIterations, int32_t positionIterations)
{
    // Stepping from inside a callback, while the world is locked, is refused.
    if (!phCheck(IsLocked() == false)) {
        return;
    }
    Step(timeStep, velocityIterations, positionIterations);
    if (_destroyRequested) {
        // Nothing of the world may be touched after this, and the queued removals go with it.
        delete this;
        return;
    }
    performPendingRemovals();
}

void phPhysics::destroy(phPhysics* world)
{
    if (world->IsLocked()) {
        // step picks this flag up once Step returns.
        world->_destroyRequested = true;
        return;
    }
    delete world;
}

void phPhysics::destroyAll()
{
    // Each destructor takes its world out of the set.
    while (!livingWorlds().empty()) {
        // This always takes the first element, since each delete erases it from the set and would
        // invalidate an iterator.
        delete const_cast<phPhysics*>(*livingWorlds().begin());
    }
}

void phPhysics::setPreSolveMask(uint16_t bits, bool on)
{
    // Example: a mask of 0x0003 with bits 0x0004 on gives 0x0007, and with bits 0x0001 off gives
    // 0x0002.
    _preSolveMask = on ? static_cast<uint16_t>(_preSolveMask | bits) : static_cast<uint16_t>(_preSolveMask & ~bits);
}

void phPhysics::setBeginContactMask(uint16_t bits, bool on)
{
    _beginContactMask =
        on ? static_cast<uint16_t>(_beginContactMask | bits) : static_cast<uint16_t>(_beginContactMask & ~bits);
}

void phPhysics::ContactDestroyed(phContact* contact)
{
    ScriptObjects::forget(contact);
}

bool phPhysics::BeginContact(phContact* contact)
{
    // The script is skipped only when both fixtures opt out; one alone still lets it run.
    if (contact->GetFixtureA()->m_disableCallback && contact->GetFixtureB()->m_disableCallback) {
        return true;
    }
    lua_State* L = physicsScriptState();
    if (!L) {
        return true;
    }
    LuaCallbackScope scope(L, kPhysicsBeginContactKey);
    if (!scope.isReady()) {
        return true;
    }
    // The script's function receives the world, then the contact.
    scope.pushObject(this);
    scope.pushObject(contact);
    if (!scope.call(1)) {
        return true; // the error went to the script's handler
    }
    // Only a boolean false from the script answers false; nil, true or any other value answers
    // true.
    return !(lua_isboolean(L, -1) && !lua_toboolean(L, -1));
}
