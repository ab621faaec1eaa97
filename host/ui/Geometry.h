/*
 * Defines plain value types with public fields; none of them checks its values, so negative sizes
 * or out-of-range colour components are kept as given. Equality is exact for points, sizes,
 * rectangles, insets and fonts. Colours compare within 1e-4 per component, and transforms within
 * 1e-9 per field.
 */
#pragma once
// The value types of the headless view tree: points, sizes and rectangles in
// points (doubles), edge insets, colours (components 0-1), a 2D affine
// transform and a font description.

#include <cmath>

namespace host {
namespace ui {

struct Point {
    double x = 0;
    double y = 0;
    Point() = default;
    Point(double px, double py) : x(px), y(py) {}
    bool operator==(const Point& o) const { return x == o.x && y == o.y; }
    bool operator!=(const Point& o) const { return !(*this == o); }
};

struct Size {
    double width = 0;
    double height = 0;
    Size() = default;
    Size(double w, double h) : width(w), height(h) {}
    bool operator==(const Size& o) const { return width == o.width && height == o.height; }
    bool operator!=(const Size& o) const { return !(*this == o); }
};

struct Rect {
    Point origin;
    Size size;
    Rect() = default;
    Rect(double x, double y, double w, double h) : origin(x, y), size(w, h) {}
    Rect(Point o, Size s) : origin(o), size(s) {}

    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    // For Rect(10, 20, 30, 40), midX = 10 + 15 = 25 and midY = 20 + 20 = 40.
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    Point center() const { return Point(midX(), midY()); }
    // The rectangle is half-open: Rect(0, 0, 10, 10) contains (0, 0) but not (10, 5); a zero width
    // or height contains no point.
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    bool operator==(const Rect& o) const { return origin == o.origin && size == o.size; }
    bool operator!=(const Rect& o) const { return !(*this == o); }
};

struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    EdgeInsets() = default;
    // Arguments are in top, left, bottom, right order, unlike the field order one might expect
    // from the name.
    EdgeInsets(double t, double l, double b, double r) : top(t), left(l), bottom(b), right(r) {}
    bool operator==(const EdgeInsets& o) const
    {
        return top == o.top && left == o.left && bottom == o.bottom && right == o.right;
    }
};

struct Color {
    float r = 0;
    float g = 0;
    float b = 0;
    // A default-constructed Color is transparent black, because alpha starts at 0.
    float a = 0;
    Color() = default;
    Color(float red, float green, float blue, float alpha) : r(red), g(green), b(blue), a(alpha) {}
    // Components given out of 255.
    static Color rgb255(float red, float green, float blue, float alpha = 1)
    {
        // Alpha is not divided: rgb255(255, 128, 0) gives (1, about 0.502, 0, 1).
        return Color(red / 255.0f, green / 255.0f, blue / 255.0f, alpha);
    }
    static Color white(float w, float alpha = 1) { return Color(w, w, w, alpha); }
    static Color whiteColor() { return Color(1, 1, 1, 1); }
    static Color blackColor() { return Color(0, 0, 0, 1); }
    static Color clearColor() { return Color(0, 0, 0, 0); }
    static Color grayColor() { return Color(0.5f, 0.5f, 0.5f, 1); }
    static Color lightGrayColor() { return Color(2.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f, 1); }
    static Color darkGrayColor() { return Color(1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f, 1); }
    static Color redColor() { return Color(1, 0, 0, 1); }
    static Color greenColor() { return Color(0, 1, 0, 1); }
    Color withAlpha(float alpha) const { return Color(r, g, b, alpha); }
    bool operator==(const Color& o) const
    {
        // The tolerance lets a colour built by rgb255 equal the same fractions written directly,
        // despite float rounding; it is not transitive.
        auto near = [](float p, float q) { return std::fabs(p - q) < 1e-4f; };
        return near(r, o.r) && near(g, o.g) && near(b, o.b) && near(a, o.a);
    }
    bool operator!=(const Color& o) const { return !(*this == o); }
};

struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    static AffineTransform identity() { return AffineTransform(); }
    // Rotation by `radians` (positive turns clockwise on screen, as y grows down).
    static AffineTransform rotation(double radians)
    {
        AffineTransform t;
        // rotation(π/2) gives a ≈ 0, b = 1, c = -1, d ≈ 0, with no translation; rotationAngle then
        // returns atan2(1, ~0) = π/2.
        t.a = std::cos(radians);
        t.b = std::sin(radians);
        t.c = -t.b;
        t.d = t.a;
        return t;
    }
    // The test is exact, so rotation(2π) is not isIdentity() (sin leaves a tiny nonzero b), yet it
    // compares == to identity() within 1e-9.
    bool isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && tx == 0 && ty == 0; }
    // Reads only a and b, in the range (-π, π]: rotation(3π/2) reports -π/2.
    double rotationAngle() const { return std::atan2(b, a); }
    bool operator==(const AffineTransform& o) const
    {
        auto near = [](double p, double q) { return std::fabs(p - q) < 1e-9; };
        return near(a, o.a) && near(b, o.b) && near(c, o.c) && near(d, o.d) && near(tx, o.tx) && near(ty, o.ty);
    }
};

// A system font: point size, weight value (0 regular) and the bold face.
struct Font {
    // A default Font is 17 points, weight 0, not bold.
    double size = 17;
    double weight = 0;
    bool bold = false;
    // system never sets bold; boldSystem below sets bold but leaves weight at 0.
    static Font system(double pointSize, double weightValue = 0)
    {
        Font f;
        f.size = pointSize;
        f.weight = weightValue;
        return f;
    }
    static Font boldSystem(double pointSize)
    {
        Font f = system(pointSize);
        f.bold = true;
        return f;
    }
    bool operator==(const Font& o) const { return size == o.size && weight == o.weight && bold == o.bold; }
};

enum class TextAlignment { Left, Center, Right };

} // namespace ui
} // namespace host
