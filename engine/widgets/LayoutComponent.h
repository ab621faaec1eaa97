#pragma once
// LayoutComponent: keeps its owner node placed and sized relative to the
// owner's parent: stuck to an edge at a margin, at a fraction of the
// parent's size, sized to a fraction of it, or stretched between two
// margins. The setters record the owner's current geometry as margins and
// percentages; refreshLayout applies them to the parent's current size and
// then refreshes the owner's own children (Helper::doLayout). Without a
// parent the setters only store their value and refreshLayout does nothing.
//
// Its name is always "__ui_layout", the key under which a node finds it.
// The owner's component container holds it. Main thread only.

#include "engine/core/Geometry.h"
#include "engine/core/Vec2.h"
#include "engine/scene/Component.h"

namespace e2d {

class Node;

namespace ui {

class LayoutComponent : public Component {
public:
    static constexpr const char* COMPONENT_NAME = "__ui_layout";

    enum class HorizontalEdge {
        None = 0,
        Left,
        Right,
        Center,
    };
    enum class VerticalEdge {
        None = 0,
        Bottom,
        Top,
        Center,
    };

    // Autoreleased; null when init fails.
    static LayoutComponent* create();
    // The node's layout component, attached first when it has none; null
    // for a null node.
    static LayoutComponent* bindLayoutComponent(Node* node);

    bool init() override;

    // --- edges and margins (points) -------------------------------------------------
    // Picking an edge turns the position percentage of that axis off and
    // records the owner's position as a percentage and as margins.
    void setHorizontalEdge(HorizontalEdge edge);
    HorizontalEdge getHorizontalEdge() const { return _horizontalEdge; }
    void setVerticalEdge(VerticalEdge edge);
    VerticalEdge getVerticalEdge() const { return _verticalEdge; }

    void setLeftMargin(float margin) { _leftMargin = margin; }
    float getLeftMargin() const { return _leftMargin; }
    void setRightMargin(float margin) { _rightMargin = margin; }
    float getRightMargin() const { return _rightMargin; }
    void setTopMargin(float margin) { _topMargin = margin; }
    float getTopMargin() const { return _topMargin; }
    void setBottomMargin(float margin) { _bottomMargin = margin; }
    float getBottomMargin() const { return _bottomMargin; }

    // --- position as a fraction of the parent's size --------------------------------
    // Turning it on drops the edge of that axis.
    void setPositionPercentXEnabled(bool enabled);
    bool isPositionPercentXEnabled() const { return _usingPositionPercentX; }
    void setPositionPercentYEnabled(bool enabled);
    bool isPositionPercentYEnabled() const { return _usingPositionPercentY; }
    // Stores the fraction; with a parent, moves the owner there and records
    // the margins of that axis.
    void setPositionPercentX(float percent);
    float getPositionPercentX() const { return _positionPercentX; }
    void setPositionPercentY(float percent);
    float getPositionPercentY() const { return _positionPercentY; }

    // --- size as a fraction of the parent's size ------------------------------------
    // Percentage and stretching of one axis exclude each other.
    void setPercentWidthEnabled(bool enabled);
    bool isPercentWidthEnabled() const { return _usingPercentWidth; }
    void setPercentHeightEnabled(bool enabled);
    bool isPercentHeightEnabled() const { return _usingPercentHeight; }
    void setStretchWidthEnabled(bool enabled);
    bool isStretchWidthEnabled() const { return _usingStretchWidth; }
    void setStretchHeightEnabled(bool enabled);
    bool isStretchHeightEnabled() const { return _usingStretchHeight; }
    // Both percentage flags (the stretch flags are left alone).
    void setUsingPercentContentSize(bool enabled);
    bool isUsingPercentContentSize() const { return _usingPercentWidth && _usingPercentHeight; }
    // Stores the fraction; with a parent, resizes the owner on that axis
    // (whether or not the percentage is on) and records its margins.
    void setPercentWidth(float percent);
    float getPercentWidth() const { return _percentWidth; }
    void setPercentHeight(float percent);
    float getPercentHeight() const { return _percentHeight; }
    void setPercentContentSize(const Vec2& percent);
    Vec2 getPercentContentSize() const { return Vec2(_percentWidth, _percentHeight); }

    // refreshLayout does nothing while inactive.
    void setActiveEnabled(bool enabled) { _actived = enabled; }
    bool isActiveEnabled() const { return _actived; }

    // Places and sizes the owner from the parent's content size, then
    // refreshes the owner's children.
    void refreshLayout();

protected:
    LayoutComponent() = default;

    // The owner's parent, or null (also without an owner).
    Node* ownerParent() const;
    // Margins of one axis from the owner's current geometry.
    void refreshHorizontalMargin();
    void refreshVerticalMargin();

    HorizontalEdge _horizontalEdge = HorizontalEdge::None;
    VerticalEdge _verticalEdge = VerticalEdge::None;

    float _leftMargin = 0.0f;
    float _rightMargin = 0.0f;
    float _bottomMargin = 0.0f;
    float _topMargin = 0.0f;

    bool _usingPositionPercentX = false;
    float _positionPercentX = 0.0f;
    bool _usingPositionPercentY = false;
    float _positionPercentY = 0.0f;

    bool _usingStretchWidth = false;
    bool _usingStretchHeight = false;

    float _percentWidth = 0.0f;
    bool _usingPercentWidth = false;
    float _percentHeight = 0.0f;
    bool _usingPercentHeight = false;

    bool _actived = true;
    // Only percentages apply: edges and stretching are ignored.
    bool _isPercentOnly = false;
};

} // namespace ui
} // namespace e2d
