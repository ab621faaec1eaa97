/*
 * Size and Rect comparisons and set operations, plus parsers that read a point, size or rect from
 * brace text such as "{1,2}" or "{{1,2},{3,4}}". All three parsers go through splitWithForm and
 * pairFromString, and any malformed text gives the zero value of the type.
 */
#include "engine/core/Geometry.h"

#include "engine/core/Utils.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace e2d {

const Size Size::ZERO(0.0f, 0.0f);
const Rect Rect::ZERO(0.0f, 0.0f, 0.0f, 0.0f);

bool Size::equals(const Size& target) const
{
    // Absolute tolerance of FLT_EPSILON per dimension; from 2 upward floats are spaced wider than
    // that, so there it amounts to exact equality.
    return std::fabs(width - target.width) < FLT_EPSILON && std::fabs(height - target.height) < FLT_EPSILON;
}

bool Rect::equals(const Rect& rect) const
{
    return origin.equals(rect.origin) && size.equals(rect.size);
}

bool Rect::containsPoint(const Vec2& point) const
{
    // Edges are inclusive, so a point with x equal to getMaxX() counts as inside.
    return point.x >= getMinX() && point.x <= getMaxX() && point.y >= getMinY() && point.y <= getMaxY();
}

bool Rect::intersectsRect(const Rect& rect) const
{
    // Separation test: two rects are disjoint only if one lies strictly beyond the other on some
    // axis, so rects that share just an edge intersect.
    return !(getMaxX() < rect.getMinX() || rect.getMaxX() < getMinX() || rect.getMinY() > getMaxY()
             || getMinY() > rect.getMaxY());
}

Rect Rect::unionWithRect(const Rect& rect) const
{
    float minX = std::min(getMinX(), rect.getMinX());
    float minY = std::min(getMinY(), rect.getMinY());
    float maxX = std::max(getMaxX(), rect.getMaxX());
    float maxY = std::max(getMaxY(), rect.getMaxY());
    // Bounding box of both rects; for example (0,0,2,2) with (3,1,1,4) gives min (0,0) and max
    // (4,5), so the result is (0,0,4,5).
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

namespace {

// Splits "{a,b}" into its two pieces. Only the text between the first '{' and
// the first '}' counts; it must hold exactly one ',' with text on both sides.
// Spaces are kept (the number conversion skips leading ones).
bool splitWithForm(const std::string& text, std::vector<std::string>& pieces)
{
    pieces.clear();
    if (text.empty()) {
        return false;
    }
    size_t left = text.find('{');
    size_t right = text.find('}');
    // right < left rejects text like "}{"; nested braces are refused below, so "{{1,2}}" fails
    // because its content "{1,2" still holds a '{'.
    if (left == std::string::npos || right == std::string::npos || right < left) {
        return false;
    }
    std::string content = text.substr(left + 1, right - left - 1);
    if (content.empty() || content.find_first_of("{}") != std::string::npos) {
        return false;
    }
    size_t begin = 0;
    for (;;) {
        size_t comma = content.find(',', begin);
        // A length of npos takes the rest after the last comma, so "{3, 4}" gives "3" and " 4".
        pieces.push_back(content.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin));
        if (comma == std::string::npos) {
            break;
        }
        begin = comma + 1;
    }
    // "{1,2,3}" gives three pieces and "{,2}" an empty one; both fail and leave pieces empty.
    if (pieces.size() != 2 || pieces[0].empty() || pieces[1].empty()) {
        pieces.clear();
        return false;
    }
    return true;
}

bool pairFromString(const std::string& text, float* first, float* second)
{
    std::vector<std::string> pieces;
    if (!splitWithForm(text, pieces)) {
        return false;
    }
    *first = static_cast<float>(utils::atof(pieces[0].c_str()));
    *second = static_cast<float>(utils::atof(pieces[1].c_str()));
    return true;
}

} // namespace

Vec2 PointFromString(const std::string& text)
{
    Vec2 point;
    return pairFromString(text, &point.x, &point.y) ? point : Vec2::ZERO;
}

Size SizeFromString(const std::string& text)
{
    Size size;
    return pairFromString(text, &size.width, &size.height) ? size : Size::ZERO;
}

Rect RectFromString(const std::string& text)
{
    if (text.empty()) {
        return Rect::ZERO;
    }
    // The outer braces: the first '{' and the third '}'.
    size_t left = text.find('{');
    size_t right = text.find('}');
    // Skips two more '}' so that right ends on the third; in "{{1,2},{3,4}}" these sit at 5, 11
    // and finally 12.
    for (int i = 0; i < 2 && right != std::string::npos; ++i) {
        right = text.find('}', right + 1);
    }
    if (left == std::string::npos || right == std::string::npos || right <= left) {
        return Rect::ZERO;
    }
    std::string content = text.substr(left + 1, right - left - 1); // {x,y},{w,h}

    // The comma after the point's closing brace separates point and size.
    size_t pointEnd = content.find('}');
    if (pointEnd == std::string::npos) {
        return Rect::ZERO;
    }
    // The search starts at the point's '}' so the comma inside "{1,2}" is skipped; in
    // "{1,2},{3,4}" pointEnd is 4 and the comma is at 5.
    size_t comma = content.find(',', pointEnd);
    if (comma == std::string::npos) {
        return Rect::ZERO;
    }
    Rect rect;
    // Both halves use the same pair parser, and if either fails the whole result is Rect::ZERO.
    if (!pairFromString(content.substr(0, comma), &rect.origin.x, &rect.origin.y)
        || !pairFromString(content.substr(comma + 1), &rect.size.width, &rect.size.height)) {
        return Rect::ZERO;
    }
    return rect;
}

} // namespace e2d
