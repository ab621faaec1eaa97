#include "game/Node/NodeNesting.h"

#include "engine/scene/ClippingNode.h"
#include "engine/scene/ProtectedNode.h"
#include "engine/widgets/ScrollView.h"
#include "game/LuaBase/LuaBinding.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

namespace NodeNesting {

namespace {

// Counting stops here: deeper is too deep, whatever the exact number.
constexpr int kCountLimit = kMaxNodeNesting + 1;

// The clipping nodes the scripts made, with their stencils, both ways (a
// stencil may serve several). Keyed by the e2d::Ref base, as objects die.
struct Stencils {
    std::unordered_map<const e2d::Ref*, const e2d::Node*> stencilOf;
    std::unordered_map<const e2d::Ref*, std::vector<const e2d::ClippingNode*>> clipsOf;
};

// Never destroyed: objects may die during the exit.
Stencils& stencils()
{
    static Stencils* held = new Stencils();
    return *held;
}

// The node a child added to `parent` really lands under.
const e2d::Node* landingParent(const e2d::Node* parent)
{
    if (auto* scroll = dynamic_cast<const e2d::ui::ScrollView*>(parent)) {
        if (scroll->getInnerContainer()) {
            return scroll->getInnerContainer();
        }
    }
    return parent;
}

// Levels from `node` up to its root, `node` and the root included (a
// stencil's clipping nodes go on above it), with at most `budget` counted;
// `budget` when the walk meets `avoid` (which would then be its own
// ancestor).
int depthWithin(const e2d::Node* node, int budget, const e2d::Node* avoid)
{
    const Stencils& held = stencils();
    int depth = 0;
    while (node && depth < budget) {
        if (node == avoid) {
            return budget;
        }
        ++depth;
        if (const e2d::Node* parent = node->getParent()) {
            node = parent;
            continue;
        }
        // A root: the stencil of a clipping node goes on above it.
        auto clips = held.clipsOf.find(node);
        if (clips == held.clipsOf.end()) {
            break;
        }
        int above = 0;
        for (const e2d::ClippingNode* clip : clips->second) {
            above = std::max(above, depthWithin(clip, budget - depth, avoid));
        }
        return depth + above;
    }
    return depth;
}

} // namespace

int heightOf(const e2d::Node* node)
{
    if (!node) {
        return 0;
    }
    // Depth first with a stack of its own: the tree may be deeper than the
    // call stack could follow.
    std::vector<std::pair<const e2d::Node*, int>> pending{{node, 1}};
    int height = 0;
    while (!pending.empty()) {
        const auto [current, level] = pending.back();
        pending.pop_back();
        height = std::max(height, level);
        if (height >= kCountLimit) {
            break;
        }
        // The node's own children (a scroll view shows its inner container's
        // as its own: those are found through the protected children).
        for (const e2d::Node* child : current->e2d::Node::getChildren()) {
            pending.emplace_back(child, level + 1);
        }
        if (auto* protectedNode = dynamic_cast<const e2d::ProtectedNode*>(current)) {
            for (const e2d::Node* child : protectedNode->getProtectedChildren()) {
                pending.emplace_back(child, level + 1);
            }
        }
        if (auto* clip = dynamic_cast<const e2d::ClippingNode*>(current)) {
            if (clip->getStencil()) {
                pending.emplace_back(clip->getStencil(), level + 1);
            }
        }
    }
    return height;
}

bool checkNesting(lua_State* L, const e2d::Node* parent, const e2d::Node* child, const char* expression,
                  const char* file, int line)
{
    // Walking up from the parent must not meet the child: through a stencil
    // it could, and the tree would then be its own subtree.
    const int depth = depthWithin(landingParent(parent), kCountLimit, child);
    if (depth + heightOf(child) <= kMaxNodeNesting) {
        return true;
    }
    reportCppError(L, expression, file, line);
    return false;
}

bool checkStencil(lua_State* L, const e2d::Node* stencil, const char* expression, const char* file, int line)
{
    if (heightOf(stencil) < kMaxNodeNesting) {
        return true;
    }
    reportCppError(L, expression, file, line);
    return false;
}

void noteStencil(const e2d::ClippingNode* clip, const e2d::Node* stencil)
{
    Stencils& held = stencils();
    held.stencilOf[clip] = stencil;
    held.clipsOf[stencil].push_back(clip);
}

void forget(const e2d::Ref* ref)
{
    Stencils& held = stencils();
    if (held.stencilOf.empty()) {
        return;
    }
    auto stencil = held.stencilOf.find(ref);
    if (stencil != held.stencilOf.end()) {
        auto clips = held.clipsOf.find(stencil->second);
        if (clips != held.clipsOf.end()) {
            auto& list = clips->second;
            list.erase(std::remove_if(list.begin(), list.end(),
                                      [ref](const e2d::ClippingNode* clip) {
                                          return static_cast<const e2d::Ref*>(clip) == ref;
                                      }),
                       list.end());
            if (list.empty()) {
                held.clipsOf.erase(clips);
            }
        }
        held.stencilOf.erase(stencil);
    }
    held.clipsOf.erase(ref);
}

} // namespace NodeNesting
