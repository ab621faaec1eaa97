#pragma once
// phPhysics: the game's physics world. It is a phWorld and its own contact
// listener: the start of every contact is reported to the script function
// kept under the "phPhysicsBeginContact" registry key, whose answer enables
// or disables the contact (false keeps the two fixtures from colliding while
// they touch). The other contact events are not reported.
//
// It also keeps the books the script bindings rely on:
// - the process-wide scale between the scripts' pixels and the engine's
//   metres (64 pixels per metre at start);
// - which worlds are alive (isAlive, destroyAll); and, for the bindings'
//   checks, it forgets in ScriptObjects every body, fixture and contact that
//   goes (destroyBody, destroyFixture, ContactDestroyed, its own
//   destruction), so no row follows a stale address;
// - removals asked for while the world steps (from a contact callback): the
//   engine refuses them while it is locked, so they wait here and happen as
//   soon as the step has finished, before step() returns. The object stays
//   usable until then.
//
// Main thread only.

#include "physics/dynamics/phWorld.h"
#include "physics/dynamics/phWorldCallbacks.h"

#include <cstdint>
#include <vector>

struct lua_State;

// The registry keys of the script contact callbacks: the addresses of these
// strings. Only the first is ever called.
extern const char kPhysicsBeginContactKey[];
extern const char kPhysicsPreSolveKey[];
extern const char kPhysicsEndContactKey[];

class phPhysics : public phWorld, public phContactListener {
public:
    // Gravity in m/s^2 (not scaled).
    explicit phPhysics(const phVec2& gravity);
    ~phPhysics() override;

    // --- scale between script pixels and engine metres (all worlds) -----------
    static float getPixelsPerMeter();
    static float getMetersPerPixel();
    // Sets pixels per metre and its inverse; ppm must be positive and finite.
    static void setPixelsPerMeter(float pixelsPerMeter);

    // --- living objects ---------------------------------------------------------
    static bool isAlive(const phPhysics* world);
    // The world of a living body (or fixture): every world of the game is a
    // phPhysics.
    static phPhysics* worldOfBody(const phBody* body);
    static phPhysics* worldOfFixture(const phFixture* fixture);

    // A new body from a definition in metres; null while the world is locked
    // (reported by the engine).
    phBody* createBody(const phBodyDef& def);
    // A new fixture on one of this world's bodies; null while locked.
    phFixture* createFixture(phBody* body, const phFixtureDef& def);
    // Destroys the body with its fixtures now, or right after the running
    // step when called from inside it.
    void destroyBody(phBody* body);
    // The same for one fixture.
    void destroyFixture(phFixture* fixture);

    // phWorld::Step, then the removals asked for during it. A step asked for
    // from inside a step is reported and refused. When the world's own
    // destruction was asked for during the step, the world is deleted before
    // this returns.
    void step(float timeStep, int32_t velocityIterations, int32_t positionIterations);
    // Deletes the world with everything in it, or right after its running step.
    static void destroy(phPhysics* world);
    // Deletes every world still alive (those the scripts never destroyed),
    // when the scripts have ended for good. No world may be stepping.
    static void destroyAll();

    // The callback masks of the scripts (stored, not used).
    void setPreSolveMask(uint16_t bits, bool on);
    void setBeginContactMask(uint16_t bits, bool on);
    uint16_t getPreSolveMask() const { return _preSolveMask; }
    uint16_t getBeginContactMask() const { return _beginContactMask; }

    // Enabled without asking the scripts when both fixtures disable callbacks;
    // otherwise false only when the script function answers the boolean false.
    bool BeginContact(phContact* contact) override;
    void EndContact(phContact* contact) override {}
    void PreSolve(phContact* contact, const phManifold* oldManifold) override {}
    void PostSolve(phContact* contact, const phContactImpulse* impulse) override {}
    // Forgets the contact in ScriptObjects.
    void ContactDestroyed(phContact* contact) override;

private:
    bool isBodyPending(const phBody* body) const;
    void performPendingRemovals();

    uint16_t _preSolveMask = 0;
    uint16_t _beginContactMask = 0xFFFF;
    bool _destroyRequested = false;
    std::vector<phBody*> _bodiesToDestroy;
    std::vector<phFixture*> _fixturesToDestroy;
};

// The Lua state that contact callbacks and failed engine checks report to:
// the state of the physics binding running now (a coroutine's, say), else the
// application's current state. Null when there is none.
lua_State* physicsScriptState();
