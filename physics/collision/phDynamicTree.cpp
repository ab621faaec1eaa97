/*
 * Keeps a bounding-volume tree in one array of nodes, where unused and freed slots are chained
 * through the `next` field (sharing storage with `parent`) into a free list. CreateProxy and
 * MoveProxy fatten a box and call InsertLeaf, which picks a sibling by a perimeter cost, adds a
 * new parent and walks up through Balance, refitting heights and boxes. RemoveLeaf splices out the
 * leaf's parent and refits the ancestors the same way. AllocateNode doubles the array when the
 * free list is empty, so ids survive a growth but any phTreeNode pointer taken before a call that
 * allocates does not. Validate walks the free list and the tree to check counts, links, heights
 * and boxes.
 */
#include "physics/collision/phDynamicTree.h"

#include <cstring>

namespace {
// Slots in a new tree; each growth doubles it, so 16 becomes 32, then 64.
constexpr int32_t kInitialCapacity = 16;
}

phDynamicTree::phDynamicTree()
{
    m_root = ph_nullNode;
    m_nodeCapacity = kInitialCapacity;
    m_nodeCount = 0;
    m_nodes = static_cast<phTreeNode*>(phAlloc(m_nodeCapacity * static_cast<int32_t>(sizeof(phTreeNode))));
    // Every field starts at zero; the loop below then sets the link and the -1 height that marks a
    // slot as free.
    std::memset(m_nodes, 0, static_cast<size_t>(m_nodeCapacity) * sizeof(phTreeNode));

    // Chain every node into the free list.
    for (int32_t i = 0; i < m_nodeCapacity - 1; ++i) {
        m_nodes[i].next = i + 1;
        m_nodes[i].height = -1;
    }
    m_nodes[m_nodeCapacity - 1].next = ph_nullNode;
    m_nodes[m_nodeCapacity - 1].height = -1;
    // Slot 0 is handed out first; with 16 slots the list runs 0, 1, ..., 15, then ph_nullNode.
    m_freeList = 0;
}

phDynamicTree::~phDynamicTree()
{
    phFree(m_nodes);
}

int32_t phDynamicTree::AllocateNode()
{
    if (m_freeList == ph_nullNode) {
        // The free list runs dry only when every slot is in use.
        phCheck(m_nodeCount == m_nodeCapacity);

        // Double the node array and chain the new nodes into the free list.
        phTreeNode* oldNodes = m_nodes;
        m_nodeCapacity *= 2;
        m_nodes = static_cast<phTreeNode*>(phAlloc(m_nodeCapacity * static_cast<int32_t>(sizeof(phTreeNode))));
        // Copying just m_nodeCount slots is enough because all of them are in use; the old array
        // is freed next, so pointers into it become invalid while ids keep their meaning.
        std::memcpy(m_nodes, oldNodes, static_cast<size_t>(m_nodeCount) * sizeof(phTreeNode));
        phFree(oldNodes);

        for (int32_t i = m_nodeCount; i < m_nodeCapacity - 1; ++i) {
            m_nodes[i].next = i + 1;
            m_nodes[i].height = -1;
        }
        m_nodes[m_nodeCapacity - 1].next = ph_nullNode;
        m_nodes[m_nodeCapacity - 1].height = -1;
        // The new slots begin at the old count: growing from 16 to 32 makes slots 16 to 31 the
        // free list.
        m_freeList = m_nodeCount;
    }

    int32_t nodeId = m_freeList;
    // The slot is popped before parent is reset, because parent and next share storage.
    m_freeList = m_nodes[nodeId].next;
    m_nodes[nodeId].parent = ph_nullNode;
    m_nodes[nodeId].child1 = ph_nullNode;
    m_nodes[nodeId].child2 = ph_nullNode;
    m_nodes[nodeId].height = 0;
    m_nodes[nodeId].userData = nullptr;
    ++m_nodeCount;
    return nodeId;
}

