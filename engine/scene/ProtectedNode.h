#pragma once
// ProtectedNode: a node with a second list of children, the protected
// children, that belong to the node's own make-up (a widget's background,
// label or inner container) rather than to its user. They are sorted,
// visited, entered, exited, cleaned up and coloured together with the
// ordinary children, but the ordinary child operations (addChild,
// getChildByTag, getChildren, removeAllChildren) never see them. Protected
// children are retained by the list. Main thread only.

#include "engine/scene/Node.h"

namespace e2d {

class ProtectedNode : public Node {
public:
    // Autoreleased; null when init fails.
    static ProtectedNode* create();

    // Protected children that outlive the node lose their parent.
    ~ProtectedNode() override;

    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;
    void onExitTransitionDidStart() override;
    void cleanup() override;
    // Draw order: ordinary children below zero, protected children below
    // zero, the node, protected children at zero or above, ordinary children
    // at zero or above. A node the visiting camera may not draw skips its
    // whole subtree.
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    // Protected children always receive the displayed values, whether or not
    // the cascade is on.
    void updateDisplayedOpacity(uint8_t parentOpacity) override;
    void updateDisplayedColor(const Color3B& parentColor) override;

    // The same refusals as addChild (null child, child with a parent, cycle).
    virtual void addProtectedChild(Node* child);
    virtual void addProtectedChild(Node* child, int localZOrder);
    virtual void addProtectedChild(Node* child, int localZOrder, int tag);
    virtual Node* getProtectedChildByTag(int tag);
    virtual void removeProtectedChild(Node* child, bool cleanup = true);
    virtual void removeProtectedChildByTag(int tag, bool cleanup = true);
    virtual void removeAllProtectedChildren();
    virtual void removeAllProtectedChildrenWithCleanup(bool cleanup);
    virtual void reorderProtectedChild(Node* child, int localZOrder);
    virtual void sortAllProtectedChildren();

    const Vector<Node*>& getProtectedChildren() const { return _protectedChildren; }

protected:
    ProtectedNode() = default;

    void disableCascadeOpacity() override;
    void disableCascadeColor() override;

    // The ordered half of visit, for subclasses that process their flags
    // and wrap the drawing themselves: sorts both lists, then visits them
    // and draws this node in visit's draw order under `transform`.
    void visitInDrawOrder(Renderer* renderer, const Mat4& transform, uint32_t flags);

    Vector<Node*> _protectedChildren;
    bool _reorderProtectedChildDirty = false;
};

} // namespace e2d
