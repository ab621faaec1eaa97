#pragma once
// Layout managers: the arrangement rules of the vertical, horizontal and
// relative containers. A container makes the manager of its type for each
// pass over dirty children (autoreleased) and lets it place the children
// through LayoutProtocol, the container's side of the bargain. Positions
// are in the container's space; children without a parameter of the
// manager's kind are left where they are. Main thread only.

#include "engine/core/Geometry.h"
#include "engine/core/Ref.h"
#include "engine/core/Vec2.h"
#include "engine/core/Vector.h"

namespace e2d {

class Node;

namespace ui {

class LayoutManager;
class RelativeLayoutParameter;
class Widget;

// What a container offers its manager.
class LayoutProtocol {
public:
    virtual ~LayoutProtocol() = default;

    // The manager of the container's type (autoreleased), or null.
    virtual LayoutManager* createLayoutManager() = 0;
    // The area to arrange in.
    virtual Size getLayoutContentSize() const = 0;
    // The children, sorted by local z order (a copy that retains them).
    virtual Vector<Node*> getLayoutElements() const = 0;
    // Arranges the children when they are dirty.
    virtual void doLayout() = 0;
};

class LayoutManager : public Ref {
public:
    virtual void doLayout(LayoutProtocol* layout) = 0;
    bool init() { return true; }

protected:
    LayoutManager() = default;
};

// Top to bottom, each child below the previous one's bottom margin; the
// gravity picks left, right or centred.
class LinearVerticalLayoutManager : public LayoutManager {
public:
    static LinearVerticalLayoutManager* create();
    void doLayout(LayoutProtocol* layout) override;

protected:
    LinearVerticalLayoutManager() = default;
};

// Left to right, each child after the previous one's right margin; the
// gravity picks top, bottom or centred.
class LinearHorizontalLayoutManager : public LayoutManager {
public:
    static LinearHorizontalLayoutManager* create();
    void doLayout(LayoutProtocol* layout) override;

protected:
    LinearHorizontalLayoutManager() = default;
};

// Each child against the container or against a named sibling, in as many
// sweeps as it takes for siblings to be placed before the children that
// depend on them (at most one sweep per child). A child that depends on
// itself, on a sibling that is never placed or on a cycle
// stays where it was; a name that matches no sibling places against (0, 0).
class RelativeLayoutManager : public LayoutManager {
public:
    static RelativeLayoutManager* create();
    void doLayout(LayoutProtocol* layout) override;

protected:
    RelativeLayoutManager() = default;

    // The widget children; each relative parameter is marked not placed.
    void collectWidgets(LayoutProtocol* layout);
    // The child whose relative name is `name`, or null (also for an empty
    // name); its parameter goes to _relativeWidgetLP.
    Widget* findSibling(const std::string& name);
    // The position of `child` from its parameter; false when it waits for
    // a sibling not placed yet.
    bool calculateFinalPosition(Widget* child, RelativeLayoutParameter* parameter, const Size& layoutSize);

    ssize_t _unlayoutChildCount = 0;
    Vector<Widget*> _widgetChildren;
    Widget* _widget = nullptr;
    float _finalPositionX = 0.0f;
    float _finalPositionY = 0.0f;
    RelativeLayoutParameter* _relativeWidgetLP = nullptr;
};

} // namespace ui
} // namespace e2d
