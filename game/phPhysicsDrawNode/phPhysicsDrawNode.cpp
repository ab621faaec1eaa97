/*
 * Draws a physics world as a debug overlay: draw queues one custom render command per frame, and
 * its callback onDraw sets the model-view matrix, vertex attribute, array buffer and blending
 * before drawWorld walks the world's bodies, fixtures and joints through the GLESDebugDraw. Each
 * shape's body-local points are mapped to world coordinates here with the body transform, and the
 * debug draw then scales metres to points with a ratio refreshed on every drawWorld. The debug
 * draw holds the renderer only while drawWorld runs.
 */
#include "game/phPhysicsDrawNode/phPhysicsDrawNode.h"

#include "engine/render/GLStateCache.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Director.h"
#include "game/Physics/phPhysics.h"
#include "game/phPhysicsDrawNode/GLESDebugDraw.h"
#include "physics/collision/shapes/phChainShape.h"
#include "physics/collision/shapes/phCircleShape.h"
#include "physics/collision/shapes/phEdgeShape.h"
#include "physics/collision/shapes/phPolygonShape.h"
#include "physics/dynamics/joints/phPulleyJoint.h"

#include <new>

namespace {

// Where the polygon check of drawShape says it comes from.
constexpr const char* kSourcePath = "Classes/phPhysicsDrawNode";
// Together with kSourcePath, this is the source location passed to phReportFailure when a polygon
// has more vertices than the stack buffer in drawShape can hold.
constexpr int kPolygonCheckLine = 204;

constexpr float kChainVertexRadius = 0.05f; // metres

// Activity is tested first, so an inactive body is drawn in kInactiveColor whatever its type; only
// dynamic bodies, reaching the default case, split on awake or asleep. The result refers to the
// node's static constants, so it never dangles.
const phColor& colorOf(const phBody& body)
{
    if (!body.IsActive()) {
        return phPhysicsDrawNode::kInactiveColor;
    }
    switch (body.GetType()) {
    case ph_staticBody:
        return phPhysicsDrawNode::kStaticColor;
    case ph_kinematicBody:
        return phPhysicsDrawNode::kKinematicColor;
    default:
        return body.IsAwake() ? phPhysicsDrawNode::kAwakeColor : phPhysicsDrawNode::kSleepingColor;
    }
}

} // namespace

// A failed allocation returns null instead of throwing; the world is stored before the node
// reaches initAndAutorelease, so it is already set when init runs.
phPhysicsDrawNode* phPhysicsDrawNode::create(phPhysics* world)
{
    auto* node = new (std::nothrow) phPhysicsDrawNode();
    if (!node) {
        return nullptr;
    }
    node->_world = world;
    return e2d::initAndAutorelease(node);
}

phPhysicsDrawNode::~phPhysicsDrawNode() = default;

bool phPhysicsDrawNode::init()
{
    // Only the shape bit is set, so drawWorld skips joints until a caller adds e_jointBit through
    // getDebugDraw().
    _debugDraw.reset(new (std::nothrow) GLESDebugDraw());
    if (!_debugDraw) {
        return false;
    }
    _debugDraw->SetFlags(phDraw::e_shapeBit);
    return true;
}

void phPhysicsDrawNode::draw(e2d::Renderer* renderer, const e2d::Mat4& transform, uint32_t flags)
{
    // The base draw runs first; with a null renderer no command is queued and nothing is drawn
    // this frame.
    Node::draw(renderer, transform, flags);
    if (!renderer) {
        return;
    }
    _command.init(_globalZOrder);
    // The lambda copies transform because the command runs after draw returns; it captures this,
    // so the node must outlive its queued command.
    _command.func = [this, renderer, transform]() { onDraw(renderer, transform); };
    renderer->addCommand(&_command);
}

void phPhysicsDrawNode::onDraw(e2d::Renderer* renderer, const e2d::Mat4& transform)
{
    // Push then load replaces the model-view top with the node's transform instead of multiplying
    // it, and the pop at the end restores it for later commands.
    _director->pushMatrix(e2d::MatrixStackType::MODELVIEW);
    _director->loadMatrix(e2d::MatrixStackType::MODELVIEW, transform);
    e2d::GL::enableVertexAttribs(e2d::GL::VERTEX_ATTRIB_FLAG_POSITION);
    // Client-side vertex arrays, and fills meant for premultiplied blending.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    e2d::GL::blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // The renderer is attached only around drawWorld, so draw-call counts go to the renderer
    // running this command and no pointer to it stays behind.
    _debugDraw->setRenderer(renderer);
    drawWorld();
    _debugDraw->setRenderer(nullptr);
    _director->popMatrix(e2d::MatrixStackType::MODELVIEW);
}

