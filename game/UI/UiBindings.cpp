/*
 * Implements the ui module's shared argument checks and helpers, the rows for plain widgets, image
 * views, layouts and class names, and the assembly of every segment into one null-terminated table
 * registered under "lib2d". Each row reads its arguments first and only then resolves self through
 * withSelf, so a bad argument still raises when self would be refused. joinRows copies the
 * segments in a fixed order, dropping each segment's terminator and appending one at the end.
 * uiBindingRows builds that table once and hands out its storage for the rest of the process.
 */
#include "game/UI/UiBindings.h"

#include "engine/scene/Layer.h"
#include "engine/widgets/CheckBox.h"
#include "engine/widgets/EditBox.h"
#include "engine/widgets/Helper.h"
#include "engine/widgets/ImageView.h"
#include "engine/widgets/Layout.h"
#include "engine/widgets/ListView.h"
#include "engine/widgets/PageView.h"
#include "engine/widgets/ScrollView.h"
#include "engine/widgets/Text.h"
#include "engine/widgets/TextBMFont.h"
#include "engine/widgets/TextField.h"
#include "engine/widgets/VideoPlayer.h"
#include "game/UI/UiBindingSupport.h"
#include "game/UI/WidgetCallbacks.h"

#include <initializer_list>
#include <vector>

using namespace binding_args;
using e2d::ui::Layout;
using e2d::ui::Widget;

