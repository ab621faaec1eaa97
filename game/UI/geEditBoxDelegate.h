#pragma once
// The one delegate of every edit box the scripts make (geEditBox_create):
// an edit box's return reaches the Lua function stored for the kind
// "EditBox" as fn(editBox, 1); the other notices of an edit box reach no
// script. It lives as long as the process (edit boxes keep a plain pointer
// to it). Main thread only.

#include "engine/widgets/EditBox.h"

class geEditBoxDelegate : public e2d::ui::EditBoxDelegate {
public:
    // The shared instance.
    static geEditBoxDelegate* getInstance();

    void editBoxReturn(e2d::ui::EditBox* editBox) override;

    // The code every return is reported with.
    static constexpr int kReturnCode = 1;

private:
    geEditBoxDelegate() = default;
};
