// The ui module's rows for bitmap-font texts, check boxes, texts and text
// fields.
#include "engine/widgets/CheckBox.h"
#include "engine/widgets/Text.h"
#include "engine/widgets/TextBMFont.h"
#include "engine/widgets/TextField.h"
#include "game/UI/UiBindingSupport.h"
#include "game/UI/WidgetCallbacks.h"

using namespace binding_args;
using e2d::ui::CheckBox;
using e2d::ui::Text;
using e2d::ui::TextBMFont;
using e2d::ui::TextField;
using e2d::ui::Widget;

namespace ui_bindings {
namespace {

// A row setting the text of a T from argument 2.
template <class T>
int setStringOf(lua_State* L)
{
    // The text is read before self is checked. The template lets each widget type check self as
    // its own class.
    const std::string text = checkString(L, 2);
    return withSelf<T>(L, [&text](T& widget) {
        widget.setString(text);
        return 0;
    });
}

// A row answering the text of a T.
template <class T>
int getStringOf(lua_State* L)
{
    return withSelf<T>(L, [L](T& widget) { return pushString(L, widget.getString()); });
}

// --- bitmap-font text ------------------------------------------------------------------

int geTextBMFont_setString(lua_State* L)
{
    return setStringOf<TextBMFont>(L);
}

int geTextBMFont_getString(lua_State* L)
{
    return getStringOf<TextBMFont>(L);
}

// --- check box -------------------------------------------------------------------------

int geCheckBox_create(lua_State* L)
{
    // Takes five texture paths in this order: background, selected background, cross, disabled
    // background and disabled cross. All are loaded as local files.
    const std::string background = checkString(L, 1);
    const std::string backgroundSelected = checkString(L, 2);
    const std::string cross = checkString(L, 3);
    const std::string backgroundDisabled = checkString(L, 4);
    const std::string crossDisabled = checkString(L, 5);
    pushObject(L, CheckBox::createWithTextures(background, backgroundSelected, cross, backgroundDisabled,
                                               crossDisabled, Widget::TextureResType::LOCAL));
    return 1;
}

int geCheckBox_setSelected(lua_State* L)
{
    const bool selected = toBool(L, 2);
    return withSelf<CheckBox>(L, [selected](CheckBox& box) {
        box.setSelected(selected);
        return 0;
    });
}

int geCheckBox_isSelected(lua_State* L)
{
    return withSelf<CheckBox>(L, [L](CheckBox& box) {
        lua_pushboolean(L, box.isSelected());
        return 1;
    });
}

int geCheckBox_addEventListener(lua_State* L)
{
    return withSelf<CheckBox>(L, [](CheckBox& box) {
        // Each call adds another reporter under kCheckBoxKey.
        box.addEventListener(
            widget_callbacks::reporter<CheckBox::EventType>(widget_callbacks::kCheckBoxKey, &box));
        return 0;
    });
}

// --- text ------------------------------------------------------------------------------

int geText_create(lua_State* L)
{
    const std::string text = checkString(L, 1);
    const std::string fontName = checkString(L, 2);
    lua_Number fontSize = 0;
    // A bad font size answers nil explicitly, so the script still gets one value. A good size is
    // truncated to an int, so for example 12.9 becomes 12.
    if (!checkFontSize(L, 3, fontSize, kSourcePath, __LINE__)) {
        lua_pushnil(L);
        return 1;
    }
    pushObject(L, Text::create(text, fontName, static_cast<int>(fontSize)));
    return 1;
}

int geText_setString(lua_State* L)
{
    return setStringOf<Text>(L);
}

int geText_getString(lua_State* L)
{
    return getStringOf<Text>(L);
}

int geText_setFlippedX(lua_State* L)
{
    // setFlipped is shared from UiBindingSupport, and the text and text field rows use it alike.
    return setFlipped(L, Axis::X);
}

int geText_setFlippedY(lua_State* L)
{
    return setFlipped(L, Axis::Y);
}

// --- text field ------------------------------------------------------------------------

int geTextField_create(lua_State* L)
{
    const std::string placeHolder = checkString(L, 1);
    const std::string fontName = checkString(L, 2);
    lua_Number fontSize = 0;
    // Behaves as in geText_create: nil on a bad size, otherwise the size truncated to an int.
    if (!checkFontSize(L, 3, fontSize, kSourcePath, __LINE__)) {
        lua_pushnil(L);
        return 1;
    }
    pushObject(L, TextField::createWithPlaceHolder(placeHolder, fontName, static_cast<int>(fontSize)));
    return 1;
}

int geTextField_setString(lua_State* L)
{
    return setStringOf<TextField>(L);
}

int geTextField_getString(lua_State* L)
{
    return getStringOf<TextField>(L);
}

int geTextField_setFlippedX(lua_State* L)
{
    return setFlipped(L, Axis::X);
}

int geTextField_setFlippedY(lua_State* L)
{
    return setFlipped(L, Axis::Y);
}

} // namespace

// A single pair of rows is enough here, because the bitmap-font text is only read and written
// through its string.
const luaL_Reg kTextBMFontRows[] = {
    GE_LUA_ROW(geTextBMFont_setString),
    GE_LUA_ROW(geTextBMFont_getString),
    {nullptr, nullptr},
};

const luaL_Reg kCheckBoxRows[] = {
    GE_LUA_ROW(geCheckBox_create),
    GE_LUA_ROW(geCheckBox_setSelected),
    GE_LUA_ROW(geCheckBox_isSelected),
    GE_LUA_ROW(geCheckBox_addEventListener),
    {nullptr, nullptr},
};

// The text rows and the text field rows are registered from this single table.
const luaL_Reg kTextRows[] = {
    GE_LUA_ROW(geText_create),
    GE_LUA_ROW(geText_setString),
    GE_LUA_ROW(geText_getString),
    GE_LUA_ROW(geText_setFlippedX),
    GE_LUA_ROW(geText_setFlippedY),
    GE_LUA_ROW(geTextField_create),
    GE_LUA_ROW(geTextField_setString),
    GE_LUA_ROW(geTextField_getString),
    GE_LUA_ROW(geTextField_setFlippedX),
    GE_LUA_ROW(geTextField_setFlippedY),
    {nullptr, nullptr},
};

} // namespace ui_bindings
