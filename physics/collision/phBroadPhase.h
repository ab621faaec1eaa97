#pragma once
// phBroadPhase: keeps one proxy per fixture child in a dynamic tree and reports
// the pairs of proxies whose fat boxes overlap. Proxies that were created,
// left their fat box or were touched are buffered; UpdatePairs queries the
// tree only around those and hands each new pair once to the callback.
// Main thread only.

#include "physics/collision/phDynamicTree.h"

#include <algorithm>

struct phPair {
    int32_t proxyIdA; // the smaller id
    int32_t proxyIdB;
};

class phBroadPhase {
public:
    enum { e_nullProxy = -1 };

    phBroadPhase();
    ~phBroadPhase();
    phBroadPhase(const phBroadPhase&) = delete;
    phBroadPhase& operator=(const phBroadPhase&) = delete;

    int32_t CreateProxy(const phAABB& aabb, void* userData);
    void DestroyProxy(int32_t proxyId);
    // Moves a proxy; it takes part in the next pair search only when its fat box changed.
    void MoveProxy(int32_t proxyId, const phAABB& aabb, const phVec2& displacement);
    // Makes the proxy take part in the next pair search.
    void TouchProxy(int32_t proxyId);

    const phAABB& GetFatAABB(int32_t proxyId) const { return m_tree.GetFatAABB(proxyId); }
    void* GetUserData(int32_t proxyId) const { return m_tree.GetUserData(proxyId); }
    bool TestOverlap(int32_t proxyIdA, int32_t proxyIdB) const
    {
        return phTestOverlap(m_tree.GetFatAABB(proxyIdA), m_tree.GetFatAABB(proxyIdB));
    }
    int32_t GetProxyCount() const { return m_proxyCount; }
    int32_t GetMoveCount() const { return m_moveCount; }
    int32_t GetTreeHeight() const { return m_tree.GetHeight(); }
    const phDynamicTree& GetTree() const { return m_tree; }

    // Calls callback->AddPair(userDataA, userDataB) once for every overlapping
    // pair that involves a buffered proxy, in order of proxy ids.
    template <typename T>
    void UpdatePairs(T* callback);

    // The tree query's callback during UpdatePairs.
    bool QueryCallback(int32_t proxyId);

private:
    void BufferMove(int32_t proxyId);
    void UnBufferMove(int32_t proxyId);

    phDynamicTree m_tree;
    int32_t m_proxyCount;

    int32_t* m_moveBuffer;
    int32_t m_moveCapacity;
    int32_t m_moveCount;

    phPair* m_pairBuffer;
    int32_t m_pairCapacity;
    int32_t m_pairCount;

    int32_t m_queryProxyId;
};

template <typename T>
void phBroadPhase::UpdatePairs(T* callback)
{
    // Collect the pairs of every buffered proxy.
    m_pairCount = 0;
    for (int32_t i = 0; i < m_moveCount; ++i) {
        m_queryProxyId = m_moveBuffer[i];
        if (m_queryProxyId == e_nullProxy) {
            continue;
        }
        const phAABB& fatAABB = m_tree.GetFatAABB(m_queryProxyId);
        m_tree.Query(this, fatAABB);
    }
    m_moveCount = 0;

    // Sort so that repeats of a pair follow each other.
    std::sort(m_pairBuffer, m_pairBuffer + m_pairCount, [](const phPair& a, const phPair& b) {
        return a.proxyIdA < b.proxyIdA || (a.proxyIdA == b.proxyIdA && a.proxyIdB < b.proxyIdB);
    });

    int32_t i = 0;
    while (i < m_pairCount) {
        const phPair* primaryPair = m_pairBuffer + i;
        void* userDataA = m_tree.GetUserData(primaryPair->proxyIdA);
        void* userDataB = m_tree.GetUserData(primaryPair->proxyIdB);
        callback->AddPair(userDataA, userDataB);
        ++i;

        // Skip the repeats.
        while (i < m_pairCount) {
            const phPair* pair = m_pairBuffer + i;
            if (pair->proxyIdA != primaryPair->proxyIdA || pair->proxyIdB != primaryPair->proxyIdB) {
                break;
            }
            ++i;
        }
    }
}
