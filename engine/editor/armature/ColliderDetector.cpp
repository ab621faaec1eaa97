/*
 * Builds a detector's collider bodies, one per contour record, and recomputes their vertices from
 * a transform. Each body retains its contour, and the detector's body list keeps the bodies. A
 * detector must be active before updateTransform does anything, and until the first update a
 * body's calculated vertices are all (0, 0).
 */
#include "engine/editor/armature/ColliderDetector.h"

#include "engine/core/AffineTransform.h"
#include "engine/editor/armature/ArmatureData.h"

#include <new>

namespace editor {

ColliderBody::ColliderBody(ContourData* contourData) : _contourData(contourData)
{
    E2D_SAFE_RETAIN(_contourData);
    if (_contourData) {
        // One zero vertex per contour vertex, so getCalculatedVertexList has the contour's length
        // even before any update.
        _calculatedVertexList.assign(_contourData->vertexList.size(), e2d::Vec2::ZERO);
    }
}

ColliderBody::~ColliderBody()
{
    E2D_SAFE_RELEASE(_contourData);
}

ColliderDetector* ColliderDetector::create()
{
    return create(nullptr);
}

ColliderDetector* ColliderDetector::create(Bone* bone)
{
    return e2d::initAndAutorelease(new (std::nothrow) ColliderDetector(), bone);
}

bool ColliderDetector::init()
{
    _colliderBodyList.clear();
    return true;
}

bool ColliderDetector::init(Bone* bone)
{
    // Clears any bodies left from an earlier init before binding the bone, so this always returns
    // true.
    init();
    setBone(bone);
    return true;
}

void ColliderDetector::addContourData(ContourData* contourData)
{
    if (!contourData) {
        return;
    }
    auto* body = new (std::nothrow) ColliderBody(contourData);
    if (body) {
        _colliderBodyList.pushBack(body);
        // Drops the creation reference and leaves the body to the list.
        body->release();
    }
}

void ColliderDetector::addContourDataList(const e2d::Vector<ContourData*>& contourDataList)
{
    for (ContourData* contour : contourDataList) {
        addContourData(contour);
    }
}

void ColliderDetector::updateTransform(const e2d::Mat4& transform)
{
    // An inactive detector keeps the vertices of its last active update.
    if (!_active) {
        return;
    }
    for (ColliderBody* body : _colliderBodyList) {
        const std::vector<e2d::Vec2>& vertices = body->_contourData->vertexList;
        // The contour is shared and could have grown since the body was made.
        body->_calculatedVertexList.resize(vertices.size());
        for (size_t i = 0; i < vertices.size(); ++i) {
            // For example, a transform that only translates by (10, 5) maps vertex (1, 2) to (11,
            // 7).
            body->_calculatedVertexList[i] = e2d::PointApplyTransform(vertices[i], transform);
        }
    }
}

} // namespace editor
