/*
 * Implements a scroll view that treats its widget children as an ordered item list. Every addChild
 * overload goes to the scroll view and appends widgets to _items, and the removals erase them, so
 * _items follows the widget children in the order they were added. Item, gravity, margin and size
 * changes only set _refreshViewDirty. doLayout or forceDoLayout later runs refreshView, which
 * renumbers z orders, rewrites each item's linear parameter and resizes the inner container.
 */
#include "engine/widgets/ListView.h"

#include "engine/core/ObjectFactory.h"
#include "engine/widgets/detail/KeepAlive.h"

#include <new>

namespace e2d {
namespace ui {

namespace {

const ObjectFactory::TypeEntry s_listViewType("ListView", []() -> Ref* { return ListView::create(); });

} // namespace

ListView* ListView::create()
{
    return initAndAutorelease(new (std::nothrow) ListView());
}

// Touch is on from the scroll view.
ListView::ListView() = default;

ListView::~ListView()
{
    E2D_SAFE_RELEASE(_model);
}

bool ListView::init()
{
    if (!ScrollView::init()) {
        return false;
    }
    setLayoutType(Type::VERTICAL);
    return true;
}

std::string ListView::getDescription() const
{
    return "ListView";
}

Widget* ListView::createCloneInstance()
{
    return ListView::create();
}

void ListView::copySpecialProperties(Widget* widget)
{
    // A model that is not a ListView copies nothing, not even the scroll view's properties.
    auto* model = dynamic_cast<ListView*>(widget);
    if (!model) {
        return;
    }
    ScrollView::copySpecialProperties(widget);
    // setItemModel retains the same widget, so the clone and the original share one item model
    // rather than each having a copy.
    setItemModel(model->_model);
    setItemsMargin(model->_itemsMargin);
    setGravity(model->_gravity);
}

void ListView::copyClonedWidgetChildren(Widget* widget)
{
    auto* model = dynamic_cast<ListView*>(widget);
    if (!model) {
        return;
    }
    // Each item is cloned and appended through pushBackCustomItem, so the copies keep the model's
    // order and get this list's parameters; an item whose clone is null is skipped.
    for (Widget* item : model->_items) {
        if (Widget* copy = item->clone()) {
            pushBackCustomItem(copy);
        }
    }
}

// --- items ------------------------------------------------------------------------------

void ListView::setItemModel(Widget* model)
{
    if (!model || model == _model) {
        return;
    }
    // The new model is retained before the old one is released, so it stays alive even when the
    // old model was its only owner.
    model->retain();
    E2D_SAFE_RELEASE(_model);
    _model = model;
}

void ListView::pushBackDefaultItem()
{
    if (!_model) {
        return;
    }
    Widget* item = _model->clone();
    if (!item) {
        return;
    }
    // The parameter is fixed before addChild, while the item is not yet in _items. getIndex then
    // gives -1, so the item gets the between-items margin even when it is first; refreshView later
    // sets the first item's margin to zero.
    remedyLayoutParameter(item);
    addChild(item);
    _refreshViewDirty = true;
}

void ListView::pushBackCustomItem(Widget* item)
{
    if (!item) {
        return;
    }
    remedyLayoutParameter(item);
    addChild(item);
    _refreshViewDirty = true;
}

void ListView::removeItem(ssize_t index)
{
    Widget* item = getItem(index);
    if (!item) {
        return;
    }
    removeChild(item, true);
    _refreshViewDirty = true;
}

void ListView::removeLastItem()
{
    // On an empty list this asks for index -1, which getItem rejects.
    removeItem(_items.size() - 1);
}

void ListView::removeAllItems()
{
    removeAllChildren();
}

Widget* ListView::getItem(ssize_t index) const
{
    if (index < 0 || index >= _items.size()) {
        return nullptr;
    }
    return _items.at(index);
}

ssize_t ListView::getIndex(Widget* item) const
{
    return item ? _items.getIndex(item) : -1;
}

// --- children ---------------------------------------------------------------------------

void ListView::addChild(Node* child)
{
    if (!child) {
        return;
    }
    addChild(child, child->getLocalZOrder(), child->getName());
}

void ListView::addChild(Node* child, int localZOrder)
{
    if (!child) {
        return;
    }
    addChild(child, localZOrder, child->getName());
}

void ListView::addChild(Node* child, int localZOrder, int tag)
{
    if (!child) {
        return;
    }
    ScrollView::addChild(child, localZOrder, tag);
    // Only widgets become items; other nodes are children that refreshView and the size sum never
    // see.
    if (auto* widget = dynamic_cast<Widget*>(child)) {
        _items.pushBack(widget);
    }
}

void ListView::addChild(Node* child, int localZOrder, const std::string& name)
{
    if (!child) {
        return;
    }
    ScrollView::addChild(child, localZOrder, name);
    if (auto* widget = dynamic_cast<Widget*>(child)) {
        _items.pushBack(widget);
    }
}

void ListView::removeChild(Node* child, bool cleanup)
{
    if (auto* widget = dynamic_cast<Widget*>(child)) {
        _items.eraseObject(widget);
    }
    ScrollView::removeChild(child, cleanup);
}

void ListView::removeAllChildren()
{
    removeAllChildrenWithCleanup(true);
}

void ListView::removeAllChildrenWithCleanup(bool cleanup)
{
    ScrollView::removeAllChildrenWithCleanup(cleanup);
    _items.clear();
}

// --- arrangement ------------------------------------------------------------------------

void ListView::setDirection(Direction direction)
{
    switch (direction) {
    case Direction::VERTICAL:
        setLayoutType(Type::VERTICAL);
        break;
    case Direction::HORIZONTAL:
        setLayoutType(Type::HORIZONTAL);
        break;
    // NONE and BOTH return before ScrollView::setDirection, so both the scroll direction and the
    // layout type stay as they were.
    case Direction::NONE:
    case Direction::BOTH:
        return;
    }
    ScrollView::setDirection(direction);
}

void ListView::setGravity(Gravity gravity)
{
    if (_gravity == gravity) {
        return;
    }
    _gravity = gravity;
    _refreshViewDirty = true;
}

void ListView::setItemsMargin(float margin)
{
    if (_itemsMargin == margin) {
        return;
    }
    _itemsMargin = margin;
    _refreshViewDirty = true;
}

void ListView::onSizeChanged()
{
    ScrollView::onSizeChanged();
    // The view's width (vertical) or height (horizontal) is the inner container's cross extent, so
    // a new size needs a refresh.
    _refreshViewDirty = true;
}

void ListView::doLayout()
{
    // Layout::doLayout runs before the refresh. Parameters and z orders the refresh changes are
    // arranged in a later pass, whereas forceDoLayout refreshes first and then arranges the inner
    // container.
    Layout::doLayout();
    if (_refreshViewDirty) {
        refreshView();
        _refreshViewDirty = false;
    }
}

void ListView::forceDoLayout()
{
    if (_refreshViewDirty) {
        refreshView();
        _refreshViewDirty = false;
    }
    _innerContainer->forceDoLayout();
}

void ListView::refreshView()
{
    // z order i keeps the inner container's child order the item order.
    int index = 0;
    for (Widget* item : _items) {
        // Example: items A, B, C get z orders 0, 1, 2 after any removal, so the manager's z-sorted
        // elements follow list order without gaps.
        item->setLocalZOrder(index++);
        remedyLayoutParameter(item);
    }
    updateInnerContainerSize();
}

void ListView::remedyLayoutParameter(Widget* item)
{
    // An item whose current parameter is not linear gets a new linear one, set on it at the end;
    // an existing linear parameter is edited in place.
    auto* parameter = dynamic_cast<LinearLayoutParameter*>(item->getLayoutParameter());
    const bool isNew = !parameter;
    if (isNew) {
        parameter = LinearLayoutParameter::create();
        if (!parameter) {
            return;
        }
    }
    using LinearGravity = LinearLayoutParameter::LinearGravity;
    // Only the first item has no leading margin; the margin goes on the top (vertical) or left
    // (horizontal). Example: margin 10 and three items give margins 0, 10, 10.
    const bool first = getIndex(item) == 0;
    switch (_direction) {
    case Direction::VERTICAL:
        switch (_gravity) {
        case Gravity::LEFT:
            parameter->setGravity(LinearGravity::LEFT);
            break;
        case Gravity::RIGHT:
            parameter->setGravity(LinearGravity::RIGHT);
            break;
        case Gravity::CENTER_HORIZONTAL:
            parameter->setGravity(LinearGravity::CENTER_HORIZONTAL);
            break;
        // A gravity of the other axis, such as the default CENTER_VERTICAL in a vertical list,
        // leaves the item's gravity unchanged, which is NONE on a new parameter.
        default:
            break;
        }
        parameter->setMargin(first ? Margin::ZERO : Margin(0, _itemsMargin, 0, 0));
        break;
    case Direction::HORIZONTAL:
        switch (_gravity) {
        case Gravity::TOP:
            parameter->setGravity(LinearGravity::TOP);
            break;
        case Gravity::BOTTOM:
            parameter->setGravity(LinearGravity::BOTTOM);
            break;
        case Gravity::CENTER_VERTICAL:
            parameter->setGravity(LinearGravity::CENTER_VERTICAL);
            break;
        default:
            break;
        }
        parameter->setMargin(first ? Margin::ZERO : Margin(_itemsMargin, 0, 0, 0));
        break;
    case Direction::NONE:
    case Direction::BOTH:
        break;
    }
    if (isNew) {
        item->setLayoutParameter(parameter);
    }
}

void ListView::updateInnerContainerSize()
{
    const ssize_t count = _items.size();
    // Example: heights 40, 50 and 60 with margin 10 in a vertical list give 150 + 2 × 10 = 170 at
    // the view's width; no items give 0.
    const float margins = count > 0 ? _itemsMargin * static_cast<float>(count - 1) : 0.0f;
    switch (_direction) {
    case Direction::VERTICAL: {
        float height = margins;
        for (Widget* item : _items) {
            height += item->getContentSize().height;
        }
        setInnerContainerSize(Size(_contentSize.width, height));
        break;
    }
    case Direction::HORIZONTAL: {
        float width = margins;
        for (Widget* item : _items) {
            width += item->getContentSize().width;
        }
        setInnerContainerSize(Size(width, _contentSize.height));
        break;
    }
    case Direction::NONE:
    case Direction::BOTH:
        break;
    }
}

// --- touches ----------------------------------------------------------------------------

void ListView::interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch)
{
    const detail::KeepAlive keep(this);
    ScrollView::interceptTouchEvent(event, sender, touch);
    // MOVED is never reported. BEGAN reports 0 and every other type reports 1, and only while the
    // sender is highlighted.
    if (event != TouchEventType::MOVED && sender->isHighlighted()) {
        selectedItemEvent(event);
    }
}

void ListView::selectedItemEvent(TouchEventType event)
{
    const detail::KeepAlive keep(this);
    if (_editorEventCallback) {
        _editorEventCallback(this, event == TouchEventType::BEGAN ? 0 : 1);
    }
}

} // namespace ui
} // namespace e2d
