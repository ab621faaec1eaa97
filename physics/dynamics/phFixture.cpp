/*
 * Runs one fixture's life cycle. Create copies the definition, clones the shape and reserves one
 * empty proxy slot per shape child. CreateProxies and DestroyProxies move those children into and
 * out of the broad phase, Synchronize moves their boxes each step, and Destroy frees the slots and
 * the shape once no proxies remain. Filter and sensor changes reach existing contacts through
 * ForEachContact, and Refilter also touches the proxies so the broad phase reports their pairs
 * again.
 */
#include "physics/dynamics/phFixture.h"

#include "physics/collision/phBroadPhase.h"
#include "physics/collision/shapes/phChainShape.h"
#include "physics/collision/shapes/phCircleShape.h"
#include "physics/collision/shapes/phEdgeShape.h"
#include "physics/collision/shapes/phPolygonShape.h"
#include "physics/common/phBlockAllocator.h"
#include "physics/dynamics/contacts/phContact.h"
#include "physics/dynamics/phBody.h"
#include "physics/dynamics/phWorld.h"

#include <new>

namespace {

template <typename T>
void freeShape(phShape* shape, phBlockAllocator* allocator)
{
    static_cast<T*>(shape)->~T();
    allocator->Free(shape, sizeof(T));
}

} // namespace

void phFixture::Create(phBlockAllocator* allocator, phBody* body, const phFixtureDef* def)
{
    m_userData = def->userData;
    m_friction = def->friction;
    m_restitution = def->restitution;
    m_body = body;
    m_next = nullptr;

    // Only the low 16 bits survive. groupIndex passes through uint16_t, so bit 15 sets the sign:
    // -1, 0xFFFF and 0x1FFFF all give -1.
    m_filter.categoryBits = static_cast<uint16_t>(def->categoryBits & 0xFFFF);
    m_filter.maskBits = static_cast<uint16_t>(def->maskBits & 0xFFFF);
    m_filter.groupIndex = static_cast<int16_t>(static_cast<uint16_t>(def->groupIndex & 0xFFFF));
    m_isSensor = def->isSensor != 0;
    m_ground = def->ground != 0;
    m_disableCallback = def->disableCallback != 0;

    m_shape = def->shape->Clone(allocator);

    // Room for one proxy per child, none in the broad phase yet.
    int32_t childCount = m_shape->GetChildCount();
    // The slots are sized from the cloned shape. fixture stays null and proxyId e_nullProxy until
    // CreateProxies fills them, and m_proxyCount 0 marks that none are registered.
    m_proxies = static_cast<phFixtureProxy*>(
        allocator->Allocate(childCount * static_cast<int32_t>(sizeof(phFixtureProxy))));
    for (int32_t i = 0; i < childCount; ++i) {
        m_proxies[i].fixture = nullptr;
        m_proxies[i].childIndex = i;
        m_proxies[i].proxyId = phBroadPhase::e_nullProxy;
    }
    m_proxyCount = 0;
    m_density = def->density;
}

void phFixture::Destroy(phBlockAllocator* allocator)
{
    if (!phCheck(m_proxyCount == 0)) {
        return;
    }

    // The slot count is read from the shape, so the slots must be freed before the shape is.
    int32_t childCount = m_shape->GetChildCount();
    allocator->Free(m_proxies, childCount * static_cast<int32_t>(sizeof(phFixtureProxy)));
    m_proxies = nullptr;

    // The concrete type picks the destructor and the byte size handed to the allocator. An unknown
    // type is reported and the shape is not freed.
    switch (m_shape->m_type) {
    case phShape::e_circle:
        freeShape<phCircleShape>(m_shape, allocator);
        break;
    case phShape::e_edge:
        freeShape<phEdgeShape>(m_shape, allocator);
        break;
    case phShape::e_polygon:
        freeShape<phPolygonShape>(m_shape, allocator);
        break;
    case phShape::e_chain:
        freeShape<phChainShape>(m_shape, allocator);
        break;
    default:
        phCheck(false);
        break;
    }
    m_shape = nullptr;
}

