// The ui module's rows for edit boxes, each made with the shared delegate.
#include "engine/widgets/EditBox.h"
#include "game/UI/UiBindingSupport.h"
#include "game/UI/geEditBoxDelegate.h"

using namespace binding_args;
using e2d::ui::EditBox;

namespace ui_bindings {
namespace {

int geEditBox_create(lua_State* L)
{
    // Width and height come from arguments 1 and 2. The background path comes from argument 3 and
    // is loaded as a local file.
    const e2d::Size size(checkFloat(L, 1), checkFloat(L, 2));
    const std::string background = checkString(L, 3);
    EditBox* box = EditBox::create(size, background, e2d::ui::Widget::TextureResType::LOCAL);
    if (box) {
        // Every box gets the same delegate instance, so events from all boxes pass through one
        // object. When creation fails, no delegate is set and the null box is pushed.
        box->setDelegate(geEditBoxDelegate::getInstance());
    }
    pushObject(L, box);
    return 1;
}

int geEditBox_setText(lua_State* L)
{
    const std::string text = checkString(L, 2);
    return withSelf<EditBox>(L, [&text](EditBox& box) {
        box.setText(text.c_str());
        return 0;
    });
}

int geEditBox_getText(lua_State* L)
{
    return withSelf<EditBox>(L, [L](EditBox& box) { return pushString(L, box.getText()); });
}

int geEditBox_setFont(lua_State* L)
{
    const std::string fontName = checkString(L, 2);
    lua_Number fontSize = 0;
    // An invalid size leaves the box unchanged. A valid size is truncated, so for example 18.7
    // becomes 18.
    if (!checkFontSize(L, 3, fontSize, kSourcePath, __LINE__)) {
        return 0;
    }
    const int size = static_cast<int>(fontSize);
    return withSelf<EditBox>(L, [&fontName, size](EditBox& box) {
        box.setFont(fontName, size);
        return 0;
    });
}

} // namespace

const luaL_Reg kEditBoxRows[] = {
    GE_LUA_ROW(geEditBox_create),
    GE_LUA_ROW(geEditBox_setText),
    GE_LUA_ROW(geEditBox_getText),
    GE_LUA_ROW(geEditBox_setFont),
    {nullptr, nullptr},
};

} // namespace ui_bindings
