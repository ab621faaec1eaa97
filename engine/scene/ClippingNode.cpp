#include "engine/scene/ClippingNode.h"

#include "engine/core/Log.h"
#include "engine/render/GLProgram.h"
#include "engine/render/GLProgramCache.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Director.h"
#include "engine/scene/detail/ClientDraw.h"

#include <algorithm>
#include <new>

namespace e2d {

namespace {

constexpr const char* kAlphaTestProgram = "ShaderPositionTextureColorAlphaTest_NoMV";
constexpr const char* kAlphaValueUniform = "E2D_alpha_value";
constexpr const char* kClearProgram = "ShaderPosition_uColor";
// A stencil mask is one unsigned int: no more levels than its bits.
constexpr GLint kMaxLayers = 32;

// The nesting level being drawn: raised before each clipping node's stencil
// and lowered after its children, so it is balanced within a frame.
GLint s_layer = -1;
// Too deep a nesting is reported once per process.
bool s_reportedTooDeep = false;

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
    Node::onEnter();
    if (_stencil) {
        _stencil->onEnter();
    }
}

void ClippingNode::onEnterTransitionDidFinish()
{
    Node::onEnterTransitionDidFinish();
    if (_stencil) {
        _stencil->onEnterTransitionDidFinish();
    }
}

void ClippingNode::onExitTransitionDidStart()
{
    if (_stencil) {
        _stencil->onExitTransitionDidStart();
    }
    Node::onExitTransitionDidStart();
}

void ClippingNode::onExit()
{
    if (_stencil) {
        _stencil->onExit();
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
    if (!_visible || !hasContent()) {
        return;
    }

    const uint32_t flags = processParentFlags(parentTransform, parentFlags);
    _director->pushMatrix(MatrixStackType::MODELVIEW);
    _director->loadMatrix(MatrixStackType::MODELVIEW, _modelViewTransform);

    // Everything below goes into the group's own queue, drawn in this order.
    _groupCommand.init(_globalZOrder);
    renderer->addCommand(&_groupCommand);
    renderer->pushGroup(_groupCommand.getRenderQueueID());

    _beforeVisitCmd.init(_globalZOrder);
    _beforeVisitCmd.func = [this] { onBeforeVisit(); };
    renderer->addCommand(&_beforeVisitCmd);

    if (_stencil) {
        if (_alphaThreshold < 1.0f) {
            if (GLProgram* program = GLProgramCache::getInstance()->getGLProgram(kAlphaTestProgram)) {
                program->use();
                program->setUniformLocationWith1f(program->getUniformLocationForName(kAlphaValueUniform),
                                                  _alphaThreshold);
                setProgram(_stencil, program);
            }
        }
        _stencil->visit(renderer, _modelViewTransform, flags);
    }

    _afterDrawStencilCmd.init(_globalZOrder);
    _afterDrawStencilCmd.func = [this] { onAfterDrawStencil(); };
    renderer->addCommand(&_afterDrawStencilCmd);

    // The children as Node::visit orders them.
    sortAllChildren();
    const ssize_t i = visitBelowZero(_children, renderer, _modelViewTransform, flags);
    if (isVisitableByVisitingCamera()) {
        draw(renderer, _modelViewTransform, flags);
    }
    visitFrom(_children, i, renderer, _modelViewTransform, flags);

    _afterVisitCmd.init(_globalZOrder);
    _afterVisitCmd.func = [this] { onAfterVisit(); };
    renderer->addCommand(&_afterVisitCmd);

    renderer->popGroup();
    _director->popMatrix(MatrixStackType::MODELVIEW);
}

// --- render time ------------------------------------------------------------------------

void ClippingNode::onBeforeVisit()
{
    ++s_layer;

    GLint stencilBits = 0;
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    _unclipped = s_layer >= std::min(stencilBits, kMaxLayers);
    if (_unclipped) {
        if (!s_reportedTooDeep) {
            s_reportedTooDeep = true;
            e2d::log("ClippingNode: nesting level %d needs more than the %d stencil bits; drawn unclipped",
                     s_layer + 1, stencilBits);
        }
        // No bit of its own: the stencil must leave no trace, and the
        // children keep only the enclosing levels' clipping.
        glGetBooleanv(GL_COLOR_WRITEMASK, _currentColorWriteMask);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &_currentDepthWriteMask);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glDepthMask(GL_FALSE);
        return;
    }

    const GLuint mask = 1u << s_layer;
    _mask_layer_le = mask | (mask - 1);

    _currentStencilEnabled = glIsEnabled(GL_STENCIL_TEST);
    GLint value = 0;
    glGetIntegerv(GL_STENCIL_WRITEMASK, &value);
    _currentStencilWriteMask = static_cast<GLuint>(value);
    glGetIntegerv(GL_STENCIL_FUNC, &value);
    _currentStencilFunc = static_cast<GLenum>(value);
    glGetIntegerv(GL_STENCIL_REF, &_currentStencilRef);
    glGetIntegerv(GL_STENCIL_VALUE_MASK, &value);
    _currentStencilValueMask = static_cast<GLuint>(value);
    glGetIntegerv(GL_STENCIL_FAIL, &value);
    _currentStencilFail = static_cast<GLenum>(value);
    glGetIntegerv(GL_STENCIL_PASS_DEPTH_FAIL, &value);
    _currentStencilPassDepthFail = static_cast<GLenum>(value);
    glGetIntegerv(GL_STENCIL_PASS_DEPTH_PASS, &value);
    _currentStencilPassDepthPass = static_cast<GLenum>(value);

    // Only this level's bit is written.
    glEnable(GL_STENCIL_TEST);
    glStencilMask(mask);

    glGetBooleanv(GL_DEPTH_WRITEMASK, &_currentDepthWriteMask);
    glDepthMask(GL_FALSE);

    // Start from an empty level: the bit 0 everywhere (1 when inverted).
    glStencilFunc(GL_NEVER, mask, mask);
    glStencilOp(_inverted ? GL_REPLACE : GL_ZERO, GL_KEEP, GL_KEEP);
    drawFullScreenQuadClearStencil();

    // The stencil's pixels never reach the colour buffer; they set (inverted:
    // clear) this level's bit.
    glStencilFunc(GL_NEVER, mask, mask);
    glStencilOp(_inverted ? GL_ZERO : GL_REPLACE, GL_KEEP, GL_KEEP);
}

void ClippingNode::onAfterDrawStencil()
{
    glDepthMask(_currentDepthWriteMask);
    if (_unclipped) {
        glColorMask(_currentColorWriteMask[0], _currentColorWriteMask[1], _currentColorWriteMask[2],
                    _currentColorWriteMask[3]);
        return;
    }
    // Content passes where this level's bit and all enclosing ones are set.
    glStencilFunc(GL_EQUAL, _mask_layer_le, _mask_layer_le);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

void ClippingNode::onAfterVisit()
{
    if (!_unclipped) {
        glStencilFunc(_currentStencilFunc, _currentStencilRef, _currentStencilValueMask);
        glStencilOp(_currentStencilFail, _currentStencilPassDepthFail, _currentStencilPassDepthPass);
        glStencilMask(_currentStencilWriteMask);
        if (!_currentStencilEnabled) {
            glDisable(GL_STENCIL_TEST);
        }
    }
    --s_layer;
}

void ClippingNode::drawFullScreenQuadClearStencil()
{
    _director->pushMatrix(MatrixStackType::MODELVIEW);
    _director->loadIdentityMatrix(MatrixStackType::MODELVIEW);
    _director->pushMatrix(MatrixStackType::PROJECTION);
    _director->loadIdentityMatrix(MatrixStackType::PROJECTION);

    if (GLProgram* program = GLProgramCache::getInstance()->getGLProgram(kClearProgram)) {
        static const GLfloat kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        static const GLfloat kCorners[8] = {-1.0f, -1.0f, 1.0f, -1.0f, 1.0f, 1.0f, -1.0f, 1.0f};
        program->use();
        program->setUniformsForBuiltins();
        program->setUniformLocationWith4fv(program->getUniformLocationForName("u_color"), kWhite, 1);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        GL::enableVertexAttribs(GL::VERTEX_ATTRIB_FLAG_POSITION);
        glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, 0, kCorners);
        glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
        detail::countDrawCall(4);
    }

    _director->popMatrix(MatrixStackType::PROJECTION);
    _director->popMatrix(MatrixStackType::MODELVIEW);
}

} // namespace e2d
