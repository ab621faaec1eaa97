/*
 * Clips a node's children to what its stencil tree draws. During visit, the node's StencilLevel
 * queues stencil-state changes around the stencil and the children. The stencil is retained but is
 * not a child, so the life-cycle handlers pass enter and exit events on to it: it enters after
 * this node and exits before it. Each visit may switch the whole stencil tree to the alpha-test
 * program.
 */
#include "engine/scene/ClippingNode.h"

#include "engine/render/GLProgram.h"
#include "engine/render/GLProgramCache.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Director.h"

#include <new>

namespace e2d {

namespace {

constexpr const char* kAlphaTestProgram = "ShaderPositionTextureColorAlphaTest_NoMV";
constexpr const char* kAlphaValueUniform = "E2D_alpha_value";

} // namespace

ClippingNode* ClippingNode::create(Node* stencil)
{
    return initAndAutorelease(new (std::nothrow) ClippingNode(), stencil);
}

ClippingNode::~ClippingNode()
{
    if (_stencil) {
        _stencil->stopAllActions();
        _stencil->release();
    }
}

bool ClippingNode::init()
{
    return init(nullptr);
}

bool ClippingNode::init(Node* stencil)
{
    replaceLink(_stencil, stencil);
    _alphaThreshold = 1.0f;
    _inverted = false;
    return true;
}

bool ClippingNode::hasContent() const
{
    return !_children.empty();
}

// --- life cycle -------------------------------------------------------------------------

void ClippingNode::onEnter()
{
    const Hold holdThis(this);
    Node::onEnter();
    // The stencil as it is now (a handler may have set another), held across
    // its own handlers; not when this node was removed while it entered.
    if (Node* stencil = _stencil) {
        const Hold holdStencil(stencil);
        // Entered only while this node is still running, and not again if the stencil is already
        // running.
        if (_running && !stencil->isRunning()) {
            stencil->onEnter();
        }
    }
}

void ClippingNode::onEnterTransitionDidFinish()
{
    const Hold holdThis(this);
    Node::onEnterTransitionDidFinish();
    if (Node* stencil = _stencil) {
        const Hold holdStencil(stencil);
        stencil->onEnterTransitionDidFinish();
    }
}

void ClippingNode::onExitTransitionDidStart()
{
    const Hold holdThis(this);
    if (Node* stencil = _stencil) {
        const Hold holdStencil(stencil);
        stencil->onExitTransitionDidStart();
    }
    Node::onExitTransitionDidStart();
}

void ClippingNode::onExit()
{
    const Hold holdThis(this);
    if (Node* stencil = _stencil) {
        const Hold holdStencil(stencil);
        // Skips a stencil that is not running or is already exiting, so it never gets onExit
        // twice.
        if (stencil->isRunning() && !stencil->isExiting()) {
            stencil->onExit();
        }
    }
    Node::onExit();
}

// --- visit ------------------------------------------------------------------------------

void ClippingNode::setProgram(Node* node, GLProgram* program)
{
    node->setGLProgram(program);
    for (Node* child : node->getChildren()) {
        setProgram(child, program);
    }
}

void ClippingNode::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    // Without children nothing is queued at all, so an empty clipping node leaves the stencil
    // buffer untouched.
    if (!_visible || !hasContent()) {
        return;
    }

    const uint32_t flags = processParentFlags(parentTransform, parentFlags);
    _director->pushMatrix(MatrixStackType::MODELVIEW);
    // The modelview stack holds this node's transform while the stencil and children are visited;
    // it is popped after queueEnd.
    _director->loadMatrix(MatrixStackType::MODELVIEW, _modelViewTransform);

    // Everything below goes into the level's render group, drawn in this order.
    _level.queueBegin(renderer, _globalZOrder, _director, _inverted, "ClippingNode");

    if (_stencil) {
        if (_alphaThreshold < 1.0f) {
            // The program is shared through the cache. Its threshold uniform is set on each visit,
            // and the program replaces the one on every node of the stencil tree.
            if (GLProgram* program = GLProgramCache::getInstance()->getGLProgram(kAlphaTestProgram)) {
                program->use();
                program->setUniformLocationWith1f(program->getUniformLocationForName(kAlphaValueUniform),
                                                  _alphaThreshold);
                setProgram(_stencil, program);
            }
        }
        _stencil->visit(renderer, _modelViewTransform, flags);
    }

    _level.queueAfterStencil(renderer, _globalZOrder);

    // The children as Node::visit orders them.
    sortAllChildren();
    // The index from visitBelowZero is where visitFrom resumes, so the node's own draw falls
    // between the negative-z children and the rest.
    const ssize_t i = visitBelowZero(_children, renderer, _modelViewTransform, flags);
    if (isVisitableByVisitingCamera()) {
        draw(renderer, _modelViewTransform, flags);
    }
    visitFrom(_children, i, renderer, _modelViewTransform, flags);

    _level.queueEnd(renderer, _globalZOrder);
    _director->popMatrix(MatrixStackType::MODELVIEW);
}

} // namespace e2d
