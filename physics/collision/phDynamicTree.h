#pragma once
// phDynamicTree: a bounding-volume tree of fattened boxes. Each leaf is a proxy
// with a box widened by ph_aabbExtension, so that small moves change nothing;
// inner nodes hold the union of their children. Leaves are inserted by the
// smallest growth of perimeter and the tree is rebalanced by rotations on the
// way up, keeping its height logarithmic. Nodes live in one array that
// doubles when full. Main thread only.

#include "physics/collision/phCollision.h"
#include "physics/common/phGrowableStack.h"

#include <initializer_list>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

constexpr int32_t ph_nullNode = -1;

struct phTreeNode {
    bool IsLeaf() const { return child1 == ph_nullNode; }

    phAABB aabb;    // fat box
    void* userData; // the proxy's owner (a leaf's)
    union {
        int32_t parent;
        int32_t next; // in the free list
    };
    int32_t child1;
    int32_t child2;
    int32_t height; // 0 for a leaf, -1 for a free node
};

class phDynamicTree {
public:
    phDynamicTree();
    ~phDynamicTree();
    phDynamicTree(const phDynamicTree&) = delete;
    phDynamicTree& operator=(const phDynamicTree&) = delete;

    // A new leaf for aabb; returns its id.
    int32_t CreateProxy(const phAABB& aabb, void* userData);
    void DestroyProxy(int32_t proxyId);
    // Moves a leaf to aabb. Returns true when its fat box had to change; the
    // new fat box looks ahead along displacement.
    bool MoveProxy(int32_t proxyId, const phAABB& aabb, const phVec2& displacement);

    // Null / an empty box (reported) for an id that is not a node.
    void* GetUserData(int32_t proxyId) const;
    const phAABB& GetFatAABB(int32_t proxyId) const;

    // Calls callback->QueryCallback(proxyId) for every leaf whose fat box
    // overlaps aabb, until the callback answers false.
    template <typename T>
    void Query(T* callback, const phAABB& aabb) const;

    // The height of the root (0 for a single leaf or an empty tree).
    int32_t GetHeight() const;
    // The largest height difference between two siblings.
    int32_t GetMaxBalance() const;
    // Recomputes the heights from the leaves and checks every link, box and
    // height; true when the tree is sound.
    bool Validate() const;
    int32_t GetNodeCount() const { return m_nodeCount; }
    int32_t GetNodeCapacity() const { return m_nodeCapacity; }

private:
    int32_t AllocateNode();
    void FreeNode(int32_t node);
    void InsertLeaf(int32_t node);
    void RemoveLeaf(int32_t node);
    int32_t Balance(int32_t index);
    bool IsLeafId(int32_t proxyId) const;
    int32_t ComputeHeight(int32_t nodeId) const;
    bool ValidateNode(int32_t index, int32_t parent, int32_t* leafCount) const;

    int32_t m_root;
    phTreeNode* m_nodes;
    int32_t m_nodeCount;
    int32_t m_nodeCapacity;
    int32_t m_freeList;
};

namespace phTreeDetail {
#if defined(__SSE2__)
// The query box as (lower x, lower y, upper x, upper y).
inline __m128 LoadBox(const phAABB& box)
{
    return _mm_loadu_ps(&box.lowerBound.x);
}
// phTestOverlap(node, query) in one comparison: no overlap when the query's
// lower bound lies above the node's upper bound or the node's lower bound
// above the query's upper bound, in either axis.
inline bool Overlaps(const phAABB& node, __m128 query)
{
    __m128 box = _mm_loadu_ps(&node.lowerBound.x);
    __m128 lower = _mm_shuffle_ps(query, box, _MM_SHUFFLE(1, 0, 1, 0)); // query lower, node lower
    __m128 upper = _mm_shuffle_ps(box, query, _MM_SHUFFLE(3, 2, 3, 2)); // node upper, query upper
    return _mm_movemask_ps(_mm_cmpgt_ps(lower, upper)) == 0;
}
#else
inline const phAABB& LoadBox(const phAABB& box)
{
    return box;
}
inline bool Overlaps(const phAABB& node, const phAABB& query)
{
    return phTestOverlap(node, query);
}
#endif
} // namespace phTreeDetail

template <typename T>
inline void phDynamicTree::Query(T* callback, const phAABB& aabb) const
{
    // The stack holds inner nodes whose boxes overlap the query; children are
    // tested before they are pushed.
    if (m_root == ph_nullNode) {
        return;
    }
    const auto query = phTreeDetail::LoadBox(aabb);
    const phTreeNode* root = m_nodes + m_root;
    if (!phTreeDetail::Overlaps(root->aabb, query)) {
        return;
    }
    if (root->IsLeaf()) {
        callback->QueryCallback(m_root);
        return;
    }

    phGrowableStack<int32_t, 256> stack;
    stack.Push(m_root);
    while (stack.GetCount() > 0) {
        const phTreeNode* node = m_nodes + stack.Pop();
        for (int32_t childId : {node->child1, node->child2}) {
            const phTreeNode* child = m_nodes + childId;
            if (!phTreeDetail::Overlaps(child->aabb, query)) {
                continue;
            }
            if (!child->IsLeaf()) {
                stack.Push(childId);
            } else if (!callback->QueryCallback(childId)) {
                return;
            }
        }
    }
}
