#include "game/UI/geEditBoxDelegate.h"

#include "game/UI/WidgetCallbacks.h"

namespace {
// Made during static initialisation and never destroyed, so no edit box can
// outlive it.
geEditBoxDelegate* const s_sharedDelegate = geEditBoxDelegate::getInstance();
} // namespace

geEditBoxDelegate* geEditBoxDelegate::getInstance()
{
    static geEditBoxDelegate* const instance = new geEditBoxDelegate();
    return instance;
}

void geEditBoxDelegate::editBoxReturn(e2d::ui::EditBox* editBox)
{
    widget_callbacks::call(widget_callbacks::kEditBoxKey, editBox, kReturnCode);
}
