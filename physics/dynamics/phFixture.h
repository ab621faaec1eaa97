#pragma once
// phFixture: attaches one shape to a body with density, friction,
// restitution, a collision filter, the sensor switch and the game's two flags
// (disable-callback and ground), and owns one broad-phase proxy per child of
// its shape while the body is active. Fixtures are made by
// phBody::CreateFixture from a phFixtureDef, which scripts fill through their
// foreign-function library: its layout is fixed. The fixture owns a copy of
// the definition's shape. Main thread only.

#include "physics/collision/shapes/phShape.h"

#include <cstddef>

class phBlockAllocator;
class phBody;
class phBroadPhase;
class phFixture;

// Collision filtering: which categories a fixture is in, which it collides
// with, and a group that overrides both (same negative group: never; same
// positive group: always).
struct phFilter {
    uint16_t categoryBits = 0x0001;
    uint16_t maskBits = 0xFFFF;
    int16_t groupIndex = 0;
};

// Everything a fixture is made from. Scalars are 32 bits; flags are non-zero
// for true; the filter fields keep their low 16 bits.
struct phFixtureDef {
    const phShape* shape = nullptr; // copied into the fixture
    void* userData = nullptr;
    float friction = 0.2f;
    float restitution = 0.0f;
    float density = 0.0f; // kg/m^2
    int32_t ground = 0;
    int32_t isSensor = 0;
    int32_t categoryBits = 0x0001;
    int32_t maskBits = 0xFFFF;
    int32_t groupIndex = 0;
    int32_t disableCallback = 0;
};

static_assert(offsetof(phFixtureDef, shape) == 0 && offsetof(phFixtureDef, userData) == 8 &&
                  offsetof(phFixtureDef, friction) == 16 && offsetof(phFixtureDef, restitution) == 20 &&
                  offsetof(phFixtureDef, density) == 24 && offsetof(phFixtureDef, ground) == 28 &&
                  offsetof(phFixtureDef, isSensor) == 32 && offsetof(phFixtureDef, categoryBits) == 36 &&
                  offsetof(phFixtureDef, maskBits) == 40 && offsetof(phFixtureDef, groupIndex) == 44 &&
                  offsetof(phFixtureDef, disableCallback) == 48 && sizeof(phFixtureDef) == 56,
              "phFixtureDef layout is written by scripts");

// One broad-phase proxy: a child of a fixture's shape.
struct phFixtureProxy {
    phAABB aabb;
    phFixture* fixture;
    int32_t childIndex;
    int32_t proxyId; // -1 when not in the broad phase
};

class phFixture {
public:
    phShape::Type GetType() const { return m_shape->GetType(); }
    phShape* GetShape() { return m_shape; }
    const phShape* GetShape() const { return m_shape; }
    phBody* GetBody() const { return m_body; }
    phFixture* GetNext() const { return m_next; }
    void* GetUserData() const { return m_userData; }
    void SetUserData(void* data) { m_userData = data; }

    bool IsSensor() const { return m_isSensor; }
    // The fixture's contacts see the change at once: the island search leaves
    // them out (or takes them in) from the next step.
    void SetSensor(bool sensor);
    const phFilter& GetFilterData() const { return m_filter; }
    // Sets the filter and refilters.
    void SetFilterData(const phFilter& filter);
    // Makes the fixture's contacts pass the filter again, and its proxies look
    // for pairs again at the next search.
    void Refilter();

    float GetDensity() const { return m_density; }
    // Takes effect at the body's next mass reset.
    void SetDensity(float density) { m_density = density; }
    float GetFriction() const { return m_friction; }
    void SetFriction(float friction) { m_friction = friction; }
    float GetRestitution() const { return m_restitution; }
    void SetRestitution(float restitution) { m_restitution = restitution; }

    // True when the world point p is inside the shape.
    bool TestPoint(const phVec2& p) const;
    bool RayCast(phRayCastOutput* output, const phRayCastInput& input, int32_t childIndex) const;
    void GetMassData(phMassData* massData) const { m_shape->ComputeMass(massData, m_density); }
    // The box the broad phase last stored for a child; an index outside the
    // proxies is reported and gives an empty box at the origin.
    const phAABB& GetAABB(int32_t childIndex) const;

    // Life cycle, driven by the body and the world.
    void Create(phBlockAllocator* allocator, phBody* body, const phFixtureDef* def);
    void Destroy(phBlockAllocator* allocator);
    void CreateProxies(phBroadPhase* broadPhase, const phTransform& xf);
    void DestroyProxies(phBroadPhase* broadPhase);
    // Each proxy's box becomes the union of the shape's boxes at both transforms.
    void Synchronize(phBroadPhase* broadPhase, const phTransform& xf1, const phTransform& xf2);
    // Calls fn(phContact*) for each contact of this fixture.
    template <typename Fn>
    void ForEachContact(Fn fn);

    float m_density;
    phFixture* m_next;
    phBody* m_body;
    phShape* m_shape;
    float m_friction;
    float m_restitution;
    phFixtureProxy* m_proxies;
    int32_t m_proxyCount;
    phFilter m_filter;
    bool m_isSensor;
    bool m_disableCallback; // the game's: its begin-contact handler skips scripts when both fixtures have it
    bool m_ground;          // the game's: marks ground for its ground query
    void* m_userData;
};
