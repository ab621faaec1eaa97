#pragma once
// Layout parameters: what a widget tells the layout manager of its
// container where to put it. Every kind carries a margin; the linear kind
// (vertical and horizontal containers) adds a gravity, the relative kind an
// alignment code and the names by which siblings refer to each other. A
// widget keeps one parameter per kind (retained) and the kind of the current
// one decides what a manager sees. create() answers autoreleased objects.
// Main thread only.

#include "engine/core/Ref.h"

#include <string>

namespace e2d {
namespace ui {

class LayoutParameter;

// Space kept around a widget, in points.
class Margin {
public:
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;

    Margin() = default;
    Margin(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}

    void setMargin(float l, float t, float r, float b)
    {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    bool equals(const Margin& other) const
    {
        return left == other.left && top == other.top && right == other.right && bottom == other.bottom;
    }

    static const Margin ZERO;
};

// The second base of every widget: the parameter a manager reads.
class LayoutParameterProtocol {
public:
    virtual ~LayoutParameterProtocol() = default;
    // The parameter of the current kind, or null.
    virtual LayoutParameter* getLayoutParameter() const = 0;
};

class LayoutParameter : public Ref {
public:
    enum class Type {
        NONE = 0,
        LINEAR,
        RELATIVE,
    };

    // A plain parameter (kind NONE); autoreleased.
    static LayoutParameter* create();

    void setMargin(const Margin& margin) { _margin = margin; }
    const Margin& getMargin() const { return _margin; }
    Type getLayoutType() const { return _layoutParameterType; }

    // A new parameter of the same class with this one's values; autoreleased.
    LayoutParameter* clone();
    // A new, empty parameter of the same class; autoreleased.
    virtual LayoutParameter* createCloneInstance();
    // Takes the model's margin (and, in the subclasses, the values of their
    // own kind when the model is of it too).
    virtual void copyProperties(LayoutParameter* model);

    bool init() { return true; }

protected:
    LayoutParameter() = default;

    Margin _margin;
    Type _layoutParameterType = Type::NONE;
};

class LinearLayoutParameter : public LayoutParameter {
public:
    enum class LinearGravity {
        NONE = 0,
        LEFT,
        TOP,
        RIGHT,
        BOTTOM,
        CENTER_VERTICAL,
        CENTER_HORIZONTAL,
    };

    // Margin zero, gravity NONE; autoreleased.
    static LinearLayoutParameter* create();

    void setGravity(LinearGravity gravity) { _linearGravity = gravity; }
    LinearGravity getGravity() const { return _linearGravity; }

    LayoutParameter* createCloneInstance() override;
    void copyProperties(LayoutParameter* model) override;

protected:
    LinearLayoutParameter() { _layoutParameterType = Type::LINEAR; }

    LinearGravity _linearGravity = LinearGravity::NONE;
};

class RelativeLayoutParameter : public LayoutParameter {
public:
    // Where a widget goes: against its container (1-9) or against a named
    // sibling (10-21). NONE places as PARENT_TOP_LEFT.
    enum class RelativeAlign {
        NONE = 0,
        PARENT_TOP_LEFT,
        PARENT_TOP_CENTER_HORIZONTAL,
        PARENT_TOP_RIGHT,
        PARENT_LEFT_CENTER_VERTICAL,
        CENTER_IN_PARENT,
        PARENT_RIGHT_CENTER_VERTICAL,
        PARENT_LEFT_BOTTOM,
        PARENT_BOTTOM_CENTER_HORIZONTAL,
        PARENT_RIGHT_BOTTOM,

        LOCATION_ABOVE_LEFTALIGN,
        LOCATION_ABOVE_CENTER,
        LOCATION_ABOVE_RIGHTALIGN,
        LOCATION_LEFT_OF_TOPALIGN,
        LOCATION_LEFT_OF_CENTER,
        LOCATION_LEFT_OF_BOTTOMALIGN,
        LOCATION_RIGHT_OF_TOPALIGN,
        LOCATION_RIGHT_OF_CENTER,
        LOCATION_RIGHT_OF_BOTTOMALIGN,
        LOCATION_BELOW_LEFTALIGN,
        LOCATION_BELOW_CENTER,
        LOCATION_BELOW_RIGHTALIGN,
    };

    // Margin zero, align NONE, no names; autoreleased.
    static RelativeLayoutParameter* create();

    void setAlign(RelativeAlign align) { _relativeAlign = align; }
    RelativeAlign getAlign() const { return _relativeAlign; }
    // The relative name of the sibling this widget is placed against.
    void setRelativeToWidgetName(const std::string& name) { _relativeWidgetName = name; }
    const std::string& getRelativeToWidgetName() const { return _relativeWidgetName; }
    // The name under which siblings refer to this widget.
    void setRelativeName(const std::string& name) { _relativeLayoutName = name; }
    const std::string& getRelativeName() const { return _relativeLayoutName; }

    LayoutParameter* createCloneInstance() override;
    // The margin, and from a relative model the align and both names (not
    // the placed flag).
    void copyProperties(LayoutParameter* model) override;

    // Placed in the current pass of the relative manager.
    bool isPut() const { return _put; }
    void setPut(bool put) { _put = put; }

protected:
    RelativeLayoutParameter() { _layoutParameterType = Type::RELATIVE; }

    RelativeAlign _relativeAlign = RelativeAlign::NONE;
    std::string _relativeWidgetName;
    std::string _relativeLayoutName;
    bool _put = false;
};

} // namespace ui
} // namespace e2d
