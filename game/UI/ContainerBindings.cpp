// The ui module's rows for list, page and scroll views.
#include "engine/widgets/ListView.h"
#include "engine/widgets/PageView.h"
#include "engine/widgets/ScrollView.h"
#include "game/Application/GameLog.h"
#include "game/Node/NodeNesting.h"
#include "game/UI/UiBindingSupport.h"
#include "game/UI/WidgetCallbacks.h"

using namespace binding_args;
using e2d::ui::Layout;
using e2d::ui::ListView;
using e2d::ui::PageView;
using e2d::ui::ScrollView;
using e2d::ui::Widget;

namespace ui_bindings {
namespace {

int pushSize(lua_State* L, const e2d::Size& size)
{
    lua_pushnumber(L, size.width);
    lua_pushnumber(L, size.height);
    return 2;
}

// A row doing act(self) on a T.
template <class T, void (T::*Act)()>
int doOn(lua_State* L)
{
    // Act runs only when withSelf accepts argument 1 as a T.
    return withSelf<T>(L, [](T& self) {
        (self.*Act)();
        return 0;
    });
}

// --- rows of every scroll view (list views are scroll views) ---------------------------

int setInnerContainerSize(lua_State* L)
{
    // This is shared by the list and scroll view rows. Self is checked as a ScrollView, so any
    // scroll view passes, list views included.
    const e2d::Size size(checkFloat(L, 2), checkFloat(L, 3));
    return withSelf<ScrollView>(L, [&size](ScrollView& view) {
        view.setInnerContainerSize(size);
        return 0;
    });
}

int getInnerContainerSize(lua_State* L)
{
    return withSelf<ScrollView>(L, [L](ScrollView& view) { return pushSize(L, view.getInnerContainerSize()); });
}

int getInnerContainer(lua_State* L)
{
    return withSelf<ScrollView>(L, [L](ScrollView& view) {
        // Answers the node that scrolls inside the view; scripts place their content on it.
        pushObject(L, view.getInnerContainer());
        return 1;
    });
}

int setBounceEnabled(lua_State* L)
{
    const bool on = toBool(L, 2);
    return withSelf<ScrollView>(L, [on](ScrollView& view) {
        view.setBounceEnabled(on);
        return 0;
    });
}

// Scroll directions: 0 none, 1 vertical, 2 horizontal, 3 both.
template <class T>
int setDirectionOf(lua_State* L)
{
    int direction = 0;
    // A code outside 0..3 is reported as "direction", and the row returns before self is checked.
    // The code is cast straight to the enum, so for example 2 means horizontal. The template lets
    // the list view rows check self as a ListView and the scroll view rows check it as a
    // ScrollView.
    if (!checkCode(L, 2, 0, 3, "direction", direction)) {
        return 0;
    }
    return withSelf<T>(L, [direction](T& view) {
        view.setDirection(static_cast<ScrollView::Direction>(direction));
        return 0;
    });
}

// Scroll is one of ScrollView's timed scrolls. Argument 2 is its duration in seconds, and argument
// 3 is its attenuated flag.
template <void (ScrollView::*Scroll)(float, bool)>
int scrollOf(lua_State* L)
{
    const float seconds = checkFloat(L, 2);
    const bool attenuated = toBool(L, 3);
    return withSelf<ScrollView>(L, [seconds, attenuated](ScrollView& view) {
        (view.*Scroll)(seconds, attenuated);
        return 0;
    });
}

// Installs the reporter of the view's scroll events under `key`.
int listenToScrolling(lua_State* L, const char* key)
{
    return withSelf<ScrollView>(L, [key](ScrollView& view) {
        // The list view and scroll view rows share this code and the ScrollView event type. Only
        // key tells their reports apart. Each call adds one more listener.
        view.addEventListener(widget_callbacks::reporter<ScrollView::EventType>(key, &view));
        return 0;
    });
}

// Any widget, with or without its touch listener.
int setTouchEnabled(lua_State* L)
{
    const bool on = toBool(L, 2);
    // Self is checked only as a plain Widget, so the list, page and scroll view rows all share
    // this code.
    return withSelf<Widget>(L, [on](Widget& widget) {
        widget.setTouchEnabled(on);
        return 0;
    });
}

// --- list view -------------------------------------------------------------------------

int geListView_removeAllItems(lua_State* L)
{
    return doOn<ListView, &ListView::removeAllItems>(L);
}

int geListView_create(lua_State* L)
{
    return pushCreated<ListView>(L);
}

int geListView_setDirection(lua_State* L)
{
    return setDirectionOf<ListView>(L);
}

// Gravities: 0 left, 1 right, 2 centre horizontally, 3 top, 4 bottom, 5 centre vertically.
int geListView_setGravity(lua_State* L)
{
    int gravity = 0;
    // A code outside 0..5 is reported as "gravity" and nothing is set. The code is cast to the
    // enum, so for example 4 means bottom.
    if (!checkCode(L, 2, 0, 5, "gravity", gravity)) {
        return 0;
    }
    return withSelf<ListView>(L, [gravity](ListView& list) {
        list.setGravity(static_cast<ListView::Gravity>(gravity));
        return 0;
    });
}

int geListView_setItemsMargin(lua_State* L)
{
    // The margin is read as an integer, so only whole-number margins reach the list.
    const int margin = checkInt(L, 2);
    return withSelf<ListView>(L, [margin](ListView& list) {
        list.setItemsMargin(static_cast<float>(margin));
        return 0;
    });
}

int geListView_getItemsMargin(lua_State* L)
{
    return withSelf<ListView>(L, [L](ListView& list) {
        lua_pushnumber(L, list.getItemsMargin());
        return 1;
    });
}

int geListView_doLayout(lua_State* L)
{
    return doOn<ListView, &ListView::doLayout>(L);
}

int geListView_setInnerContainerSize(lua_State* L)
{
    return setInnerContainerSize(L);
}

int geListView_getInnerContainerSize(lua_State* L)
{
    return getInnerContainerSize(L);
}

int geListView_hasItems(lua_State* L)
{
    return withSelf<ListView>(L, [L](ListView& list) {
        lua_pushboolean(L, !list.getItems().empty());
        return 1;
    });
}

int geListView_removeLastItem(lua_State* L)
{
    return doOn<ListView, &ListView::removeLastItem>(L);
}

int geListView_removeItem(lua_State* L)
{
    const int index = checkInt(L, 2);
    return withSelf<ListView>(L, [index](ListView& list) {
        list.removeItem(index);
        return 0;
    });
}

// Only widgets become items; a null item or any other node is logged and
// adds nothing. Something that is no living node is reported as "item".
int geListView_pushBackCustomItem(lua_State* L)
{
    // Self and item are both checked before either result is used, so a call with a bad self and a
    // bad item reports both.
    ListView* list = checkSelf<ListView>(L);
    // luaL_checktype raises a Lua error unless argument 2 is light userdata, so nil stops the row
    // here. A null light userdata gets past and leaves node null.
    luaL_checktype(L, 2, LUA_TLIGHTUSERDATA);
    e2d::Node* node = lua_touserdata(L, 2) ? checkRef<e2d::Node>(L, 2, "item", kSourcePath, __LINE__) : nullptr;
    if (!list) {
        return 0;
    }
    // A node that is not a Widget, or a null node, is logged and not added.
    auto* item = dynamic_cast<Widget*>(node);
    if (!item) {
        logMessage("is not geWidget");
        return 0;
    }
    // The item is added only when checkNesting accepts the combined depth. The string is the rule
    // it reports when the check fails.
    if (NodeNesting::checkNesting(L, list, item, "depth(self) + height(item) <= 1000", kSourcePath, __LINE__)) {
        list->pushBackCustomItem(item);
    }
    return 0;
}

int geListView_getInnerContainer(lua_State* L)
{
    return getInnerContainer(L);
}

int geListView_jumpToTop(lua_State* L)
{
    // Self is checked as a ScrollView, so this list view row, like jumpToBottom, accepts any
    // scroll view.
    return doOn<ScrollView, &ScrollView::jumpToTop>(L);
}

int geListView_jumpToBottom(lua_State* L)
{
    return doOn<ScrollView, &ScrollView::jumpToBottom>(L);
}

int geListView_scrollToBottom(lua_State* L)
{
    return scrollOf<&ScrollView::scrollToBottom>(L);
}

int geListView_scrollToTop(lua_State* L)
{
    return scrollOf<&ScrollView::scrollToTop>(L);
}

int geListView_setItemModel(lua_State* L)
{
    ListView* list = checkSelf<ListView>(L);
    // The model is set only when both checks pass, and both are reported when they fail.
    Widget* model = checkRef<Widget>(L, 2, "model", kSourcePath, __LINE__);
    if (list && model) {
        list->setItemModel(model);
    }
    return 0;
}

// The clone of the model nests as deep as the model does.
int geListView_pushBackDefaultItem(lua_State* L)
{
    ListView* list = checkSelf<ListView>(L);
    // With no model there is nothing to clone, so the nesting check is skipped and the engine call
    // runs as it is.
    if (list && (!list->getItemModel() || NodeNesting::checkNesting(L, list, list->getItemModel(),
                                                                     "depth(self) + height(model) <= 1000",
                                                                     kSourcePath, __LINE__))) {
        list->pushBackDefaultItem();
    }
    return 0;
}

int geListView_setBounceEnabled(lua_State* L)
{
    return setBounceEnabled(L);
}

int geListView_setTouchEnabled(lua_State* L)
{
    return setTouchEnabled(L);
}

int geListView_getItem(lua_State* L)
{
    const int index = checkInt(L, 2);
    return withSelf<ListView>(L, [L, index](ListView& list) {
        pushObject(L, list.getItem(index));
        return 1;
    });
}

int geListView_getItemCount(lua_State* L)
{
    return withSelf<ListView>(L, [L](ListView& list) {
        lua_pushinteger(L, static_cast<lua_Integer>(list.getItems().size()));
        return 1;
    });
}

int geListView_addEventListener(lua_State* L)
{
    return listenToScrolling(L, widget_callbacks::kListViewKey);
}

// --- page view -------------------------------------------------------------------------

int gePageView_create(lua_State* L)
{
    return pushCreated<PageView>(L);
}

int gePageView_addEventListener(lua_State* L)
{
    return withSelf<PageView>(L, [](PageView& view) {
        // Each call adds another reporter under kPageViewKey.
        view.addEventListener(
            widget_callbacks::reporter<PageView::EventType>(widget_callbacks::kPageViewKey, &view));
        return 0;
    });
}

int gePageView_addPage(lua_State* L)
{
    PageView* view = checkSelf<PageView>(L);
    Layout* page = checkRef<Layout>(L, 2, "page", kSourcePath, __LINE__);
    // The page must be a Layout, and it is added only when the nesting rule holds.
    if (view && page &&
        NodeNesting::checkNesting(L, view, page, "depth(self) + height(page) <= 1000", kSourcePath, __LINE__)) {
        view->addPage(page);
    }
    return 0;
}

int gePageView_getPage(lua_State* L)
{
    const int index = checkInt(L, 2);
    return withSelf<PageView>(L, [L, index](PageView& view) {
        pushObject(L, view.getPage(index));
        return 1;
    });
}

int gePageView_getCurPageIndex(lua_State* L)
{
    return withSelf<PageView>(L, [L](PageView& view) {
        lua_pushinteger(L, static_cast<lua_Integer>(view.getCurPageIndex()));
        return 1;
    });
}

int gePageView_getPageCount(lua_State* L)
{
    return withSelf<PageView>(L, [L](PageView& view) {
        lua_pushinteger(L, static_cast<lua_Integer>(view.getPages().size()));
        return 1;
    });
}

int gePageView_getPages(lua_State* L)
{
    return withSelf<PageView>(L, [L](PageView& view) {
        const e2d::Vector<Layout*>& pages = view.getPages();
        // Builds a 1-based array in page order, sized ahead of time to the page count.
        lua_createtable(L, static_cast<int>(pages.size()), 0);
        int i = 0;
        for (Layout* page : pages) {
            pushObject(L, page);
            lua_rawseti(L, -2, ++i);
        }
        return 1;
    });
}

int gePageView_removeAllPages(lua_State* L)
{
    return doOn<PageView, &PageView::removeAllPages>(L);
}

int gePageView_scrollToPage(lua_State* L)
{
    const int index = checkInt(L, 2);
    return withSelf<PageView>(L, [index](PageView& view) {
        view.scrollToPage(index);
        return 0;
    });
}

int gePageView_setBackGroundImage(lua_State* L)
{
    return setBackGroundImage(L);
}

int gePageView_removeBackGroundImage(lua_State* L)
{
    // Self is checked as a Layout, the base of the page view, so any layout passes.
    return doOn<Layout, &Layout::removeBackGroundImage>(L);
}

int gePageView_setTouchEnabled(lua_State* L)
{
    return setTouchEnabled(L);
}

int gePageView_setCurrentPageIndex(lua_State* L)
{
    const int index = checkInt(L, 2);
    return withSelf<PageView>(L, [index](PageView& view) {
        view.setCurrentPageIndex(index);
        return 0;
    });
}

// --- scroll view -----------------------------------------------------------------------

int geScrollView_create(lua_State* L)
{
    return pushCreated<ScrollView>(L);
}

int geScrollView_setDirection(lua_State* L)
{
    return setDirectionOf<ScrollView>(L);
}

int geScrollView_setBounceEnabled(lua_State* L)
{
    return setBounceEnabled(L);
}

int geScrollView_setInnerContainerSize(lua_State* L)
{
    return setInnerContainerSize(L);
}

int geScrollView_getInnerContainerSize(lua_State* L)
{
    return getInnerContainerSize(L);
}

int geScrollView_getInnerContainerPosition(lua_State* L)
{
    return withSelf<ScrollView>(L, [L](ScrollView& view) {
        // Answers x, then y, of the inner container: the offset of the content within the view.
        const e2d::Vec2& position = view.getInnerContainer()->getPosition();
        lua_pushnumber(L, position.x);
        lua_pushnumber(L, position.y);
        return 2;
    });
}

int geScrollView_setInnerContainerPosition(lua_State* L)
{
    const e2d::Vec2 position(checkFloat(L, 2), checkFloat(L, 3));
    return withSelf<ScrollView>(L, [&position](ScrollView& view) {
        // Moves the inner container directly, in the same coordinates that
        // geScrollView_getInnerContainerPosition answers.
        view.getInnerContainer()->setPosition(position);
        return 0;
    });
}

int geScrollView_getInnerContainer(lua_State* L)
{
    return getInnerContainer(L);
}

int geScrollView_stopAutoScroll(lua_State* L)
{
    return withSelf<ScrollView>(L, [](ScrollView& view) {
        // Both auto-scroll and bounce are stopped, because stopping only one could let the other
        // keep moving the content.
        view.stopAutoScrollChildren();
        view.stopBounceChildren();
        return 0;
    });
}

int geScrollView_jumpToTop(lua_State* L)
{
    return doOn<ScrollView, &ScrollView::jumpToTop>(L);
}

int geScrollView_jumpToBottom(lua_State* L)
{
    return doOn<ScrollView, &ScrollView::jumpToBottom>(L);
}

int geScrollView_addEventListener(lua_State* L)
{
    return listenToScrolling(L, widget_callbacks::kScrollViewKey);
}

int geScrollView_setTouchEnabled(lua_State* L)
{
    return setTouchEnabled(L);
}

} // namespace

// These tables end with the null pair that luaL_Reg arrays require. They are outside the anonymous
// namespace so other files can register them.
const luaL_Reg kListViewRows[] = {
    GE_LUA_ROW(geListView_removeAllItems),
    GE_LUA_ROW(geListView_create),
    GE_LUA_ROW(geListView_setDirection),
    GE_LUA_ROW(geListView_setGravity),
    GE_LUA_ROW(geListView_setItemsMargin),
    GE_LUA_ROW(geListView_getItemsMargin),
    GE_LUA_ROW(geListView_doLayout),
    GE_LUA_ROW(geListView_setInnerContainerSize),
    GE_LUA_ROW(geListView_getInnerContainerSize),
    GE_LUA_ROW(geListView_hasItems),
    GE_LUA_ROW(geListView_removeLastItem),
    GE_LUA_ROW(geListView_removeItem),
    GE_LUA_ROW(geListView_pushBackCustomItem),
    GE_LUA_ROW(geListView_getInnerContainer),
    GE_LUA_ROW(geListView_jumpToTop),
    GE_LUA_ROW(geListView_jumpToBottom),
    GE_LUA_ROW(geListView_scrollToBottom),
    GE_LUA_ROW(geListView_scrollToTop),
    GE_LUA_ROW(geListView_setItemModel),
    GE_LUA_ROW(geListView_pushBackDefaultItem),
    GE_LUA_ROW(geListView_setBounceEnabled),
    GE_LUA_ROW(geListView_setTouchEnabled),
    GE_LUA_ROW(geListView_getItem),
    GE_LUA_ROW(geListView_getItemCount),
    GE_LUA_ROW(geListView_addEventListener),
    {nullptr, nullptr},
};

// The page count is registered twice, the colour layer among these rows:
// the module's order.
const luaL_Reg kPageViewRows[] = {
    GE_LUA_ROW(gePageView_create),
    GE_LUA_ROW(gePageView_addEventListener),
    GE_LUA_ROW(gePageView_addPage),
    GE_LUA_ROW(gePageView_getPage),
    GE_LUA_ROW(gePageView_getCurPageIndex),
    GE_LUA_ROW(gePageView_getPageCount),
    GE_LUA_ROW(gePageView_getPages),
    GE_LUA_ROW(gePageView_getPageCount),
    GE_LUA_ROW(gePageView_removeAllPages),
    GE_LUA_ROW(gePageView_scrollToPage),
    GE_LUA_ROW(gePageView_setBackGroundImage),
    GE_LUA_ROW(gePageView_removeBackGroundImage),
    GE_LUA_ROW(gePageView_setTouchEnabled),
    GE_LUA_ROW(geLayerColor_create),
    GE_LUA_ROW(gePageView_setCurrentPageIndex),
    {nullptr, nullptr},
};

// A scroll view is checked as a ScrollView in these rows, and the direction codes 0..3 are the
// same as in the list view rows.
const luaL_Reg kScrollViewRows[] = {
    GE_LUA_ROW(geScrollView_create),
    GE_LUA_ROW(geScrollView_setDirection),
    GE_LUA_ROW(geScrollView_setBounceEnabled),
    GE_LUA_ROW(geScrollView_setInnerContainerSize),
    GE_LUA_ROW(geScrollView_getInnerContainerSize),
    GE_LUA_ROW(geScrollView_getInnerContainerPosition),
    GE_LUA_ROW(geScrollView_setInnerContainerPosition),
    GE_LUA_ROW(geScrollView_getInnerContainer),
    GE_LUA_ROW(geScrollView_stopAutoScroll),
    GE_LUA_ROW(geScrollView_jumpToTop),
    GE_LUA_ROW(geScrollView_jumpToBottom),
    GE_LUA_ROW(geScrollView_addEventListener),
    GE_LUA_ROW(geScrollView_setTouchEnabled),
    {nullptr, nullptr},
};

} // namespace ui_bindings