void phDynamicTree::FreeNode(int32_t nodeId)
{
    // A bad id or an empty tree is reported and the node is not pushed back onto the free list.
    if (!phCheck(0 <= nodeId && nodeId < m_nodeCapacity) || !phCheck(0 < m_nodeCount)) {
        return;
    }
    m_nodes[nodeId].next = m_freeList;
    // Height -1 marks the slot as free; IsLeafId refuses such an id and GetMaxBalance skips it.
    m_nodes[nodeId].height = -1;
    m_freeList = nodeId;
    --m_nodeCount;
}

bool phDynamicTree::IsLeafId(int32_t proxyId) const
{
    // Only an in-range id with no child1 and height 0 passes, so a freed slot (height -1) or an
    // inner node is reported and refused.
    return phCheck(0 <= proxyId && proxyId < m_nodeCapacity) && phCheck(m_nodes[proxyId].IsLeaf()) &&
           phCheck(m_nodes[proxyId].height == 0);
}

int32_t phDynamicTree::CreateProxy(const phAABB& aabb, void* userData)
{
    int32_t proxyId = AllocateNode();

    // Fatten the box so that small moves need no tree update.
    phVec2 r(ph_aabbExtension, ph_aabbExtension);
    // The box grows by ph_aabbExtension on every side: with an extension e, the box (0,0)-(1,1) is
    // stored as (-e,-e)-(1+e,1+e).
    m_nodes[proxyId].aabb.lowerBound = aabb.lowerBound - r;
    m_nodes[proxyId].aabb.upperBound = aabb.upperBound + r;
    m_nodes[proxyId].userData = userData;
    m_nodes[proxyId].height = 0;

    InsertLeaf(proxyId);
    return proxyId;
}

void phDynamicTree::DestroyProxy(int32_t proxyId)
{
    if (!IsLeafId(proxyId)) {
        return;
    }
    RemoveLeaf(proxyId);
    FreeNode(proxyId);
}

bool phDynamicTree::MoveProxy(int32_t proxyId, const phAABB& aabb, const phVec2& displacement)
{
    if (!IsLeafId(proxyId)) {
        return false;
    }
    // While the stored fat box still holds the new tight box, the tree is left alone and false is
    // returned.
    if (m_nodes[proxyId].aabb.Contains(aabb)) {
        return false;
    }

    RemoveLeaf(proxyId);

    // Fatten the new box and stretch it along the motion.
    phAABB b = aabb;
    phVec2 r(ph_aabbExtension, ph_aabbExtension);
    b.lowerBound = b.lowerBound - r;
    b.upperBound = b.upperBound + r;

    // Only the side facing the motion grows: a displacement (2, -1) scaled by a multiplier m
    // raises upper x by 2m and lowers lower y by m.
    phVec2 d = ph_aabbMultiplier * displacement;
    if (d.x < 0.0f) {
        b.lowerBound.x += d.x;
    } else {
        b.upperBound.x += d.x;
    }
    if (d.y < 0.0f) {
        b.lowerBound.y += d.y;
    } else {
        b.upperBound.y += d.y;
    }
    m_nodes[proxyId].aabb = b;

    InsertLeaf(proxyId);
    return true;
}

void* phDynamicTree::GetUserData(int32_t proxyId) const
{
    if (!phCheck(0 <= proxyId && proxyId < m_nodeCapacity)) {
        return nullptr;
    }
    return m_nodes[proxyId].userData;
}

const phAABB& phDynamicTree::GetFatAABB(int32_t proxyId) const
{
    static const phAABB empty = {phVec2(0.0f, 0.0f), phVec2(0.0f, 0.0f)};
    if (!phCheck(0 <= proxyId && proxyId < m_nodeCapacity)) {
        return empty;
    }
    return m_nodes[proxyId].aabb;
}

