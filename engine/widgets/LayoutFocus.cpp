// Layout's part of focus navigation: stepping among the children by the
// layout type, wrap-around, hand-over to the parent at an edge, and entry
// into the child nearest to (or farthest from) the widget the focus comes
// from. The container half of Layout is in Layout.cpp.

#include "engine/widgets/Layout.h"

#include "engine/widgets/LayoutParameter.h"
#include "engine/widgets/detail/FocusWalk.h"

#include <cfloat>

namespace e2d {
namespace ui {

namespace {

// True only for LEFT and RIGHT; callers compare it with whether a layout is horizontal to tell
// movement along the layout's axis from movement across it.
bool isHorizontal(Widget::FocusDirection direction)
{
    return direction == Widget::FocusDirection::LEFT || direction == Widget::FocusDirection::RIGHT;
}

} // namespace

// Returns the widget to focus, current to stay put, or null. A layout marked as passing, or one
// holding the focus itself, sends the focus into its children or up to its parent. Otherwise it
// steps from current among its children, or defers to Widget's own search when moving across its
// axis.
Widget* Layout::findNextFocusedWidget(FocusDirection direction, Widget* current)
{
    const detail::FocusWalk walk;
    if (walk.isAbandoned()) {
        // Cleared here so that a later call on this layout steps instead of treating the call as a
        // hand-over.
        _isFocusPassing = false;
        return current;
    }

    // The focus is passing through this layout (or leaving it while it holds
    // the focus itself): it goes on into a child or back to the parent.
    if (_isFocusPassing || isFocused()) {
        auto* parent = dynamic_cast<Layout*>(_parent);
        // Cleared before recursing; if it stayed set, the next call on this layout would pass the
        // focus again instead of stepping.
        _isFocusPassing = false;
        if (_passFocusToChild) {
            Widget* widget = enterFocusIntoChildren(direction, current);
            if (!widget) {
                return nullptr;
            }
            // A layout result is not focused directly; when there is a parent, the search goes on
            // from the parent with this layout as the one being left.
            if (dynamic_cast<Layout*>(widget) && parent) {
                parent->_isFocusPassing = true;
                return parent->findNextFocusedWidget(direction, this);
            }
            return widget;
        }
        if (!parent) {
            return this;
        }
        parent->_isFocusPassing = true;
        return parent->findNextFocusedWidget(direction, this);
    }

    if (!current) {
        return nullptr;
    }
    // A plain widget that does not hold the focus is returned unchanged; layouts go on even when
    // unfocused, because the focus may be travelling through them.
    if (!current->isFocused() && !dynamic_cast<Layout*>(current)) {
        return current;
    }

    // Along the layout's own axis the focus steps among the children; across
    // it the focus leaves for the enclosing layouts.
    const bool horizontalLayout = _layoutType == Type::HORIZONTAL;
    if (!horizontalLayout && _layoutType != Type::VERTICAL) {
        return current;
    }
    if (horizontalLayout != isHorizontal(direction)) {
        // Across the axis, the focus stays only when this layout sits at the outer edge in that
        // direction and current has no looping ancestor along that axis; otherwise Widget's search
        // takes over.
        if (!isAtContainerEdge(this, direction) || hasLoopingAncestor(current, direction)) {
            return Widget::findNextFocusedWidget(direction, this);
        }
        return current;
    }
    const bool forward = direction == FocusDirection::RIGHT || direction == FocusDirection::DOWN;
    return forward ? nextFocusTarget(direction, current) : previousFocusTarget(direction, current);
}

// --- stepping ---------------------------------------------------------------------------

Widget* Layout::nextFocusTarget(FocusDirection direction, Widget* current)
{
    return stepFocus(direction, current, true);
}

Widget* Layout::previousFocusTarget(FocusDirection direction, Widget* current)
{
    return stepFocus(direction, current, false);
}

// Moves from current one child at a time until it meets a focus-enabled widget child, wrapping at
// the ends only when _loopFocus is set. Example: children [A, B, C], with B not focus-enabled,
// stepping forward from A: B is met first and becomes current, and the next turn hands the focus
// to C.
Widget* Layout::stepFocus(FocusDirection direction, Widget* current, bool forward)
{
    Widget* const start = current;
    const ssize_t count = _children.size();
    // One full turn over the children at most: a walk that meets no widget
    // it may focus (a non-widget child can send it back to the same one)
    // gives up where it started.
    for (ssize_t step = 0; step <= count; ++step) {
        const ssize_t position = _children.getIndex(current);
        const ssize_t index = forward ? position + 1 : position - 1;
        Widget* next = nullptr;
        // Inside the range, the helpers skip non-widget children and wrap around. next can
        // therefore land before current, and it is null only when there is no widget child at all.
        if (forward ? index < count : position >= 1) {
            next = forward ? widgetChildFrom(index) : widgetChildBefore(index);
            if (!next) {
                return current;
            }
        } else {
            if (!_loopFocus) {
                return focusPastTheEnd(direction, current);
            }
            if (!hasFocusEnabledChild()) {
                // Looping with nothing focusable: a layout keeps the walk on itself, and a plain
                // widget gives way to the remembered _focusedWidget.
                return dynamic_cast<Layout*>(current) ? current : _focusedWidget;
            }
            next = forward ? widgetChildFrom(0) : widgetChildBefore(count - 1);
        }
        if (next && next->isFocusEnabled()) {
            return handFocusTo(direction, current, next);
        }
        // A widget that may not take the focus becomes the new starting point, so the next turn
        // looks one child further on.
        current = next;
    }
    return start;
}

Widget* Layout::focusPastTheEnd(FocusDirection direction, Widget* current)
{
    // Same rule as across the axis: if current is at the outer edge and this layout has no looping
    // ancestor along that axis, the focus stays here. Otherwise Widget's search takes over.
    if (!isAtContainerEdge(current, direction) || hasLoopingAncestor(this, direction)) {
        return Widget::findNextFocusedWidget(direction, this);
    }
    return dynamic_cast<Layout*>(current) ? current : _focusedWidget;
}

Widget* Layout::handFocusTo(FocusDirection direction, Widget* current, Widget* next)
{
    // A layout is never focused itself. It is marked as passing and asked with itself as current,
    // which sends the focus into its own children.
    if (auto* layout = dynamic_cast<Layout*>(next)) {
        layout->_isFocusPassing = true;
        return layout->findNextFocusedWidget(direction, layout);
    }
    moveFocus(current, next);
    return next;
}

Widget* Layout::widgetChildFrom(ssize_t index)
{
    const ssize_t count = _children.size();
    // Searches at or after index (a negative index starts at 0), then wraps to the children before
    // index.
    for (ssize_t i = std::max<ssize_t>(index, 0); i < count; ++i) {
        if (auto* widget = dynamic_cast<Widget*>(_children.at(i))) {
            return widget;
        }
    }
    for (ssize_t i = 0; i < index && i < count; ++i) {
        if (auto* widget = dynamic_cast<Widget*>(_children.at(i))) {
            return widget;
        }
    }
    return nullptr;
}

Widget* Layout::widgetChildBefore(ssize_t index)
{
    const ssize_t count = _children.size();
    // Mirror of widgetChildFrom: searches downward from index (clamped to the last child), then
    // from the end down to just past index.
    for (ssize_t i = std::min(index, count - 1); i >= 0; --i) {
        if (auto* widget = dynamic_cast<Widget*>(_children.at(i))) {
            return widget;
        }
    }
    for (ssize_t i = count - 1; i > index && i >= 0; --i) {
        if (auto* widget = dynamic_cast<Widget*>(_children.at(i))) {
            return widget;
        }
    }
    return nullptr;
}

bool Layout::hasFocusEnabledChild() const
{
    for (Node* child : _children) {
        auto* widget = dynamic_cast<Widget*>(child);
        if (widget && widget->isFocusEnabled()) {
            return true;
        }
    }
    return false;
}

bool Layout::isAtContainerEdge(Widget* widget, FocusDirection direction)
{
    // Climbs through the enclosing layouts. At each level, when the parent runs along the
    // direction's axis, the widget must be first (LEFT or UP) or last (RIGHT or DOWN) among all of
    // the parent's children, non-widgets included. A parent running across the axis does not count
    // against it. A non-linear parent gives false, and a parent that is not a Layout gives true.
    while (widget) {
        auto* parent = dynamic_cast<Layout*>(widget->getParent());
        if (!parent) {
            return true;
        }
        const Vector<Node*>& siblings = parent->getChildren();
        const ssize_t position = siblings.getIndex(widget);
        const ssize_t last = siblings.size() - 1;
        switch (parent->getLayoutType()) {
        case Type::HORIZONTAL:
            if ((direction == FocusDirection::LEFT && position != 0)
                || (direction == FocusDirection::RIGHT && position != last)) {
                return false;
            }
            break;
        case Type::VERTICAL:
            if ((direction == FocusDirection::UP && position != 0)
                || (direction == FocusDirection::DOWN && position != last)) {
                return false;
            }
            break;
        default:
            return false;
        }
        widget = parent;
    }
    return true;
}

bool Layout::hasLoopingAncestor(Widget* widget, FocusDirection direction)
{
    // Stops with false at the first ancestor that is not a Layout. Only a looping linear layout
    // whose axis matches the direction gives true; a looping layout of any other type gives false.
    for (Node* node = widget ? widget->getParent() : nullptr; node; node = node->getParent()) {
        auto* layout = dynamic_cast<Layout*>(node);
        if (!layout) {
            return false;
        }
        if (!layout->isLoopFocus()) {
            continue;
        }
        switch (layout->getLayoutType()) {
        case Type::HORIZONTAL:
        case Type::VERTICAL:
            if ((layout->getLayoutType() == Type::HORIZONTAL) == isHorizontal(direction)) {
                return true;
            }
            break;
        default:
            return false;
        }
    }
    return false;
}

// --- entering ---------------------------------------------------------------------------

Widget* Layout::enterFocusIntoChildren(FocusDirection direction, Widget* current)
{
    // With no focus-enabled child, or no widget child at index, this layout is returned. Otherwise
    // the first widget at or after the chosen index, wrapping around, receives the focus.
    if (!hasFocusEnabledChild()) {
        return this;
    }
    Widget* previous = _focusedWidget;
    // Measured from the widget this layout last focused. When there is none, the callback from an
    // earlier entry stays in place; with no callback at all, the index is 0.
    chooseChildSearch(direction, previous);
    const int index = onPassFocusToChild ? onPassFocusToChild(direction, previous) : 0;
    Widget* widget = widgetChildFrom(index);
    if (!widget) {
        return this;
    }
    if (auto* layout = dynamic_cast<Layout*>(widget)) {
        layout->_isFocusPassing = true;
        return layout->findNextFocusedWidget(direction, layout);
    }
    moveFocus(current, widget);
    return widget;
}

void Layout::chooseChildSearch(FocusDirection direction, Widget* base)
{
    if (!base) {
        return;
    }
    // Example: moving LEFT from a base whose centre lies right of the first plain widget (found
    // depth-first) picks the nearest child, otherwise the farthest. When there is no plain widget,
    // the nearest search is used.
    Widget* first = findFirstNonLayoutWidget();
    bool nearest = true;
    if (first) {
        const Vec2 p = getWorldCenterPoint(base);
        const Vec2 f = getWorldCenterPoint(first);
        switch (direction) {
        case FocusDirection::LEFT:
            nearest = p.x > f.x;
            break;
        case FocusDirection::RIGHT:
            nearest = !(p.x > f.x);
            break;
        case FocusDirection::UP:
            nearest = p.y < f.y;
            break;
        case FocusDirection::DOWN:
            nearest = p.y > f.y;
            break;
        }
    }
    if (nearest) {
        onPassFocusToChild = [this](FocusDirection d, Widget* w) { return findNearestChildWidgetIndex(d, w); };
    } else {
        onPassFocusToChild = [this](FocusDirection d, Widget* w) { return findFarthestChildWidgetIndex(d, w); };
    }
}

Widget* Layout::findFirstNonLayoutWidget()
{
    for (Node* child : _children) {
        if (auto* layout = dynamic_cast<Layout*>(child)) {
            if (Widget* widget = layout->findFirstNonLayoutWidget()) {
                return widget;
            }
        } else if (auto* widget = dynamic_cast<Widget*>(child)) {
            return widget;
        }
    }
    return nullptr;
}

namespace {

// The index of the best focusable widget child of `children` for `base`:
// `better(d, best)` says whether distance d beats the best so far; a layout
// child is measured by `layoutDistance`.
template <class Better, class LayoutDistance>
int bestChildIndex(const Vector<Node*>& children, Widget* base, float start, Better better,
                   LayoutDistance layoutDistance)
{
    const Vec2 from = Layout::getWorldCenterPoint(base);
    float best = start;
    // Ties keep the earlier child because the comparison is strict, and found stays 0 when nothing
    // beats start. Example, nearest search with distances 30, 10, 20: best becomes 30 at index 0,
    // then 10 at index 1, and 20 loses, so the result is 1.
    int found = 0;
    for (ssize_t i = 0; i < children.size(); ++i) {
        auto* widget = dynamic_cast<Widget*>(children.at(i));
        // A layout child counts only if it is focus-enabled itself; it is then measured through
        // its contents.
        if (!widget || !widget->isFocusEnabled()) {
            continue;
        }
        auto* layout = dynamic_cast<Layout*>(widget);
        const float distance =
            layout ? layoutDistance(layout) : (Layout::getWorldCenterPoint(widget) - from).length();
        if (better(distance, best)) {
            best = distance;
            found = static_cast<int>(i);
        }
    }
    return found;
}

// The first focusable widget child's index, 0 when there is none.
int firstFocusableIndex(const Vector<Node*>& children)
{
    for (ssize_t i = 0; i < children.size(); ++i) {
        auto* widget = dynamic_cast<Widget*>(children.at(i));
        if (widget && widget->isFocusEnabled()) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

} // namespace

int Layout::findNearestChildWidgetIndex(FocusDirection direction, Widget* base)
{
    // With no base, or with this layout as the base, there is nothing to measure from, so the
    // first focus-enabled child wins.
    if (!base || base == this) {
        return firstFocusableIndex(_children);
    }
    return bestChildIndex(
        _children, base, FLT_MAX, [](float d, float best) { return d < best; },
        [base](Layout* layout) { return calculateNearestDistance(layout, base); });
}

int Layout::findFarthestChildWidgetIndex(FocusDirection direction, Widget* base)
{
    if (!base || base == this) {
        return firstFocusableIndex(_children);
    }
    return bestChildIndex(
        _children, base, -FLT_MAX, [](float d, float best) { return d > best; },
        [base](Layout* layout) { return calculateFarthestDistance(layout, base); });
}

namespace {

// The whole distances from `base` to the focusable widgets anywhere in
// `layout`, folded by `pick` from `start`.
template <class Pick>
float foldDistances(Layout* layout, Widget* base, float start, Pick pick)
{
    const Vec2 from = Layout::getWorldCenterPoint(base);
    float result = start;
    for (Node* child : layout->getChildren()) {
        float distance = 0;
        if (auto* inner = dynamic_cast<Layout*>(child)) {
            // A nested layout with nothing focusable yields start, which pick never prefers.
            // bestChildIndex's strict comparison likewise never lets such a layout win.
            distance = foldDistances(inner, base, start, pick);
        } else if (auto* widget = dynamic_cast<Widget*>(child); widget && widget->isFocusEnabled()) {
            // Truncated toward zero to whole units, e.g. 12.7 becomes 12; direct widget children
            // measured in bestChildIndex keep their fractions.
            distance = static_cast<float>(static_cast<int64_t>((Layout::getWorldCenterPoint(widget) - from).length()));
        } else {
            continue;
        }
        result = pick(result, distance);
    }
    return result;
}

} // namespace

float Layout::calculateNearestDistance(Layout* layout, Widget* base)
{
    return foldDistances(layout, base, FLT_MAX, [](float a, float b) { return b < a ? b : a; });
}

float Layout::calculateFarthestDistance(Layout* layout, Widget* base)
{
    return foldDistances(layout, base, -FLT_MAX, [](float a, float b) { return b > a ? b : a; });
}

Size Layout::getLayoutAccumulatedSize() const
{
    // Sums nested layouts and plain widgets, each widget adding half of its horizontal and
    // vertical margins.
    Size size;
    int widgetCount = 0;
    for (Node* child : _children) {
        if (auto* layout = dynamic_cast<Layout*>(child)) {
            size = size + layout->getLayoutAccumulatedSize();
        } else if (auto* widget = dynamic_cast<Widget*>(child)) {
            ++widgetCount;
            const LayoutParameter* parameter = widget->getLayoutParameter();
            const Margin margin = parameter ? parameter->getMargin() : Margin::ZERO;
            size = size + widget->getContentSize()
                   + Size(margin.left + margin.right, margin.top + margin.bottom) * 0.5f;
        }
    }
    // A row is as high as one child, a column as wide as one; with no plain
    // widget to count there is nothing to average.
    if (widgetCount > 0) {
        // Example: a horizontal row of plain widgets 20, 30 and 40 high with no margins sums to a
        // height of 90, and 90 - 90/3*2 leaves 30.
        const float others = static_cast<float>(widgetCount - 1);
        if (_layoutType == Type::HORIZONTAL) {
            size.height -= size.height / static_cast<float>(widgetCount) * others;
        } else if (_layoutType == Type::VERTICAL) {
            size.width -= size.width / static_cast<float>(widgetCount) * others;
        }
    }
    return size;
}

Vec2 Layout::getWorldCenterPoint(Widget* widget)
{
    auto* layout = dynamic_cast<Layout*>(widget);
    // A layout is measured by its children's accumulated size rather than its content size. The
    // midpoint of that box in node space is converted to world space.
    const Size size = layout ? layout->getLayoutAccumulatedSize() : widget->getContentSize();
    return widget->convertToWorldSpace(Vec2(size.width / 2, size.height / 2));
}

} // namespace ui
} // namespace e2d
