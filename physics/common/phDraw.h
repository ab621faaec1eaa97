#pragma once
// phDraw: the debug-draw interface. The engine never draws by itself; a host
// implements these operations (in physics coordinates, metres) and walks the
// world with them. The flags say what the host wants drawn.

#include "physics/common/phMath.h"

// A colour as red, green and blue in [0, 1]; each primitive chooses its alpha.
struct phColor {
    phColor() = default;
    constexpr phColor(float rIn, float gIn, float bIn) : r(rIn), g(gIn), b(bIn) {}
    float r, g, b;
};

class phDraw {
public:
    enum {
        e_shapeBit = 0x0001,        // shapes
        e_jointBit = 0x0002,        // joint connections
        e_aabbBit = 0x0004,         // broad-phase boxes
        e_pairBit = 0x0008,         // broad-phase pairs
        e_centerOfMassBit = 0x0010, // centres of mass
    };

    phDraw() = default;
    virtual ~phDraw() = default;

    void SetFlags(uint32_t flags) { m_drawFlags = flags; }
    uint32_t GetFlags() const { return m_drawFlags; }
    void AppendFlags(uint32_t flags) { m_drawFlags |= flags; }
    void ClearFlags(uint32_t flags) { m_drawFlags &= ~flags; }

    // A closed polygon outline, counter-clockwise.
    virtual void DrawPolygon(const phVec2* vertices, int32_t vertexCount, const phColor& color) = 0;
    // A filled closed polygon.
    virtual void DrawSolidPolygon(const phVec2* vertices, int32_t vertexCount, const phColor& color) = 0;
    virtual void DrawCircle(const phVec2& center, float radius, const phColor& color) = 0;
    // A filled circle with a radius line along axis (a unit vector).
    virtual void DrawSolidCircle(const phVec2& center, float radius, const phVec2& axis, const phColor& color) = 0;
    virtual void DrawSegment(const phVec2& p1, const phVec2& p2, const phColor& color) = 0;
    // A transform's frame: its x and y axes from its position.
    virtual void DrawTransform(const phTransform& xf) = 0;

protected:
    uint32_t m_drawFlags = 0;
};
