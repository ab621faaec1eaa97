#pragma once
// ClippingNode: shows its children only where its stencil node draws (or,
// inverted, only where it does not). The stencil is an ordinary node tree
// (retained, not a child) drawn into the GL stencil buffer instead of the
// colour buffer. Each nesting level of clipping nodes uses one bit of the
// stencil buffer, so nested content shows only where all enclosing stencils
// drew. With an alpha threshold below 1, stencil pixels whose alpha is not
// above it do not count (the stencil tree keeps the alpha-test program).
//
// All work is queued during the visit: the node's stencil level
// (detail::StencilLevel) holds its commands in a render group of their own
// and switches the stencil state before the stencil, after it and after the
// children. The levels are shared with the clipping layouts, so
// the two nest in one another. Nesting deeper than the surface's stencil
// bits is logged once; such a level draws its children without clipping of
// its own.
//
// create() answers an autoreleased node. Main thread only.

#include "engine/scene/Node.h"
#include "engine/scene/detail/StencilLevel.h"

namespace e2d {

class GLProgram;

class ClippingNode : public Node {
public:
    // Autoreleased; null when init fails. The stencil may be null: then no
    // stencil is drawn (the children show nowhere, or everywhere inverted).
    static ClippingNode* create(Node* stencil = nullptr);

    // Stops the stencil's actions and releases it.
    ~ClippingNode() override;

    // init(null).
    bool init() override;
    // Keeps the stencil (retained), alpha threshold 1, not inverted; true.
    virtual bool init(Node* stencil);
    // True when the node has children; without any nothing is drawn, not
    // even the stencil.
    virtual bool hasContent() const;

    Node* getStencil() const { return _stencil; }
    // 0 … 1; 1 means every drawn stencil pixel counts.
    float getAlphaThreshold() const { return _alphaThreshold; }
    void setAlphaThreshold(float alphaThreshold) { _alphaThreshold = alphaThreshold; }
    bool isInverted() const { return _inverted; }
    void setInverted(bool inverted) { _inverted = inverted; }

    // The stencil is not a child: it enters and exits with this node, so its
    // actions and scheduled work run while this node is in the running scene.
    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExitTransitionDidStart() override;
    void onExit() override;

    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;

protected:
    ClippingNode() = default;

    // Gives `node` and all its descendants `program`.
    static void setProgram(Node* node, GLProgram* program);

    Node* _stencil = nullptr;
    float _alphaThreshold = 0.0f;
    bool _inverted = false;

    // This node's stencil level and the commands that switch it.
    detail::StencilLevel _level;
};

} // namespace e2d
