/*
 * Keeps proxies in m_tree and appends an id to the move buffer whenever a proxy is created, its
 * fat box moves or it is touched. UpdatePairs later reads that buffer, setting m_queryProxyId
 * before each tree query; QueryCallback then records pairs against that id. Both buffers start
 * with room for 16 entries.
 */
#include "physics/collision/phBroadPhase.h"

namespace {
constexpr int32_t kInitialBufferCapacity = 16;
}

phBroadPhase::phBroadPhase()
{
    m_proxyCount = 0;

    m_pairCapacity = kInitialBufferCapacity;
    m_pairCount = 0;
    m_pairBuffer = static_cast<phPair*>(phAlloc(m_pairCapacity * static_cast<int32_t>(sizeof(phPair))));

    m_moveCapacity = kInitialBufferCapacity;
    m_moveCount = 0;
    m_moveBuffer = static_cast<int32_t*>(phAlloc(m_moveCapacity * static_cast<int32_t>(sizeof(int32_t))));

    m_queryProxyId = e_nullProxy;
}

phBroadPhase::~phBroadPhase()
{
    phFree(m_moveBuffer);
    phFree(m_pairBuffer);
}

int32_t phBroadPhase::CreateProxy(const phAABB& aabb, void* userData)
{
    int32_t proxyId = m_tree.CreateProxy(aabb, userData);
    ++m_proxyCount;
    BufferMove(proxyId);
    return proxyId;
}

void phBroadPhase::DestroyProxy(int32_t proxyId)
{
    // The id is blanked to e_nullProxy rather than removed, so UpdatePairs skips it.
    UnBufferMove(proxyId);
    --m_proxyCount;
    m_tree.DestroyProxy(proxyId);
}

void phBroadPhase::MoveProxy(int32_t proxyId, const phAABB& aabb, const phVec2& displacement)
{
    if (m_tree.MoveProxy(proxyId, aabb, displacement)) {
        BufferMove(proxyId);
    }
}

void phBroadPhase::TouchProxy(int32_t proxyId)
{
    BufferMove(proxyId);
}

void phBroadPhase::BufferMove(int32_t proxyId)
{
    phGrowIfFull(&m_moveBuffer, &m_moveCapacity, m_moveCount);
    m_moveBuffer[m_moveCount] = proxyId;
    ++m_moveCount;
}

void phBroadPhase::UnBufferMove(int32_t proxyId)
{
    // The whole buffer is scanned because BufferMove never checks for repeats, so one proxy can
    // appear several times.
    for (int32_t i = 0; i < m_moveCount; ++i) {
        if (m_moveBuffer[i] == proxyId) {
            m_moveBuffer[i] = e_nullProxy;
        }
    }
}

bool phBroadPhase::QueryCallback(int32_t proxyId)
{
    // A proxy does not pair with itself.
    if (proxyId == m_queryProxyId) {
        return true;
    }

    phGrowIfFull(&m_pairBuffer, &m_pairCapacity, m_pairCount);

    // Storing the smaller id first makes both queries of a pair equal: query 7 finding 3 and query
    // 3 finding 7 both give (3, 7), which UpdatePairs reports once.
    m_pairBuffer[m_pairCount].proxyIdA = phMin(proxyId, m_queryProxyId);
    m_pairBuffer[m_pairCount].proxyIdB = phMax(proxyId, m_queryProxyId);
    ++m_pairCount;
    return true;
}
