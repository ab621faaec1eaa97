#pragma once
// phBody: a rigid body with a transform, a sweep for continuous collision,
// velocities, accumulated force and torque, mass data and damping, plus the
// game's three additions: its own gravity vector (copied from the world at
// creation), a move velocity that moves a dynamic body in the island solve
// without being part of its velocity, and a one-shot vertical correction
// (delta-y) added at the end of its next island solve. Bodies are made and
// destroyed by their world, which owns them and their fixtures. phBodyDef is
// filled by scripts through their foreign-function library: its layout is
// fixed. Main thread only.

#include "physics/dynamics/phFixture.h"

#include <cstddef>

struct phContactEdge;
class phWorld;
struct phJointEdge;

enum phBodyType : int32_t {
    ph_staticBody = 0,   // zero mass, zero velocity, moved only by hand
    ph_kinematicBody = 1, // zero mass, moved by its velocity
    ph_dynamicBody = 2,  // moved by forces and contacts
};

// Everything a body is made from. Flags are 32-bit integers, non-zero for true.
struct phBodyDef {
    phBodyType type = ph_staticBody;
    phVec2 position = phVec2(0.0f, 0.0f); // of the body origin, world
    float angle = 0.0f;                   // radians
    phVec2 linearVelocity = phVec2(0.0f, 0.0f);
    float angularVelocity = 0.0f;
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    int32_t allowSleep = 1;
    int32_t awake = 1;
    int32_t fixedRotation = 0;
    int32_t bullet = 0;
    int32_t active = 1;
    void* userData = nullptr;
    float gravityScale = 1.0f;
};

static_assert(sizeof(phBodyType) == 4, "body types are 32-bit");
static_assert(offsetof(phBodyDef, type) == 0 && offsetof(phBodyDef, position) == 4 &&
                  offsetof(phBodyDef, angle) == 12 && offsetof(phBodyDef, linearVelocity) == 16 &&
                  offsetof(phBodyDef, angularVelocity) == 24 && offsetof(phBodyDef, linearDamping) == 28 &&
                  offsetof(phBodyDef, angularDamping) == 32 && offsetof(phBodyDef, allowSleep) == 36 &&
                  offsetof(phBodyDef, awake) == 40 && offsetof(phBodyDef, fixedRotation) == 44 &&
                  offsetof(phBodyDef, bullet) == 48 && offsetof(phBodyDef, active) == 52 &&
                  offsetof(phBodyDef, userData) == 56 && offsetof(phBodyDef, gravityScale) == 64 &&
                  sizeof(phBodyDef) == 72,
              "phBodyDef layout is written by scripts");

class phBody {
public:
    enum : uint16_t {
        e_islandFlag = 0x0001,
        e_awakeFlag = 0x0002,
        e_autoSleepFlag = 0x0004,
        e_bulletFlag = 0x0008,
        e_fixedRotationFlag = 0x0010,
        e_activeFlag = 0x0020,
    };

    // A fixture with a copy of def's shape; null while the world is locked.
    phFixture* CreateFixture(const phFixtureDef* def);
    // A fixture of shape with the given density and the definition's defaults.
    phFixture* CreateFixture(const phShape* shape, float density);
    // Destroys the fixture and its contacts; nothing while the world is locked.
    void DestroyFixture(phFixture* fixture);

    // Moves the body origin; nothing while the world is locked.
    void SetTransform(const phVec2& position, float angle);
    const phTransform& GetTransform() const { return m_xf; }
    const phVec2& GetPosition() const { return m_xf.p; }
    float GetAngle() const { return m_sweep.a; }
    const phVec2& GetWorldCenter() const { return m_sweep.c; }
    const phVec2& GetLocalCenter() const { return m_sweep.localCenter; }

    // Non-zero velocities wake the body; static bodies ignore them.
    void SetLinearVelocity(const phVec2& v);
    const phVec2& GetLinearVelocity() const { return m_linearVelocity; }
    void SetAngularVelocity(float omega);
    float GetAngularVelocity() const { return m_angularVelocity; }

    // Forces and impulses act on dynamic bodies only; wake wakes a sleeping body first.
    void ApplyForce(const phVec2& force, const phVec2& point, bool wake);
    void ApplyForceToCenter(const phVec2& force, bool wake);
    void ApplyTorque(float torque, bool wake);
    void ApplyLinearImpulse(const phVec2& impulse, const phVec2& point, bool wake);