void phDynamicTree::InsertLeaf(int32_t leaf)
{
    // The first leaf becomes the root by itself, with no inner node.
    if (m_root == ph_nullNode) {
        m_root = leaf;
        m_nodes[m_root].parent = ph_nullNode;
        return;
    }

    // Find the best sibling: descend while it is cheaper than stopping here.
    phAABB leafAABB = m_nodes[leaf].aabb;
    int32_t index = m_root;
    while (!m_nodes[index].IsLeaf()) {
        int32_t child1 = m_nodes[index].child1;
        int32_t child2 = m_nodes[index].child2;

        // Perimeter serves as the cost measure for both areas.
        float area = m_nodes[index].aabb.GetPerimeter();
        phAABB combinedAABB;
        combinedAABB.Combine(m_nodes[index].aabb, leafAABB);
        float combinedArea = combinedAABB.GetPerimeter();

        // Cost of a new parent for this node and the leaf.
        float cost = 2.0f * combinedArea;
        // Least cost of pushing the leaf further down the tree.
        float inheritanceCost = 2.0f * (combinedArea - area);

        float cost1;
        phAABB aabb1;
        aabb1.Combine(leafAABB, m_nodes[child1].aabb);
        if (m_nodes[child1].IsLeaf()) {
            // A leaf child would need a new parent covering the full combined box, while an inner
            // child only pays for how much its box grows.
            cost1 = aabb1.GetPerimeter() + inheritanceCost;
        } else {
            cost1 = (aabb1.GetPerimeter() - m_nodes[child1].aabb.GetPerimeter()) + inheritanceCost;
        }

        float cost2;
        phAABB aabb2;
        aabb2.Combine(leafAABB, m_nodes[child2].aabb);
        if (m_nodes[child2].IsLeaf()) {
            cost2 = aabb2.GetPerimeter() + inheritanceCost;
        } else {
            cost2 = (aabb2.GetPerimeter() - m_nodes[child2].aabb.GetPerimeter()) + inheritanceCost;
        }

        // The walk stops when pairing the leaf with this node beats both descents; otherwise it
        // goes to the cheaper child, and a tie goes to child2.
        if (cost < cost1 && cost < cost2) {
            break;
        }
        index = cost1 < cost2 ? child1 : child2;
    }
    int32_t sibling = index;

    // A new parent for the sibling and the leaf.
    int32_t oldParent = m_nodes[sibling].parent;
    // This call may reallocate m_nodes, which is why leafAABB was copied by value and nodes are
    // reached by index from here on.
    int32_t newParent = AllocateNode();
    m_nodes[newParent].parent = oldParent;
    m_nodes[newParent].userData = nullptr;
    m_nodes[newParent].aabb.Combine(leafAABB, m_nodes[sibling].aabb);
    // This height is provisional; the walk below recomputes it from both children.
    m_nodes[newParent].height = m_nodes[sibling].height + 1;

    if (oldParent != ph_nullNode) {
        if (m_nodes[oldParent].child1 == sibling) {
            m_nodes[oldParent].child1 = newParent;
        } else {
            m_nodes[oldParent].child2 = newParent;
        }
    } else {
        m_root = newParent;
    }
    m_nodes[newParent].child1 = sibling;
    m_nodes[newParent].child2 = leaf;
    m_nodes[sibling].parent = newParent;
    m_nodes[leaf].parent = newParent;

    // Walk back up, rebalancing and refitting.
    index = m_nodes[leaf].parent;
    while (index != ph_nullNode) {
        // Balance may rotate another node into this place, so the refit uses the returned index.
        index = Balance(index);

        int32_t child1 = m_nodes[index].child1;
        int32_t child2 = m_nodes[index].child2;
        if (!phCheck(child1 != ph_nullNode) || !phCheck(child2 != ph_nullNode)) {
            return;
        }
        m_nodes[index].height = 1 + phMax(m_nodes[child1].height, m_nodes[child2].height);
        m_nodes[index].aabb.Combine(m_nodes[child1].aabb, m_nodes[child2].aabb);
        index = m_nodes[index].parent;
    }
}