void phPhysicsDrawNode::drawWorld()
{
    // The node does not retain the world, so a world destroyed since create must be detected here
    // rather than dereferenced.
    if (!_debugDraw || !phPhysics::isAlive(_world)) {
        return;
    }
    // Read every frame, so a change to the pixels-per-metre value takes effect on the next draw.
    _debugDraw->setRatio(phPhysics::getPixelsPerMeter());
    const uint32_t flags = _debugDraw->GetFlags();
    if (flags & phDraw::e_shapeBit) {
        for (const phBody* body = _world->GetBodyList(); body; body = body->GetNext()) {
            const phTransform& xf = body->GetTransform();
            const phColor& color = colorOf(*body);
            for (const phFixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext()) {
                drawShape(fixture, xf, color);
            }
        }
    }
    if (flags & phDraw::e_jointBit) {
        for (const phJoint* joint = _world->GetJointList(); joint; joint = joint->GetNext()) {
            drawJoint(joint);
        }
    }
}

void phPhysicsDrawNode::drawJoint(const phJoint* joint)
{
    if (!_debugDraw || !joint) {
        return;
    }
    const phVec2 anchorA = joint->GetAnchorA();
    const phVec2 anchorB = joint->GetAnchorB();
    // The static_cast relies on GetType reporting a pulley only for phPulleyJoint objects.
    if (joint->GetType() == e_pulleyJoint) {
        const auto* pulley = static_cast<const phPulleyJoint*>(joint);
        const phVec2 groundA = pulley->GetGroundAnchorA();
        const phVec2 groundB = pulley->GetGroundAnchorB();
        _debugDraw->DrawSegment(groundA, anchorA, kJointColor);
        _debugDraw->DrawSegment(groundB, anchorB, kJointColor);
        _debugDraw->DrawSegment(groundA, groundB, kJointColor);
        return;
    }
    // Any other joint gives three segments: each body's origin to its anchor, then anchor to
    // anchor.
    const phVec2 originA = joint->GetBodyA()->GetPosition();
    const phVec2 originB = joint->GetBodyB()->GetPosition();
    _debugDraw->DrawSegment(originA, anchorA, kJointColor);
    _debugDraw->DrawSegment(anchorA, anchorB, kJointColor);
    _debugDraw->DrawSegment(originB, anchorB, kJointColor);
}

void phPhysicsDrawNode::drawShape(const phFixture* fixture, const phTransform& xf, const phColor& color)
{
    switch (fixture->GetType()) {
    case phShape::e_circle: {
        const auto* circle = static_cast<const phCircleShape*>(fixture->GetShape());
        // The body's rotation applied to the unit x axis gives the axis line the solid circle
        // shows, so the circle's spin is visible.
        _debugDraw->DrawSolidCircle(phMul(xf, circle->m_p), circle->m_radius, phMul(xf.q, phVec2(1.0f, 0.0f)),
                                    color);
        break;
    }
    case phShape::e_edge: {
        const auto* edge = static_cast<const phEdgeShape*>(fixture->GetShape());
        _debugDraw->DrawSegment(phMul(xf, edge->m_vertex1), phMul(xf, edge->m_vertex2), color);
        break;
    }
    case phShape::e_polygon: {
        const auto* polygon = static_cast<const phPolygonShape*>(fixture->GetShape());
        const int32_t count = polygon->m_count;
        // Oversized polygons are reported and skipped, because the stack array below holds only
        // ph_maxPolygonVertices points.
        if (count > ph_maxPolygonVertices) {
            phReportFailure("vertexCount <= ph_maxPolygonVertices", kSourcePath, kPolygonCheckLine);
            break;
        }
        phVec2 vertices[ph_maxPolygonVertices];
        for (int32_t i = 0; i < count; ++i) {
            vertices[i] = phMul(xf, polygon->m_vertices[i]);
        }
        _debugDraw->DrawSolidPolygon(vertices, count, color);
        break;
    }
    case phShape::e_chain: {
        const auto* chain = static_cast<const phChainShape*>(fixture->GetShape());
        // A chain of n vertices gives n-1 segments; with 4 vertices there are 3 segments and 3
        // circles, the last vertex gets no circle, and a chain of 0 or 1 vertices draws nothing.
        for (int32_t i = 0; i + 1 < chain->m_count; ++i) {
            const phVec2 p = phMul(xf, chain->m_vertices[i]);
            const phVec2 q = phMul(xf, chain->m_vertices[i + 1]);
            _debugDraw->DrawSegment(p, q, color);
            _debugDraw->DrawCircle(p, kChainVertexRadius, color);
        }
        break;
    }
    // Other shape types are not drawn.
    default:
        break;
    }
}
