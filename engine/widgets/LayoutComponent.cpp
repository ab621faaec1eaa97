/*
 * Ties a node's position and size to its parent's content size along each axis independently. The
 * setters record an edge, a position percentage, a size percentage or a stretch flag per axis.
 * When the owner has a parent, the edge and percentage setters also apply the value at once and
 * capture the current margins from the owner's position, anchor and size. refreshLayout later
 * rebuilds each axis through placeOnAxis from those stored values, then sets the owner's position
 * and size and runs Helper::doLayout on it. Each pair of an edge and a position percentage
 * excludes each other, and so does each pair of a size percentage and a stretch: enabling one
 * clears the other.
 */
#include "engine/widgets/LayoutComponent.h"

#include "engine/scene/Node.h"
#include "engine/widgets/Helper.h"

#include <new>

namespace e2d {
namespace ui {

LayoutComponent* LayoutComponent::create()
{
    return initAndAutorelease(new (std::nothrow) LayoutComponent());
}

// Answers the component already attached under COMPONENT_NAME, so repeated binds share one
// instance. Answers null for a null node or when create fails.
LayoutComponent* LayoutComponent::bindLayoutComponent(Node* node)
{
    if (!node) {
        return nullptr;
    }
    if (auto* existing = dynamic_cast<LayoutComponent*>(node->getComponent(COMPONENT_NAME))) {
        return existing;
    }
    LayoutComponent* component = create();
    if (component) {
        node->addComponent(component);
    }
    return component;
}

bool LayoutComponent::init()
{
    if (!Component::init()) {
        return false;
    }
    // The name is what bindLayoutComponent looks the component up by.
    _name = COMPONENT_NAME;
    return true;
}

Node* LayoutComponent::ownerParent() const
{
    return _owner ? _owner->getParent() : nullptr;
}

// --- edges ------------------------------------------------------------------------------

void LayoutComponent::setHorizontalEdge(HorizontalEdge edge)
{
    _horizontalEdge = edge;
    // Pinning to an edge turns position percentages off for this axis. The percentage is still
    // recaptured below from the current position.
    if (edge != HorizontalEdge::None) {
        _usingPositionPercentX = false;
    }
    Node* parent = ownerParent();
    if (!parent) {
        return;
    }
    const float parentWidth = parent->getContentSize().width;
    // A zero-width parent would divide by zero, so the percentage becomes 0. The position is reset
    // only when percentages are still in use, which here means the edge is None.
    if (parentWidth == 0) {
        _positionPercentX = 0;
        if (_usingPositionPercentX) {
            _owner->setPosition(Vec2(0, _owner->getPosition().y));
        }
    } else {
        // For example, x 50 in a parent 200 wide gives 0.25.
        _positionPercentX = _owner->getPosition().x / parentWidth;
    }
    refreshHorizontalMargin();
}

void LayoutComponent::setVerticalEdge(VerticalEdge edge)
{
    _verticalEdge = edge;
    if (edge != VerticalEdge::None) {
        _usingPositionPercentY = false;
    }
    Node* parent = ownerParent();
    if (!parent) {
        return;
    }
    const float parentHeight = parent->getContentSize().height;
    if (parentHeight == 0) {
        _positionPercentY = 0;
        if (_usingPositionPercentY) {
            _owner->setPosition(Vec2(_owner->getPosition().x, 0));
        }
    } else {
        _positionPercentY = _owner->getPosition().y / parentHeight;
    }
    refreshVerticalMargin();
}

void LayoutComponent::refreshHorizontalMargin()
{
    Node* parent = ownerParent();
    if (!parent) {
        return;
    }
    const float x = _owner->getPosition().x;
    const float anchor = _owner->getAnchorPoint().x;
    const float width = _owner->getContentSize().width;
    // Margins are measured from the owner's edges, not its anchor. For example, x 100, anchor 0.5,
    // width 40 and parent width 300 give left 80 and right 300 - (100 + 20) = 180.
    _leftMargin = x - anchor * width;
    _rightMargin = parent->getContentSize().width - (x + (1 - anchor) * width);
}

void LayoutComponent::refreshVerticalMargin()
{
    Node* parent = ownerParent();
    if (!parent) {
        return;
    }
    const float y = _owner->getPosition().y;
    const float anchor = _owner->getAnchorPoint().y;
    const float height = _owner->getContentSize().height;
    _bottomMargin = y - anchor * height;
    _topMargin = parent->getContentSize().height - (y + (1 - anchor) * height);
}

// --- position percentages ------------------------------------------------------------

void LayoutComponent::setPositionPercentXEnabled(bool enabled)
{
    // Only the flags change here; the position moves on the next refreshLayout or
    // setPositionPercentX.
    _usingPositionPercentX = enabled;
    if (enabled) {
        _horizontalEdge = HorizontalEdge::None;
    }
}

void LayoutComponent::setPositionPercentYEnabled(bool enabled)
{
    _usingPositionPercentY = enabled;
    if (enabled) {
        _verticalEdge = VerticalEdge::None;
    }
}

void LayoutComponent::setPositionPercentX(float percent)
{
    // The percentage is stored even without a parent. It is applied, and the margins recaptured,
    // only when a parent exists.
    _positionPercentX = percent;
    if (Node* parent = ownerParent()) {
        _owner->setPositionX(parent->getContentSize().width * percent);
        refreshHorizontalMargin();
    }
}

void LayoutComponent::setPositionPercentY(float percent)
{
    _positionPercentY = percent;
    if (Node* parent = ownerParent()) {
        _owner->setPositionY(parent->getContentSize().height * percent);
        refreshVerticalMargin();
    }
}

// --- size percentages -------------------------------------------------------------------

void LayoutComponent::setPercentWidthEnabled(bool enabled)
{
    _usingPercentWidth = enabled;
    // A size percentage and a stretch exclude each other on one axis.
    if (enabled) {
        _usingStretchWidth = false;
    }
}

void LayoutComponent::setPercentHeightEnabled(bool enabled)
{
    _usingPercentHeight = enabled;
    if (enabled) {
        _usingStretchHeight = false;
    }
}

void LayoutComponent::setStretchWidthEnabled(bool enabled)
{
    _usingStretchWidth = enabled;
    if (enabled) {
        _usingPercentWidth = false;
    }
}

void LayoutComponent::setStretchHeightEnabled(bool enabled)
{
    _usingStretchHeight = enabled;
    if (enabled) {
        _usingPercentHeight = false;
    }
}

void LayoutComponent::setUsingPercentContentSize(bool enabled)
{
    // Sets both percentage flags without touching the stretch flags.
    _usingPercentWidth = enabled;
    _usingPercentHeight = enabled;
}

void LayoutComponent::setPercentWidth(float percent)
{
    _percentWidth = percent;
    if (Node* parent = ownerParent()) {
        // Only the width changes; the height is kept.
        _owner->setContentSize(Size(parent->getContentSize().width * percent, _owner->getContentSize().height));
        refreshHorizontalMargin();
    }
}

void LayoutComponent::setPercentHeight(float percent)
{
    _percentHeight = percent;
    if (Node* parent = ownerParent()) {
        _owner->setContentSize(Size(_owner->getContentSize().width, parent->getContentSize().height * percent));
        refreshVerticalMargin();
    }
}

void LayoutComponent::setPercentContentSize(const Vec2& percent)
{
    setPercentWidth(percent.x);
    setPercentHeight(percent.y);
}

// --- refresh -----------------------------------------------------------------------------

namespace {

// One axis of refreshLayout. `low` and `high` are the margins at the left
// (bottom) and right (top) edges; `edge` is 0 none, 1 low, 2 high, 3 centre.
struct Axis {
    int edge;
    float parentLength;
    float anchor;
    float lowMargin;
    float highMargin;
    bool usingPositionPercent;
    float positionPercent;
    bool usingStretch;
    bool usingPercent;
    float percent;
};

void placeOnAxis(const Axis& axis, bool percentOnly, float& position, float& length)
{
    // The percentage length is also what a stretch uses on every edge but centre. Only the centre
    // case stretches between the two margins.
    const float percentLength = axis.parentLength * axis.percent;
    switch (axis.edge) {
    // With no edge, a stretch sizes by percentage and places from the low margin. In percent-only
    // mode, or without a stretch, the position and size percentages apply each on its own. This is
    // the only case that acts in percent-only mode.
    case 0:
        if (axis.usingStretch && !percentOnly) {
            length = percentLength;
            position = axis.lowMargin + axis.anchor * length;
        } else {
            if (axis.usingPositionPercent) {
                position = axis.parentLength * axis.positionPercent;
            }
            if (axis.usingPercent) {
                length = percentLength;
            }
        }
        break;
    case 1:
        if (percentOnly) {
            break;
        }
        if (axis.usingPercent || axis.usingStretch) {
            length = percentLength;
        }
        // For example, low margin 10, anchor 0.5 and length 40 give position 30.
        position = axis.lowMargin + axis.anchor * length;
        break;
    case 2:
        if (percentOnly) {
            break;
        }
        if (axis.usingPercent || axis.usingStretch) {
            length = percentLength;
        }
        // For example, parent 300, high margin 10, anchor 0.5 and length 40 give 300 - (10 + 20) =
        // 270.
        position = axis.parentLength - (axis.highMargin + (1 - axis.anchor) * length);
        break;
    case 3:
        if (percentOnly) {
            break;
        }
        if (axis.usingStretch) {
            // For example, parent 300 with margins 10 and 20 gives length 270. Margins wider than
            // the parent clamp the length to 0 rather than making it negative.
            length = axis.parentLength - axis.lowMargin - axis.highMargin;
            if (length < 0) {
                length = 0;
            }
            position = axis.lowMargin + axis.anchor * length;
        } else {
            if (axis.usingPercent) {
                length = percentLength;
            }
            // The centre case positions by the position percentage, even when percentages are not
            // enabled.
            position = axis.parentLength * axis.positionPercent;
        }
        break;
    default:
        break;
    }
}

} // namespace

void LayoutComponent::refreshLayout()
{
    // An inactive component leaves its owner untouched, and so does a missing parent.
    if (!_actived) {
        return;
    }
    Node* parent = ownerParent();
    if (!parent) {
        return;
    }
    const Size parentSize = parent->getContentSize();
    const Vec2 anchor = _owner->getAnchorPoint();
    Size size = _owner->getContentSize();
    // Position and size start from the owner's current values, so any axis value that placeOnAxis
    // does not assign stays as it is.
    Vec2 position = _owner->getPosition();

    placeOnAxis(Axis{static_cast<int>(_horizontalEdge), parentSize.width, anchor.x, _leftMargin, _rightMargin,
                     _usingPositionPercentX, _positionPercentX, _usingStretchWidth, _usingPercentWidth,
                     _percentWidth},
                _isPercentOnly, position.x, size.width);
    placeOnAxis(Axis{static_cast<int>(_verticalEdge), parentSize.height, anchor.y, _bottomMargin, _topMargin,
                     _usingPositionPercentY, _positionPercentY, _usingStretchHeight, _usingPercentHeight,
                     _percentHeight},
                _isPercentOnly, position.y, size.height);

    _owner->setPosition(position);
    _owner->setContentSize(size);
    // After the new position and size are set, Helper::doLayout runs on the owner.
    Helper::doLayout(_owner);
}

} // namespace ui
} // namespace e2d
