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
    float top = layoutSize.height;
    for (Node* child : elements) {
        LinearLayoutParameter* parameter = linearParameterOf(child);
        if (!parameter) {
            continue;
        }
        const Vec2 anchor = child->getAnchorPoint();
        const Size size = child->getContentSize();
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
    _relativeWidgetLP = nullptr;
    if (name.empty()) {
        return nullptr;
    }
    for (Widget* sibling : _widgetChildren) {
        RelativeLayoutParameter* parameter = relativeParameterOf(sibling);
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
    for (ssize_t sweep = 0; sweep < sweeps && _unlayoutChildCount > 0; ++sweep) {
        bool placedAny = false;
        for (Widget* child : _widgetChildren) {
            RelativeLayoutParameter* parameter = relativeParameterOf(child);
            if (!parameter || parameter->isPut()) {
                continue;
            }
            _widget = child;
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

bool RelativeLayoutManager::calculateFinalPosition(Widget* child, RelativeLayoutParameter* parameter,
                                                   const Size& layoutSize)
{
    using Align = RelativeLayoutParameter::RelativeAlign;
    const Align align = parameter->getAlign();
    const int code = static_cast<int>(align);

    Widget* sibling = findSibling(parameter->getRelativeToWidgetName());
    const bool againstSibling = code >= static_cast<int>(Align::LOCATION_ABOVE_LEFTALIGN)
                                && code <= static_cast<int>(Align::LOCATION_BELOW_RIGHTALIGN);
    if (againstSibling && sibling && !_relativeWidgetLP->isPut()) {
        return false;
    }

    const float W = layoutSize.width;
    const float H = layoutSize.height;
    const Vec2 anchor = child->getAnchorPoint();
    const float ax = anchor.x;
    const float ay = anchor.y;
    const float w = child->getContentSize().width;
    const float h = child->getContentSize().height;
    float L = 0, R = 0, B = 0, T = 0, rw = 0, rh = 0;
    if (sibling) {
        L = sibling->getLeftBoundary();
        R = sibling->getRightBoundary();
        B = sibling->getBottomBoundary();
        T = sibling->getTopBoundary();
        rw = sibling->getContentSize().width;
        rh = sibling->getContentSize().height;
    }
    // Without a sibling the sibling-relative codes place at (0, 0).
    const bool placeAgainstSibling = againstSibling && sibling;

    // Column and row positions shared by several codes.
    const float left = ax * w;
    const float centreX = W / 2 - w * (0.5f - ax);
    const float right = W - (1 - ax) * w;
    const float top = H - (1 - ay) * h;
    const float centreY = H / 2 - h * (0.5f - ay);
    const float bottom = ay * h;

    float x = 0;
    float y = 0;
    switch (align) {
    case Align::NONE:
    case Align::PARENT_TOP_LEFT:
        x = left;
        y = top;
        break;
    case Align::PARENT_TOP_CENTER_HORIZONTAL:
        x = centreX;
        y = top;
        break;
    case Align::PARENT_TOP_RIGHT:
        x = right;
        y = top;
        break;
    case Align::PARENT_LEFT_CENTER_VERTICAL:
        x = left;
        y = centreY;
        break;
    case Align::CENTER_IN_PARENT:
        x = centreX;
        y = centreY;
        break;
    case Align::PARENT_RIGHT_CENTER_VERTICAL:
        x = right;
        y = centreY;
        break;
    case Align::PARENT_LEFT_BOTTOM:
        x = left;
        y = bottom;
        break;
    case Align::PARENT_BOTTOM_CENTER_HORIZONTAL:
        x = centreX;
        y = bottom;
        break;
    case Align::PARENT_RIGHT_BOTTOM:
        x = right;
        y = bottom;
        break;
    default:
        break;
    }
    if (placeAgainstSibling) {
        switch (align) {
        case Align::LOCATION_ABOVE_LEFTALIGN:
            x = L + ax * w;
            y = T + ay * h;
            break;
        case Align::LOCATION_ABOVE_CENTER:
            x = L + rw / 2 + ax * w - w / 2;
            y = T + ay * h;
            break;
        case Align::LOCATION_ABOVE_RIGHTALIGN:
            x = R - (1 - ax) * w;
            y = T + ay * h;
            break;
        case Align::LOCATION_LEFT_OF_TOPALIGN:
            x = L - (1 - ax) * w;
            y = T - (1 - ay) * h;
            break;
        case Align::LOCATION_LEFT_OF_CENTER:
            x = L - (1 - ax) * w;
            y = B + rh / 2 + ay * h - h / 2;
            break;
        case Align::LOCATION_LEFT_OF_BOTTOMALIGN:
            x = L - (1 - ax) * w;
            y = B + ay * h;
            break;
        case Align::LOCATION_RIGHT_OF_TOPALIGN:
            x = R + ax * w;
            y = T - (1 - ay) * h;
            break;
        case Align::LOCATION_RIGHT_OF_CENTER:
            x = R + ax * w;
            y = B + rh / 2 + ay * h - h / 2;
            break;
        case Align::LOCATION_RIGHT_OF_BOTTOMALIGN:
            x = R + ax * w;
            y = B + ay * h;
            break;
        case Align::LOCATION_BELOW_LEFTALIGN:
            x = L + ax * w;
            y = B - (1 - ay) * h;
            break;
        case Align::LOCATION_BELOW_CENTER:
            x = L + rw / 2 + ax * w - w / 2;
            y = B - (1 - ay) * h;
            break;
        case Align::LOCATION_BELOW_RIGHTALIGN:
            x = R - (1 - ax) * w;
            y = B - (1 - ay) * h;
            break;
        default:
            break;
        }
    }

    // Each code keeps its margins on the sides it is placed against.
    const Margin& m = parameter->getMargin();
    switch (align) {
    case Align::NONE:
    case Align::PARENT_TOP_LEFT:
    case Align::LOCATION_RIGHT_OF_TOPALIGN:
        x += m.left;
        y -= m.top;
        break;
    case Align::PARENT_TOP_CENTER_HORIZONTAL:
    case Align::LOCATION_BELOW_CENTER:
        y -= m.top;
        break;
    case Align::PARENT_TOP_RIGHT:
    case Align::LOCATION_LEFT_OF_TOPALIGN:
    case Align::LOCATION_BELOW_RIGHTALIGN:
        x -= m.right;
        y -= m.top;
        break;
    case Align::PARENT_LEFT_CENTER_VERTICAL:
    case Align::LOCATION_RIGHT_OF_CENTER:
        x += m.left;
        break;
    case Align::CENTER_IN_PARENT:
        break;
    case Align::PARENT_RIGHT_CENTER_VERTICAL:
    case Align::LOCATION_LEFT_OF_CENTER:
        x -= m.right;
        break;
    case Align::PARENT_LEFT_BOTTOM:
    case Align::LOCATION_ABOVE_LEFTALIGN:
    case Align::LOCATION_RIGHT_OF_BOTTOMALIGN:
        x += m.left;
        y += m.bottom;
        break;
    case Align::PARENT_BOTTOM_CENTER_HORIZONTAL:
    case Align::LOCATION_ABOVE_CENTER:
        y += m.bottom;
        break;
    case Align::PARENT_RIGHT_BOTTOM:
    case Align::LOCATION_ABOVE_RIGHTALIGN:
    case Align::LOCATION_LEFT_OF_BOTTOMALIGN:
        x -= m.right;
        y += m.bottom;
        break;
    case Align::LOCATION_BELOW_LEFTALIGN:
        x += m.left;
        y -= m.top;
        break;
    default:
        break;
    }

    _finalPositionX = x;
    _finalPositionY = y;
    return true;
}

} // namespace ui
} // namespace e2d