namespace ui_bindings {

bool checkCode(lua_State* L, int index, int low, int high, const char* expression, int& code)
{
    // The code is stored even when it is out of range, so a caller must test the result before
    // using it. For example, checkTexType with code 2 gets false after a "texType" report.
    code = checkInt(L, index);
    if (code < low || code > high) {
        reportCppError(L, expression, kSourcePath, __LINE__);
        return false;
    }
    return true;
}

bool checkTexType(lua_State* L, int index, Widget::TextureResType& type)
{
    int code = 0;
    if (!checkCode(L, index, 0, 1, "texType", code)) {
        return false;
    }
    // Only 0 or 1 reach this cast, the two kinds the header names.
    type = static_cast<Widget::TextureResType>(code);
    return true;
}

int setFlipped(lua_State* L, Axis axis)
{
    // The flag is read before self is resolved, following withSelf's rule.
    const bool flipped = toBool(L, 2);
    // One helper serves both the X and the Y rows, and self may be any Widget, not only an image
    // view.
    return withSelf<Widget>(L, [axis, flipped](Widget& widget) {
        if (axis == Axis::X) {
            widget.setFlippedX(flipped);
        } else {
            widget.setFlippedY(flipped);
        }
        return 0;
    });
}

int setBackGroundImage(lua_State* L)
{
    // Both arguments are read before self is looked up. A texType outside 0..1 ends the row with
    // no results, and the layout is left unchanged.
    const std::string file = checkString(L, 2);
    Widget::TextureResType type;
    if (!checkTexType(L, 3, type)) {
        return 0;
    }
    return withSelf<Layout>(L, [&](Layout& layout) {
        layout.setBackGroundImage(file, type);
        return 0;
    });
}

int pushString(lua_State* L, const std::string& text)
{
    // lua_pushlstring copies exactly size bytes, so embedded zero bytes are kept, which
    // lua_pushstring would cut off.
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

int geLayerColor_create(lua_State* L)
{
    // The bytes at arguments 1 to 4 go to the Color4B constructor in that order. The width and
    // height follow at arguments 5 and 6.
    const e2d::Color4B color(checkLowByte(L, 1), checkLowByte(L, 2), checkLowByte(L, 3), checkLowByte(L, 4));
    const float width = checkFloat(L, 5);
    const float height = checkFloat(L, 6);
    // As with pushCreated, a failed creation is pushed as nil.
    pushObject(L, e2d::LayerColor::createWithColor(color, width, height));
    return 1;
}

} // namespace ui_bindings

namespace {

using namespace ui_bindings;

// --- shared rows -----------------------------------------------------------------------

int geui_setCallback(lua_State* L)
{
    // storeByKind reads the kind name and the function itself. The row returns no values.
    return widget_callbacks::storeByKind(L);
}

int geui_doLayout(lua_State* L)
{
    // A refused node is reported as "node" and nothing is laid out.
    if (e2d::Node* node = checkRef<e2d::Node>(L, 1, "node", kSourcePath, __LINE__)) {
        e2d::ui::Helper::doLayout(node);
    }
    return 0;
}

int geWidget_create(lua_State* L)
{
    return pushCreated<Widget>(L);
}

// --- image view and layout -------------------------------------------------------------

int geImageView_create(lua_State* L)
{
    const std::string file = checkString(L, 1);
    Widget::TextureResType type;
    // Unlike the self rows, a bad texture kind still returns one value, nil, so the caller always
    // gets a result.
    if (!checkTexType(L, 2, type)) {
        lua_pushnil(L);
        return 1;
    }
    pushObject(L, e2d::ui::ImageView::createWithFile(file, type));
    return 1;
}

// These flip rows accept any widget as self, because setFlipped resolves self as a Widget.
int geImageView_setFlippedX(lua_State* L)
{
    return setFlipped(L, Axis::X);
}

int geImageView_setFlippedY(lua_State* L)
{
    return setFlipped(L, Axis::Y);
}

int geLayout_create(lua_State* L)
{
    return pushCreated<Layout>(L);
}

int geLayout_setBackGroundImage(lua_State* L)
{
    return setBackGroundImage(L);
}

// --- class names -----------------------------------------------------------------------

#define GE_UI_CLASS_ROWS(prefix, Class)                                                                            \
    int prefix##_getClassID(lua_State* L) { return pushTypeName<Class>(L); }                                      \
    int prefix##_getClassName(lua_State* L) { return pushTypeName<Class>(L); }

// Both rows of each class push the same value, the result of pushTypeName<Class>, so getClassID
// and getClassName answer alike.
GE_UI_CLASS_ROWS(geWidget, Widget)
GE_UI_CLASS_ROWS(geEditBox, e2d::ui::EditBox)
GE_UI_CLASS_ROWS(geCheckBox, e2d::ui::CheckBox)
GE_UI_CLASS_ROWS(geImageView, e2d::ui::ImageView)
GE_UI_CLASS_ROWS(geListView, e2d::ui::ListView)
GE_UI_CLASS_ROWS(geScrollView, e2d::ui::ScrollView)
GE_UI_CLASS_ROWS(geTextBMFont, e2d::ui::TextBMFont)
GE_UI_CLASS_ROWS(geLayout, Layout)
GE_UI_CLASS_ROWS(gePageView, e2d::ui::PageView)
GE_UI_CLASS_ROWS(geLayerColor, e2d::LayerColor)
GE_UI_CLASS_ROWS(geText, e2d::ui::Text)
GE_UI_CLASS_ROWS(geTextField, e2d::ui::TextField)
GE_UI_CLASS_ROWS(geVideoPlayer, e2d::experimental::ui::VideoPlayer)

#undef GE_UI_CLASS_ROWS

const luaL_Reg kHeadRows[] = {
    GE_LUA_ROW(geui_setCallback),
    GE_LUA_ROW(geui_doLayout),
    GE_LUA_ROW(geWidget_create),
    {nullptr, nullptr},
};

const luaL_Reg kImageViewRows[] = {
    GE_LUA_ROW(geImageView_create),
    GE_LUA_ROW(geImageView_setFlippedX),
    GE_LUA_ROW(geImageView_setFlippedY),
    {nullptr, nullptr},
};

const luaL_Reg kLayoutRows[] = {
    GE_LUA_ROW(geLayout_create),
    GE_LUA_ROW(geLayout_setBackGroundImage),
    {nullptr, nullptr},
};

// The pair of class-name rows of a prefix.
#define GE_UI_CLASS_ROW_PAIR(prefix) GE_LUA_ROW(prefix##_getClassID), GE_LUA_ROW(prefix##_getClassName)

// Thirteen classes give 26 rows here, and uiBindingRows places them last.
const luaL_Reg kClassNameRows[] = {
    GE_UI_CLASS_ROW_PAIR(geWidget),     GE_UI_CLASS_ROW_PAIR(geEditBox),   GE_UI_CLASS_ROW_PAIR(geCheckBox),
    GE_UI_CLASS_ROW_PAIR(geImageView),  GE_UI_CLASS_ROW_PAIR(geListView),  GE_UI_CLASS_ROW_PAIR(geScrollView),
    GE_UI_CLASS_ROW_PAIR(geTextBMFont), GE_UI_CLASS_ROW_PAIR(geLayout),    GE_UI_CLASS_ROW_PAIR(gePageView),
    GE_UI_CLASS_ROW_PAIR(geLayerColor), GE_UI_CLASS_ROW_PAIR(geText),      GE_UI_CLASS_ROW_PAIR(geTextField),
    GE_UI_CLASS_ROW_PAIR(geVideoPlayer),
    {nullptr, nullptr},
};

#undef GE_UI_CLASS_ROW_PAIR

// The segments joined in the module's order.
std::vector<luaL_Reg> joinRows(std::initializer_list<const luaL_Reg*> segments)
{
    std::vector<luaL_Reg> rows;
    for (const luaL_Reg* segment : segments) {
        // The walk stops at a null name, so every segment must end with {nullptr, nullptr} or it
        // reads past its end.
        for (const luaL_Reg* row = segment; row->name; ++row) {
            rows.push_back(*row);
        }
    }
    // A single terminator closes the joined table, as a luaL_Reg list requires.
    rows.push_back({nullptr, nullptr});
    return rows;
}

} // namespace

const luaL_Reg* uiBindingRows()
{
    // The vector is built on the first call and never changed afterwards, so the pointer returned
    // from data() stays valid for every later call.
    static const std::vector<luaL_Reg> rows =
        joinRows({kHeadRows, kTextBMFontRows, kEditBoxRows, kCheckBoxRows, kImageViewRows, kListViewRows,
                  kLayoutRows, kPageViewRows, kTextRows, kVideoPlayerRows, kScrollViewRows, kClassNameRows});
    return rows.data();
}

void register_ui_bindings(lua_State* L)
{
    // This uses the same module name, "lib2d", as register_webview_bindings.
    registerLuaModule(L, "lib2d", uiBindingRows());
}
