#pragma once
// ListView: a scroll view whose widget children are items, laid out one
// after another top to bottom (vertical) or left to right (horizontal),
// with a margin between neighbours and an alignment across the list (the
// gravity). Every widget added becomes an item, in the order of adding. The
// list keeps the inner container exactly as long as its items (never
// shorter than the view), gives each item the linear layout parameter the
// inner container's manager places it by, and can append clones of a model
// item. The refresh is lazy: it runs in the layout pass before drawing, or
// at once through forceDoLayout.
//
// A touch that begins on an item and stays on it reports selection codes to
// the editor callback only (0 on press, 1 on release); the scroll callback
// hears the scroll events of the scroll view.
//
// The list retains its items and its item model. create() answers an
// autoreleased list. Registered with the object factory as "ListView".
// Main thread only.

#include "engine/widgets/ScrollView.h"

namespace e2d {
namespace ui {

class ListView : public ScrollView {
public:
    enum class Gravity {
        LEFT = 0,
        RIGHT,
        CENTER_HORIZONTAL,
        TOP,
        BOTTOM,
        CENTER_VERTICAL,
    };

    // Vertical, gravity CENTER_VERTICAL (which only horizontal lists use),
    // margin 0. Autoreleased; null when init fails.
    static ListView* create();

    ~ListView() override;

    // "ListView".
    std::string getDescription() const override;

    // --- items --------------------------------------------------------------------------
    // The widget pushBackDefaultItem clones (retained); null is ignored.
    void setItemModel(Widget* model);
    Widget* getItemModel() const { return _model; }
    // Appends a clone of the model; nothing without a model.
    void pushBackDefaultItem();
    void pushBackCustomItem(Widget* item);
    // An index out of range is ignored.
    void removeItem(ssize_t index);
    void removeLastItem();
    // Every child goes (cleaned up); no refresh is asked for.
    void removeAllItems();
    // The item, or null for an index out of range.
    Widget* getItem(ssize_t index) const;
    Vector<Widget*>& getItems() { return _items; }
    // The item's position in the list, or -1.
    ssize_t getIndex(Widget* item) const;

    // --- arrangement --------------------------------------------------------------------
    // VERTICAL or HORIZONTAL; the others are ignored.
    void setDirection(Direction direction) override;
    void setGravity(Gravity gravity);
    Gravity getGravity() const { return _gravity; }
    // Points between neighbouring items.
    void setItemsMargin(float margin);
    float getItemsMargin() const { return _itemsMargin; }
    // Refreshes now when asked to, then arranges the inner container.
    void forceDoLayout() override;
    void doLayout() override;

    // --- children (widgets become items) ------------------------------------------------------
    void addChild(Node* child) override;
    void addChild(Node* child, int localZOrder) override;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildren() override;
    void removeAllChildrenWithCleanup(bool cleanup) override;

    // Also reports the selection codes to the editor callback.
    void interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch) override;

    bool init() override;

protected:
    ListView();

    void onSizeChanged() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;
    void copyClonedWidgetChildren(Widget* model) override;

    // Item order as z order, layout parameters, inner size.
    void refreshView();
    // The linear layout parameter of the list's direction, gravity and margin.
    void remedyLayoutParameter(Widget* item);
    // The inner size from the items and margins.
    void updateInnerContainerSize();
    // Tells the editor callback 0 (pressed) or 1 (released).
    void selectedItemEvent(TouchEventType event);

    Widget* _model = nullptr;
    Vector<Widget*> _items;
    Gravity _gravity = Gravity::CENTER_VERTICAL;
    float _itemsMargin = 0.0f;
    bool _refreshViewDirty = true;
};

} // namespace ui
} // namespace e2d
