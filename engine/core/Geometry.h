#pragma once
// Size and Rect: the sizes and axis-aligned rectangles of the scene graph, in
// points unless a caller says pixels, with the brace-text forms read from
// sprite sheets and editor files: "{x,y}", "{w,h}" and "{{x,y},{w,h}}".
// Plain value types. A rectangle's minimum corner is its origin, its maximum
// corner origin + size; negative sizes are not normalised.

#include "engine/core/Vec2.h"

#include <string>

namespace e2d {

class Size {
public:
    float width = 0.0f;
    float height = 0.0f;

    constexpr Size() = default;
    constexpr Size(float w, float h) : width(w), height(h) {}
    constexpr explicit Size(const Vec2& point) : width(point.x), height(point.y) {}
    constexpr Size(const Size&) = default;
    Size& operator=(const Size&) = default;
    constexpr explicit operator Vec2() const { return Vec2(width, height); }

    void setSize(float w, float h)
    {
        width = w;
        height = h;
    }
    // Each component differs by less than FLT_EPSILON.
    bool equals(const Size& target) const;

    constexpr Size operator+(const Size& right) const { return Size(width + right.width, height + right.height); }
    constexpr Size operator-(const Size& right) const { return Size(width - right.width, height - right.height); }
    constexpr Size operator*(float a) const { return Size(width * a, height * a); }
    constexpr Size operator/(float a) const { return Size(width / a, height / a); }
    // Exact comparison; see equals() for the tolerant one.
    constexpr bool operator==(const Size& s) const { return width == s.width && height == s.height; }
    constexpr bool operator!=(const Size& s) const { return !(*this == s); }

    static const Size ZERO;
};

class Rect {
public:
    Vec2 origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(float x, float y, float width, float height) : origin(x, y), size(width, height) {}
    constexpr Rect(const Vec2& pos, const Size& dimension) : origin(pos), size(dimension) {}
    constexpr Rect(const Rect&) = default;
    Rect& operator=(const Rect&) = default;

    void setRect(float x, float y, float width, float height)
    {
        origin.set(x, y);
        size.setSize(width, height);
    }

    float getMinX() const { return origin.x; }
    float getMidX() const { return origin.x + size.width / 2.0f; }
    float getMaxX() const { return origin.x + size.width; }
    float getMinY() const { return origin.y; }
    float getMidY() const { return origin.y + size.height / 2.0f; }
    float getMaxY() const { return origin.y + size.height; }

    // Origins equal by Vec2::equals, width and height each within FLT_EPSILON.
    bool equals(const Rect& rect) const;
    // All four edges belong to the rectangle.
    bool containsPoint(const Vec2& point) const;
    // Rectangles that only touch along an edge or at a corner intersect.
    bool intersectsRect(const Rect& rect) const;
    // The smallest rectangle holding both.
    Rect unionWithRect(const Rect& rect) const;

    constexpr bool operator==(const Rect& r) const { return origin == r.origin && size == r.size; }
    constexpr bool operator!=(const Rect& r) const { return !(*this == r); }

    static const Rect ZERO;
};

// "{x,y}"; Vec2::ZERO when malformed.
Vec2 PointFromString(const std::string& text);
// "{w,h}"; Size::ZERO when malformed.
Size SizeFromString(const std::string& text);
// "{{x,y},{w,h}}"; Rect::ZERO when malformed.
Rect RectFromString(const std::string& text);

} // namespace e2d
