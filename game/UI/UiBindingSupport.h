#pragma once
// What the files of the ui module share: where its reports say they come
// from, the readers of its arguments, and its rows in segments that
// UiBindings.cpp joins in the module's fixed order. Main thread only.

#include "engine/widgets/Widget.h"
#include "game/LuaBase/BindingArguments.h"

namespace ui_bindings {

constexpr const char* kSourcePath = "Classes/LuaBase";

// The object at argument 1 as a T, or null after the "self" report.
template <class T>
T* checkSelf(lua_State* L)
{
    return binding_args::checkRef<T>(L, 1, "self", kSourcePath, __LINE__);
}

// A row doing act(self) on a T; nothing for a refused self. Arguments the
// row reads are read before, so they raise even when self is refused.
template <class T, class Act>
int withSelf(lua_State* L, Act act)
{
    T* self = checkSelf<T>(L);
    return self ? act(*self) : 0;
}

// An integer argument that must lie in [low, high] (an enumeration's
// codes): false after a report naming `expression` when it does not.
bool checkCode(lua_State* L, int index, int low, int high, const char* expression, int& code);

// The texture kind at `index`: 0 an image file, 1 a sprite frame's name;
// anything else is reported as "texType" and answers false.
bool checkTexType(lua_State* L, int index, e2d::ui::Widget::TextureResType& type);

// A creation row: T::create(), nil when it fails.
template <class T>
int pushCreated(lua_State* L)
{
    pushObject(L, T::create());
    return 1;
}

// The background rows of layouts (and so of page views): the image file or
// sprite frame's name at argument 2, its kind at argument 3.
int setBackGroundImage(lua_State* L);

// The flip rows: setFlippedX (Axis::X) or setFlippedY of any widget, the
// flag at argument 2.
enum class Axis { X, Y };
int setFlipped(lua_State* L, Axis axis);

// Pushes a string result (its bytes exactly).
int pushString(lua_State* L, const std::string& text);

// The segments of the module, each null-terminated.
extern const luaL_Reg kTextBMFontRows[];
extern const luaL_Reg kEditBoxRows[];
extern const luaL_Reg kCheckBoxRows[];
extern const luaL_Reg kListViewRows[];
extern const luaL_Reg kPageViewRows[]; // ends with geLayerColor_create and gePageView_setCurrentPageIndex
extern const luaL_Reg kTextRows[]; // texts, then text fields
extern const luaL_Reg kVideoPlayerRows[];
extern const luaL_Reg kScrollViewRows[];

// geLayerColor_create, which stands among the page-view rows.
int geLayerColor_create(lua_State* L);

} // namespace ui_bindings