void phDynamicTree::RemoveLeaf(int32_t leaf)
{
    // A root leaf is the only node, so the tree just becomes empty.
    if (leaf == m_root) {
        m_root = ph_nullNode;
        return;
    }

    int32_t parent = m_nodes[leaf].parent;
    int32_t grandParent = m_nodes[parent].parent;
    int32_t sibling = m_nodes[parent].child1 == leaf ? m_nodes[parent].child2 : m_nodes[parent].child1;

    // With the parent as root, the sibling becomes the root and no ancestors are left to refit.
    if (grandParent == ph_nullNode) {
        m_root = sibling;
        m_nodes[sibling].parent = ph_nullNode;
        FreeNode(parent);
        return;
    }

    // The sibling takes the parent's place under the grandparent.
    if (m_nodes[grandParent].child1 == parent) {
        m_nodes[grandParent].child1 = sibling;
    } else {
        m_nodes[grandParent].child2 = sibling;
    }
    m_nodes[sibling].parent = grandParent;
    // The parent slot returns to the free list; its old fields are left as they were apart from
    // the link and height.
    FreeNode(parent);

    // Rebalance and refit the ancestors.
    int32_t index = grandParent;
    while (index != ph_nullNode) {
        index = Balance(index);
        int32_t child1 = m_nodes[index].child1;
        int32_t child2 = m_nodes[index].child2;
        m_nodes[index].aabb.Combine(m_nodes[child1].aabb, m_nodes[child2].aabb);
        m_nodes[index].height = 1 + phMax(m_nodes[child1].height, m_nodes[child2].height);
        index = m_nodes[index].parent;
    }
}

// Rotates the taller grandchild side up when A's children differ in height
// by more than one. Returns the index of the node now in A's place.
int32_t phDynamicTree::Balance(int32_t iA)
{
    phTreeNode* A = m_nodes + iA;
    // A node of height 1 has two leaves below it, so only height 2 and up can be out of balance.
    if (A->IsLeaf() || A->height < 2) {
        return iA;
    }

    int32_t iB = A->child1;
    int32_t iC = A->child2;
    phTreeNode* B = m_nodes + iB;
    phTreeNode* C = m_nodes + iC;

    // For example, C at height 3 and B at height 1 give 2, so C is rotated up.
    int32_t balance = C->height - B->height;

    // Rotate C up.
    if (balance > 1) {
        int32_t iF = C->child1;
        int32_t iG = C->child2;
        phTreeNode* F = m_nodes + iF;
        phTreeNode* G = m_nodes + iG;

        // A becomes C's first child and C takes A's place under A's old parent.
        C->child1 = iA;
        C->parent = A->parent;
        A->parent = iC;

        if (C->parent != ph_nullNode) {
            if (m_nodes[C->parent].child1 == iA) {
                m_nodes[C->parent].child1 = iC;
            } else {
                phCheck(m_nodes[C->parent].child2 == iA);
                m_nodes[C->parent].child2 = iC;
            }
        } else {
            m_root = iC;
        }

        // The taller grandchild stays under C and the shorter replaces C as A's second child: with
        // F at height 2 and G at 1, G moves under A.
        if (F->height > G->height) {
            C->child2 = iF;
            A->child2 = iG;
            G->parent = iA;
            // A is refit first because C's box and height are built from A's.
            A->aabb.Combine(B->aabb, G->aabb);
            C->aabb.Combine(A->aabb, F->aabb);
            A->height = 1 + phMax(B->height, G->height);
            C->height = 1 + phMax(A->height, F->height);
        } else {
            C->child2 = iG;
            A->child2 = iF;
            F->parent = iA;
            A->aabb.Combine(B->aabb, F->aabb);
            C->aabb.Combine(A->aabb, G->aabb);
            A->height = 1 + phMax(B->height, F->height);
            C->height = 1 + phMax(A->height, G->height);
        }
        return iC;
    }

    // Rotate B up.
    if (balance < -1) {
        int32_t iD = B->child1;
        int32_t iE = B->child2;
        phTreeNode* D = m_nodes + iD;
        phTreeNode* E = m_nodes + iE;

        B->child1 = iA;
        B->parent = A->parent;
        A->parent = iB;

        if (B->parent != ph_nullNode) {
            if (m_nodes[B->parent].child1 == iA) {
                m_nodes[B->parent].child1 = iB;
            } else {
                phCheck(m_nodes[B->parent].child2 == iA);
                m_nodes[B->parent].child2 = iB;
            }
        } else {
            m_root = iB;
        }

        // Mirror of the case above, but the moved grandchild replaces B as A's first child.
        if (D->height > E->height) {
            B->child2 = iD;
            A->child1 = iE;
            E->parent = iA;
            A->aabb.Combine(C->aabb, E->aabb);
            B->aabb.Combine(A->aabb, D->aabb);
            A->height = 1 + phMax(C->height, E->height);
            B->height = 1 + phMax(A->height, D->height);
        } else {
            B->child2 = iE;
            A->child1 = iD;
            D->parent = iA;
            A->aabb.Combine(C->aabb, D->aabb);
            B->aabb.Combine(A->aabb, E->aabb);
            A->height = 1 + phMax(C->height, D->height);
            B->height = 1 + phMax(A->height, E->height);
        }
        return iB;
    }

    return iA;
}

