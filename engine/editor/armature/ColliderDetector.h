#pragma once
// ColliderDetector: the collision contours of a bone's sprite display. Each
// contour of the display's texture record gets a ColliderBody whose
// calculated vertices are the contour's vertices in the armature's space,
// recomputed on every transform change while the detector is active (the
// display manager activates the collider of the display it shows).
//
// The detector retains its bodies, a body its contour; the detector refers
// to its bone without retaining it. Main thread only.

#include "engine/core/Mat4.h"
#include "engine/core/Ref.h"
#include "engine/core/Vec2.h"
#include "engine/core/Vector.h"

#include <vector>

namespace editor {

class Bone;
class ContourData;

class ColliderBody : public e2d::Ref {
public:
    // Retains the contour; one (0, 0) calculated vertex per contour vertex.
    explicit ColliderBody(ContourData* contourData);
    ~ColliderBody() override;

    virtual const std::vector<e2d::Vec2>& getCalculatedVertexList() const { return _calculatedVertexList; }
    ContourData* getContourData() const { return _contourData; }

private:
    friend class ColliderDetector;

    std::vector<e2d::Vec2> _calculatedVertexList;
    ContourData* _contourData = nullptr;
};

class ColliderDetector : public e2d::Ref {
public:
    // Autoreleased; null when memory runs out.
    static ColliderDetector* create();
    static ColliderDetector* create(Bone* bone);

    ColliderDetector() = default;

    // Empties the body list; true.
    virtual bool init();
    virtual bool init(Bone* bone);
    virtual void setBone(Bone* bone) { _bone = bone; }
    virtual Bone* getBone() const { return _bone; }

    // A body for the contour (ignored when null).
    void addContourData(ContourData* contourData);
    void addContourDataList(const e2d::Vector<ContourData*>& contourDataList);
    void setActive(bool active) { _active = active; }
    bool getActive() const { return _active; }
    const e2d::Vector<ColliderBody*>& getColliderBodyList() const { return _colliderBodyList; }
    // While active: every body's contour transformed by `transform`.
    void updateTransform(const e2d::Mat4& transform);

protected:
    e2d::Vector<ColliderBody*> _colliderBodyList;
    Bone* _bone = nullptr;
    bool _active = false;
};

} // namespace editor
