#include "game/Physics/phPhysics.h"

#include "game/LuaBase/LuaBinding.h"
#include "physics/dynamics/contacts/phContact.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

const char kPhysicsBeginContactKey[] = "phPhysicsBeginContact";
const char kPhysicsPreSolveKey[] = "phPhysicsPreSolve";
const char kPhysicsEndContactKey[] = "phPhysicsEndContact";

namespace {

constexpr float kDefaultPixelsPerMeter = 64.0f;

float s_pixelsPerMeter = kDefaultPixelsPerMeter;
float s_metersPerPixel = 1.0f / kDefaultPixelsPerMeter;

// Every living world, and the owner of every living body and fixture made
// through a world's createBody / createFixture.
struct LivingObjects {
    std::unordered_set<const phPhysics*> worlds;
    std::unordered_map<const phBody*, phPhysics*> bodies;
    std::unordered_map<const phFixture*, phPhysics*> fixtures;
};

LivingObjects& living()
{
    static LivingObjects objects;
    return objects;
}

template <class Map, class Key>
phPhysics* ownerIn(const Map& map, const Key* key)
{
    auto found = map.find(key);
    return found != map.end() ? found->second : nullptr;
}

template <class T>
void appendOnce(std::vector<T*>& list, T* item)
{
    if (std::find(list.begin(), list.end(), item) == list.end()) {
        list.push_back(item);
    }
}

} // namespace

phPhysics::phPhysics(const phVec2& gravity)
    : phWorld(gravity)
{
    SetContactListener(this);
    living().worlds.insert(this);
}

phPhysics::~phPhysics()
{
    LivingObjects& objects = living();
    objects.worlds.erase(this);
    for (phBody* body = GetBodyList(); body; body = body->GetNext()) {
        forgetFixturesOf(body);
        objects.bodies.erase(body);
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
    s_metersPerPixel = 1.0f / pixelsPerMeter;
}

bool phPhysics::isAlive(const phPhysics* world)
{
    return world && living().worlds.count(world) != 0;
}

phPhysics* phPhysics::worldOfBody(const phBody* body)
{
    return ownerIn(living().bodies, body);
}

phPhysics* phPhysics::worldOfFixture(const phFixture* fixture)
{
    return ownerIn(living().fixtures, fixture);
}

phBody* phPhysics::createBody(const phBodyDef& def)
{
    phBody* body = CreateBody(&def);
    if (body) {
        living().bodies[body] = this;
    }
    return body;
}

phFixture* phPhysics::createFixture(phBody* body, const phFixtureDef& def)
{
    phFixture* fixture = body->CreateFixture(&def);
    if (fixture) {
        living().fixtures[fixture] = this;
    }
    return fixture;
}

void phPhysics::forgetFixturesOf(const phBody* body)
{
    for (phFixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext()) {
        living().fixtures.erase(fixture);
    }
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
    forgetFixturesOf(body);
    living().bodies.erase(body);
    DestroyBody(body);
}

void phPhysics::destroyFixture(phFixture* fixture)
{
    if (IsLocked()) {
        appendOnce(_fixturesToDestroy, fixture);
        return;
    }
    phBody* body = fixture->GetBody();
    if (!phCheck(body != nullptr && body->GetWorld() == this)) {
        return;
    }
    living().fixtures.erase(fixture);
    body->DestroyFixture(fixture);
}

bool phPhysics::isBodyPending(const phBody* body) const
{
    return std::find(_bodiesToDestroy.begin(), _bodiesToDestroy.end(), body) != _bodiesToDestroy.end();
}

void phPhysics::performPendingRemovals()
{
    // Fixtures first: those of a body that goes as a whole go with it.
    std::vector<phFixture*> fixtures;
    fixtures.swap(_fixturesToDestroy);
    for (phFixture* fixture : fixtures) {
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
    if (!phCheck(IsLocked() == false)) {
        return;
    }
    Step(timeStep, velocityIterations, positionIterations);
    if (_destroyRequested) {
        delete this;
        return;
    }
    performPendingRemovals();
}

void phPhysics::destroy(phPhysics* world)
{
    if (world->IsLocked()) {
        world->_destroyRequested = true;
        return;
    }
    delete world;
}

void phPhysics::destroyAll()
{
    // Each destructor takes its world out of the set.
    while (!living().worlds.empty()) {
        delete const_cast<phPhysics*>(*living().worlds.begin());
    }
}

void phPhysics::setPreSolveMask(uint16_t bits, bool on)
{
    _preSolveMask = on ? static_cast<uint16_t>(_preSolveMask | bits) : static_cast<uint16_t>(_preSolveMask & ~bits);
}

void phPhysics::setBeginContactMask(uint16_t bits, bool on)
{
    _beginContactMask =
        on ? static_cast<uint16_t>(_beginContactMask | bits) : static_cast<uint16_t>(_beginContactMask & ~bits);
}

bool phPhysics::BeginContact(phContact* contact)
{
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
    scope.pushObject(this);
    scope.pushObject(contact);
    if (!scope.call(1)) {
        return true; // the error went to the script's handler
    }
    return !(lua_isboolean(L, -1) && !lua_toboolean(L, -1));
}