    float GetMass() const { return m_mass; }
    // Rotational inertia about the body origin.
    float GetInertia() const { return m_I + m_mass * phDot(m_sweep.localCenter, m_sweep.localCenter); }
    // Recomputes mass, centre and inertia from the fixtures' densities.
    void ResetMassData();

    phVec2 GetWorldPoint(const phVec2& localPoint) const { return phMul(m_xf, localPoint); }
    phVec2 GetWorldVector(const phVec2& localVector) const { return phMul(m_xf.q, localVector); }
    phVec2 GetLocalPoint(const phVec2& worldPoint) const { return phMulT(m_xf, worldPoint); }

    phBodyType GetType() const { return static_cast<phBodyType>(m_type); }
    bool IsBullet() const { return (m_flags & e_bulletFlag) != 0; }
    void SetBullet(bool flag);
    bool IsSleepingAllowed() const { return (m_flags & e_autoSleepFlag) != 0; }
    void SetSleepingAllowed(bool flag);
    bool IsAwake() const { return (m_flags & e_awakeFlag) != 0; }
    // true: wakes a sleeping body; false: puts it to sleep and stops it.
    void SetAwake(bool flag);
    bool IsActive() const { return (m_flags & e_activeFlag) != 0; }
    // An inactive body has no proxies and no contacts; nothing while the world is locked.
    void SetActive(bool flag);
    bool IsFixedRotation() const { return (m_flags & e_fixedRotationFlag) != 0; }
    void SetFixedRotation(bool flag);

    float GetGravityScale() const { return m_gravityScale; }
    void SetGravityScale(float scale) { m_gravityScale = scale; }
    const phVec2& GetGravity() const { return m_gravity; }
    void SetGravity(const phVec2& gravity) { m_gravity = gravity; }
    const phVec2& GetMoveVelocity() const { return m_moveVelocity; }
    void SetMoveVelocity(const phVec2& v) { m_moveVelocity = v; }
    void SetDeltaY(float dy) { m_deltaY = dy; }
    float GetLinearDamping() const { return m_linearDamping; }
    void SetLinearDamping(float damping) { m_linearDamping = damping; }
    float GetAngularDamping() const { return m_angularDamping; }
    void SetAngularDamping(float damping) { m_angularDamping = damping; }

    phFixture* GetFixtureList() const { return m_fixtureList; }
    phJointEdge* GetJointList() const { return m_jointList; }
    phContactEdge* GetContactList() const { return m_contactList; }
    phBody* GetNext() const { return m_next; }
    phWorld* GetWorld() const { return m_world; }
    void* GetUserData() const { return m_userData; }
    void SetUserData(void* data) { m_userData = data; }

    // False when neither body is dynamic or a joint between them forbids collision.
    bool ShouldCollide(const phBody* other) const;
    // Moves every proxy to cover the sweep from (c0, a0) to the current transform.
    void SynchronizeFixtures();
    // The rotation of angle, from the ones the body keeps when it has it.
    phRot RotationOf(float angle) const;
    // The transform from the sweep's end.
    void SynchronizeTransform();
    // Moves the sweep start to alpha and puts the body there (broad phase untouched).
    void Advance(float alpha);

    int32_t m_type;
    uint16_t m_flags;
    int32_t m_islandIndex;
    phTransform m_xf; // the body origin
    phSweep m_sweep;  // the centre of mass over the step
    // The angle m_xf's rotation was made from, and the rotation before the
    // last SynchronizeTransform with its angle: a step's sweep starts at one
    // of them, so the rotation need not be worked out again.
    float m_xfAngle;
    float m_previousAngle;
    phRot m_previousRotation;
    phVec2 m_linearVelocity;
    phVec2 m_moveVelocity;
    float m_angularVelocity;
    phVec2 m_force;
    float m_torque;
    phWorld* m_world;
    phBody* m_prev;
    phBody* m_next;
    phFixture* m_fixtureList;
    int32_t m_fixtureCount;
    phJointEdge* m_jointList;
    phContactEdge* m_contactList;
    float m_mass, m_invMass;
    float m_I, m_invI; // about the centre of mass
    float m_linearDamping;
    float m_angularDamping;
    float m_gravityScale;
    phVec2 m_gravity;
    float m_sleepTime;
    float m_deltaY;
    void* m_userData;

private:
    friend class phWorld;
    phBody(const phBodyDef* bd, phWorld* world);
    // True when a force or impulse may act: a dynamic body, awake (woken first when wake is set).
    bool AcceptsPush(bool wake);
    ~phBody() = default;
};