void phFixture::CreateProxies(phBroadPhase* broadPhase, const phTransform& xf)
{
    if (!phCheck(m_proxyCount == 0)) {
        return;
    }
    m_proxyCount = m_shape->GetChildCount();
    for (int32_t i = 0; i < m_proxyCount; ++i) {
        phFixtureProxy* proxy = m_proxies + i;
        m_shape->ComputeAABB(&proxy->aabb, xf, i);
        // The proxy itself is the broad phase's user data, which AddPair casts back to
        // phFixtureProxy.
        proxy->proxyId = broadPhase->CreateProxy(proxy->aabb, proxy);
        proxy->fixture = this;
        proxy->childIndex = i;
    }
}

void phFixture::DestroyProxies(phBroadPhase* broadPhase)
{
    for (int32_t i = 0; i < m_proxyCount; ++i) {
        phFixtureProxy* proxy = m_proxies + i;
        broadPhase->DestroyProxy(proxy->proxyId);
        proxy->proxyId = phBroadPhase::e_nullProxy;
    }
    m_proxyCount = 0;
}

void phFixture::Synchronize(phBroadPhase* broadPhase, const phTransform& xf1, const phTransform& xf2)
{
    if (m_proxyCount == 0) {
        return;
    }
    phVec2 displacement = xf2.p - xf1.p;
    for (int32_t i = 0; i < m_proxyCount; ++i) {
        phFixtureProxy* proxy = m_proxies + i;

        // Cover the swept shape with one box.
        phAABB aabb1, aabb2;
        m_shape->ComputeAABB(&aabb1, xf1, proxy->childIndex);
        m_shape->ComputeAABB(&aabb2, xf2, proxy->childIndex);
        // Example: a child spanning x 0..1 at xf1 and 2..3 at xf2 gets the box 0..3, covering its
        // whole path; MoveProxy also gets the origin displacement.
        proxy->aabb.Combine(aabb1, aabb2);
        broadPhase->MoveProxy(proxy->proxyId, proxy->aabb, displacement);
    }
}

void phFixture::SetFilterData(const phFilter& filter)
{
    m_filter = filter;
    Refilter();
}

template <typename Fn>
void phFixture::ForEachContact(Fn fn)
{
    if (m_body == nullptr) {
        return;
    }
    // The body's edge list holds the contacts of all its fixtures, hence the fixture test.
    for (phContactEdge* edge = m_body->GetContactList(); edge; edge = edge->next) {
        phContact* contact = edge->contact;
        if (contact->GetFixtureA() == this || contact->GetFixtureB() == this) {
            fn(contact);
        }
    }
}

void phFixture::SetSensor(bool sensor)
{
    m_isSensor = sensor;
    ForEachContact([](phContact* contact) { contact->UpdateSensorFlag(); });
}

void phFixture::Refilter()
{
    if (m_body == nullptr) {
        return;
    }

    // Existing contacts pass the filter again at the next collide.
    ForEachContact([](phContact* contact) { contact->FlagForFiltering(); });

    phWorld* world = m_body->GetWorld();
    if (world == nullptr) {
        return;
    }

    // New pairs are looked up again at the next search.
    phBroadPhase* broadPhase = world->GetBroadPhase();
    // The loop runs over m_proxyCount, so a fixture without proxies only has its contacts flagged.
    for (int32_t i = 0; i < m_proxyCount; ++i) {
        broadPhase->TouchProxy(m_proxies[i].proxyId);
    }
}

bool phFixture::TestPoint(const phVec2& p) const
{
    return m_shape->TestPoint(m_body->GetTransform(), p);
}

bool phFixture::RayCast(phRayCastOutput* output, const phRayCastInput& input, int32_t childIndex) const
{
    return m_shape->RayCast(output, input, m_body->GetTransform(), childIndex);
}

const phAABB& phFixture::GetAABB(int32_t childIndex) const
{
    // This is a function-local static, so the returned reference stays valid after the call.
    static const phAABB empty = {phVec2(0.0f, 0.0f), phVec2(0.0f, 0.0f)};
    if (!phCheck(0 <= childIndex && childIndex < m_proxyCount)) {
        return empty;
    }
    return m_proxies[childIndex].aabb;
}
