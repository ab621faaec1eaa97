/*
 * Places a layout's elements in one of three ways: a vertical stack from the top down, a
 * horizontal row from the left, or relative placement against the container or against named
 * siblings. The linear managers make a single pass, carrying the next free edge from one child to
 * the next. The relative manager gathers the widget elements into _widgetChildren and sweeps them
 * repeatedly. For each child, findSibling leaves the sibling's parameter in _relativeWidgetLP and
 * calculateFinalPosition reads it, then leaves its result in _finalPositionX/Y, so those calls run
 * in that order. doLayout clears all of that state when it ends.
 */
#include "engine/widgets/LayoutManager.h"

#include "engine/widgets/LayoutParameter.h"
#include "engine/widgets/Widget.h"

#include <new>

namespace e2d {
namespace ui {

namespace {

// The current parameter of `node` when it is a linear one.
LinearLayoutParameter* linearParameterOf(Node* node)
{
    // Null when the node lacks the parameter protocol or its parameter is not linear; the linear
    // managers skip such nodes, and they take up no space.
    auto* child = dynamic_cast<LayoutParameterProtocol*>(node);
    return child ? dynamic_cast<LinearLayoutParameter*>(child->getLayoutParameter()) : nullptr;
}

RelativeLayoutParameter* relativeParameterOf(Widget* widget)
{
    return dynamic_cast<RelativeLayoutParameter*>(widget->getLayoutParameter());
}

} // namespace

// --- vertical ---------------------------------------------------------------------------

LinearVerticalLayoutManager* LinearVerticalLayoutManager::create()
{
    return initAndAutorelease(new (std::nothrow) LinearVerticalLayoutManager());
}

void LinearVerticalLayoutManager::doLayout(LayoutProtocol* layout)
{
    const Size layoutSize = layout->getLayoutContentSize();
    const Vector<Node*> elements = layout->getLayoutElements();
    // top is the next free edge. Example: a container 100 high and a child 20 high with anchor y
    // 0.5, top margin 5 and bottom margin 3. The child gets y = 100 - 10 - 5 = 85, its bottom edge
    // is at 75, and the next top is 72.
    float top = layoutSize.height;
    for (Node* child : elements) {
        LinearLayoutParameter* parameter = linearParameterOf(child);
        if (!parameter) {
            continue;
        }
        const Vec2 anchor = child->getAnchorPoint();
        const Size size = child->getContentSize();
        // Left-aligned unless the gravity is right or centre; the left margin is then added
        // whatever the gravity.
        float x = anchor.x * size.width;
        float y = top - (1 - anchor.y) * size.height;
        switch (parameter->getGravity()) {
        case LinearLayoutParameter::LinearGravity::RIGHT:
            x = layoutSize.width - (1 - anchor.x) * size.width;
            break;
        case LinearLayoutParameter::LinearGravity::CENTER_HORIZONTAL:
            x = layoutSize.width / 2 - size.width * (0.5f - anchor.x);
            break;
        default:
            break;
        }
        const Margin& margin = parameter->getMargin();
        x += margin.left;
        y -= margin.top;
        child->setPosition(Vec2(x, y));
        top = child->getPosition().y - anchor.y * size.height - margin.bottom;
    }
}

// --- horizontal -------------------------------------------------------------------------

LinearHorizontalLayoutManager* LinearHorizontalLayoutManager::create()
{
    return initAndAutorelease(new (std::nothrow) LinearHorizontalLayoutManager());
}

void LinearHorizontalLayoutManager::doLayout(LayoutProtocol* layout)
{
    const Size layoutSize = layout->getLayoutContentSize();
    const Vector<Node*> elements = layout->getLayoutElements();
    // Only Widget elements are placed. Each is top-aligned by default and shifted by its left and
    // top margins. The next left edge is its right boundary plus its right margin.
    float left = 0;
    for (Node* node : elements) {
        auto* child = dynamic_cast<Widget*>(node);
        LinearLayoutParameter* parameter = child ? linearParameterOf(child) : nullptr;
        if (!parameter) {
            continue;
        }
        const Vec2 anchor = child->getAnchorPoint();
        const Size size = child->getContentSize();
        float x = left + anchor.x * size.width;
        float y = layoutSize.height - (1 - anchor.y) * size.height;
        switch (parameter->getGravity()) {
        case LinearLayoutParameter::LinearGravity::BOTTOM:
            y = anchor.y * size.height;
            break;
        case LinearLayoutParameter::LinearGravity::CENTER_VERTICAL:
            y = layoutSize.height / 2 - size.height * (0.5f - anchor.y);
            break;
        default:
            break;
        }
        const Margin& margin = parameter->getMargin();
        x += margin.left;
        y -= margin.top;
        child->setPosition(Vec2(x, y));
        left = child->getRightBoundary() + margin.right;
    }
}

// --- relative ---------------------------------------------------------------------------

RelativeLayoutManager* RelativeLayoutManager::create()
{
    return initAndAutorelease(new (std::nothrow) RelativeLayoutManager());
}

void RelativeLayoutManager::collectWidgets(LayoutProtocol* layout)
{
    // Every gathered widget is reset to unplaced and counted, including widgets without a relative
    // parameter. Those are never placed, so while any are present the sweeps end on the limit or
    // on an empty sweep.
    _widgetChildren.clear();
    for (Node* node : layout->getLayoutElements()) {
        if (auto* widget = dynamic_cast<Widget*>(node)) {
            if (RelativeLayoutParameter* parameter = relativeParameterOf(widget)) {
                parameter->setPut(false);
            }
            _widgetChildren.pushBack(widget);
        }
    }
    _unlayoutChildCount = _widgetChildren.size();
}

Widget* RelativeLayoutManager::findSibling(const std::string& name)
{
    // Reset first so a failed lookup never leaves the previous child's sibling parameter behind.
    _relativeWidgetLP = nullptr;
    if (name.empty()) {
        return nullptr;
    }
    for (Widget* sibling : _widgetChildren) {
        RelativeLayoutParameter* parameter = relativeParameterOf(sibling);
        // The first widget with that relative name wins; the widget being placed is searched too.
        if (parameter && parameter->getRelativeName() == name) {
            _relativeWidgetLP = parameter;
            return sibling;
        }
    }
    return nullptr;
}

void RelativeLayoutManager::doLayout(LayoutProtocol* layout)
{
    collectWidgets(layout);
    const Size layoutSize = layout->getLayoutContentSize();
    // One sweep per widget is enough for any chain of dependencies; a sweep
    // that places nothing leaves nothing for the next one.
    const ssize_t sweeps = _unlayoutChildCount;
    // Example, [B below A, A at the parent's top left]: the first sweep skips B because A is not
    // yet placed and places A; the second sweep places B.
    for (ssize_t sweep = 0; sweep < sweeps && _unlayoutChildCount > 0; ++sweep) {
        bool placedAny = false;
        for (Widget* child : _widgetChildren) {
            RelativeLayoutParameter* parameter = relativeParameterOf(child);
            if (!parameter || parameter->isPut()) {
                continue;
            }
            _widget = child;
            // False only when the widget aligns against a sibling that exists but is not yet
            // placed; it is retried on the next sweep.
            if (!calculateFinalPosition(child, parameter, layoutSize)) {
                continue;
            }
            child->setPosition(Vec2(_finalPositionX, _finalPositionY));
            parameter->setPut(true);
            --_unlayoutChildCount;
            placedAny = true;
        }
        if (!placedAny) {
            break;
        }
    }
    _widget = nullptr;
    _relativeWidgetLP = nullptr;
    _widgetChildren.clear();
}

namespace {

// The margin of a column placement: left-aligned keeps the left margin,
// right-aligned the right one, centred none (0, 1, 2).
float columnMargin(int column, const Margin& margin)
{
    // Signed to move the widget inward: +left from the left edge, -right from the right edge.
    return column == 0 ? margin.left : column == 2 ? -margin.right : 0.0f;
}

// The margin of a row placement: top-aligned keeps the top margin,
// bottom-aligned the bottom one, centred none (0, 1, 2).
float rowMargin(int row, const Margin& margin)
{
    // y grows upward, so -top moves down from the top edge and +bottom moves up from the bottom
    // edge.
    return row == 0 ? -margin.top : row == 2 ? margin.bottom : 0.0f;
}

} // namespace

bool RelativeLayoutManager::calculateFinalPosition(Widget* child, RelativeLayoutParameter* parameter,
                                                   const Size& layoutSize)
{
    using Align = RelativeLayoutParameter::RelativeAlign;
    const int code = static_cast<int>(parameter->getAlign());
    const bool againstSibling = code >= static_cast<int>(Align::LOCATION_ABOVE_LEFTALIGN)
                                && code <= static_cast<int>(Align::LOCATION_BELOW_RIGHTALIGN);

    // Looked up for every code, which also sets or resets the _relativeWidgetLP read just below.
    Widget* sibling = findSibling(parameter->getRelativeToWidgetName());
    if (againstSibling && sibling && !_relativeWidgetLP->isPut()) {
        return false;
    }

    const Vec2 anchor = child->getAnchorPoint();
    const float w = child->getContentSize().width;
    const float h = child->getContentSize().height;
    const Margin& margin = parameter->getMargin();
    float x = 0;
    float y = 0;

    if (code >= static_cast<int>(Align::NONE) && code <= static_cast<int>(Align::PARENT_RIGHT_BOTTOM)) {
        // Codes 1-9 run over the container's rows (top, centre, bottom) and
        // columns (left, centre, right); NONE places as 1.
        const int cell = code == 0 ? 0 : code - 1;
        const int column = cell % 3;
        const int row = cell / 3;
        const float columns[3] = {anchor.x * w, layoutSize.width / 2 - w * (0.5f - anchor.x),
                                  layoutSize.width - (1 - anchor.x) * w};
        const float rows[3] = {layoutSize.height - (1 - anchor.y) * h, layoutSize.height / 2 - h * (0.5f - anchor.y),
                               anchor.y * h};
        x = columns[column] + columnMargin(column, margin);
        y = rows[row] + rowMargin(row, margin);
    } else if (againstSibling) {
        // Codes 10-21: above, left of, right of and below the sibling, each
        // aligned three ways along the sibling's edge. Without a sibling the
        // widget goes to (0, 0), margins kept.
        const int side = (code - static_cast<int>(Align::LOCATION_ABOVE_LEFTALIGN)) / 3;
        const int alignment = (code - static_cast<int>(Align::LOCATION_ABOVE_LEFTALIGN)) % 3;
        enum { ABOVE, LEFT_OF, RIGHT_OF, BELOW };
        if (sibling) {
            const float left = sibling->getLeftBoundary();
            const float right = sibling->getRightBoundary();
            const float bottom = sibling->getBottomBoundary();
            const float top = sibling->getTopBoundary();
            const Size& size = sibling->getContentSize();
            // Column 0 lines up left edges, 1 centres and 2 lines up right edges; rows 0 and 2
            // line up top and bottom edges, and 1 centres.
            const float columns[3] = {left + anchor.x * w, left + size.width / 2 + anchor.x * w - w / 2,
                                      right - (1 - anchor.x) * w};
            const float rows[3] = {top - (1 - anchor.y) * h, bottom + size.height / 2 + anchor.y * h - h / 2,
                                   bottom + anchor.y * h};
            switch (side) {
            case ABOVE:
                x = columns[alignment];
                // The child's bottom edge sits on the sibling's top edge; the other sides likewise
                // put the facing edges together.
                y = top + anchor.y * h;
                break;
            case LEFT_OF:
                x = left - (1 - anchor.x) * w;
                y = rows[alignment];
                break;
            case RIGHT_OF:
                x = right + anchor.x * w;
                y = rows[alignment];
                break;
            default:
                x = columns[alignment];
                y = bottom - (1 - anchor.y) * h;
                break;
            }
        }
        // The margins on the side facing the sibling and on the aligned edge.
        switch (side) {
        case ABOVE:
            x += columnMargin(alignment, margin);
            y += margin.bottom;
            break;
        case LEFT_OF:
            x -= margin.right;
            y += rowMargin(alignment, margin);
            break;
        case RIGHT_OF:
            x += margin.left;
            y += rowMargin(alignment, margin);
            break;
        default:
            x += columnMargin(alignment, margin);
            y -= margin.top;
            break;
        }
    }
    // Any other code places at (0, 0) without margins.

    _finalPositionX = x;
    _finalPositionY = y;
    return true;
}

} // namespace ui
} // namespace e2d
