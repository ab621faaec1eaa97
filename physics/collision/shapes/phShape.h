#pragma once
// phShape: the collision geometry of a fixture. A shape answers its child count,
// point containment, ray casts, bounding boxes and mass. Fixtures own a copy
// made by Clone in the world's block allocator; shapes built by the caller (on
// the stack) stay the caller's.

#include "physics/collision/phCollision.h"
#include "physics/common/phBlockAllocator.h"

#include <new>

// Mass properties of a shape or body.
struct phMassData {
    float mass;
    phVec2 center; // centre of mass, body frame
    float I;       // rotational inertia about the body origin
};

class phShape {
public:
    enum Type : int32_t { e_circle = 0, e_edge = 1, e_polygon = 2, e_chain = 3, e_typeCount = 4 };

    virtual ~phShape() = default;

    // A copy in a block of the class's size from the allocator.
    virtual phShape* Clone(phBlockAllocator* allocator) const = 0;
    virtual int32_t GetChildCount() const = 0;
    // True when the world point p lies inside the shape placed at xf.
    virtual bool TestPoint(const phTransform& xf, const phVec2& p) const = 0;
    // True on a hit of the given child, with the fraction and normal in output.
    virtual bool RayCast(phRayCastOutput* output, const phRayCastInput& input, const phTransform& xf,
                         int32_t childIndex) const = 0;
    // The world box of the given child placed at xf, skin included.
    virtual void ComputeAABB(phAABB* aabb, const phTransform& xf, int32_t childIndex) const = 0;
    // Mass, centre and inertia (about the body origin) for the density (kg/m^2).
    virtual void ComputeMass(phMassData* massData, float density) const = 0;

    Type GetType() const { return m_type; }

    Type m_type;
    float m_radius; // the circle's radius; the skin of polygons and edges

protected:
    // A copy of shape in a block of T's size (null when the allocator has none).
    template <typename T>
    static phShape* CloneAs(const T& shape, phBlockAllocator* allocator)
    {
        void* memory = allocator->Allocate(sizeof(T));
        return memory ? new (memory) T(shape) : nullptr;
    }
};