int32_t phDynamicTree::GetHeight() const
{
    return m_root == ph_nullNode ? 0 : m_nodes[m_root].height;
}

int32_t phDynamicTree::GetMaxBalance() const
{
    int32_t maxBalance = 0;
    // Every slot is scanned; leaves (0), free slots (-1) and height-1 nodes are skipped, so only
    // nodes with an inner child are read.
    for (int32_t i = 0; i < m_nodeCapacity; ++i) {
        const phTreeNode* node = m_nodes + i;
        if (node->height <= 1) {
            continue;
        }
        int32_t balance = phAbs(m_nodes[node->child2].height - m_nodes[node->child1].height);
        maxBalance = phMax(maxBalance, balance);
    }
    return maxBalance;
}

int32_t phDynamicTree::ComputeHeight(int32_t nodeId) const
{
    // Recursion depth equals the tree's height.
    const phTreeNode* node = m_nodes + nodeId;
    if (node->IsLeaf()) {
        return 0;
    }
    return 1 + phMax(ComputeHeight(node->child1), ComputeHeight(node->child2));
}

bool phDynamicTree::ValidateNode(int32_t index, int32_t parent, int32_t* leafCount) const
{
    if (index < 0 || index >= m_nodeCapacity) {
        return false;
    }
    const phTreeNode* node = m_nodes + index;
    if (node->parent != parent) {
        return false;
    }
    if (node->IsLeaf()) {
        ++*leafCount;
        // A leaf must also have no child2 and height 0.
        return node->child2 == ph_nullNode && node->height == 0;
    }
    int32_t child1 = node->child1;
    int32_t child2 = node->child2;
    if (child1 < 0 || child1 >= m_nodeCapacity || child2 < 0 || child2 >= m_nodeCapacity) {
        return false;
    }
    // The stored height must equal the recomputed one, and the box must contain both child boxes.
    if (node->height != 1 + phMax(m_nodes[child1].height, m_nodes[child2].height)) {
        return false;
    }
    if (!node->aabb.Contains(m_nodes[child1].aabb) || !node->aabb.Contains(m_nodes[child2].aabb)) {
        return false;
    }
    return ValidateNode(child1, index, leafCount) && ValidateNode(child2, index, leafCount);
}

bool phDynamicTree::Validate() const
{
    int32_t freeCount = 0;
    for (int32_t index = m_freeList; index != ph_nullNode; index = m_nodes[index].next) {
        // Counting past the capacity means the free list loops back on itself.
        if (index < 0 || index >= m_nodeCapacity || ++freeCount > m_nodeCapacity) {
            return false;
        }
    }
    // Each slot must be either in use or on the free list.
    if (m_nodeCount + freeCount != m_nodeCapacity) {
        return false;
    }
    if (m_root == ph_nullNode) {
        return m_nodeCount == 0;
    }
    int32_t leafCount = 0;
    if (!ValidateNode(m_root, ph_nullNode, &leafCount)) {
        return false;
    }
    // A tree of n leaves has n - 1 inner nodes.
    return m_nodeCount == 2 * leafCount - 1 && ComputeHeight(m_root) == GetHeight();
}
