#pragma once
// EditBoxImpl: the platform side of an edit box -- the text field it edits
// in, the labels that show its text while it is not edited, and the moving
// of the GL view out of the keyboard's way. The edit box makes one for
// itself with createSystemEditBox and owns it. Main thread only.

#include "engine/core/Color.h"
#include "engine/core/Geometry.h"
#include "engine/widgets/EditBox.h"

#include <string>

namespace e2d {
namespace ui {

class EditBoxImpl {
public:
    explicit EditBoxImpl(EditBox* editBox) : _editBox(editBox) {}
    virtual ~EditBoxImpl() = default;
    EditBoxImpl(const EditBoxImpl&) = delete;
    EditBoxImpl& operator=(const EditBoxImpl&) = delete;

    // False when the platform field cannot be made.
    virtual bool initWithSize(const Size& size) = 0;
    // Points.
    virtual void setFont(const std::string& fontName, int fontSize) = 0;
    virtual void setFontColor(const Color3B& color) = 0;
    virtual void setPlaceholderFont(const std::string& fontName, int fontSize) = 0;
    virtual void setPlaceholderFontColor(const Color3B& color) = 0;
    virtual void setInputMode(EditBox::InputMode inputMode) = 0;
    virtual void setInputFlag(EditBox::InputFlag inputFlag) = 0;
    // UTF-16 units; negative: no limit.
    virtual void setMaxLength(int maxLength) = 0;
    virtual int getMaxLength() = 0;
    virtual void setReturnType(EditBox::KeyboardReturnType returnType) = 0;
    virtual bool isEditing() = 0;
    virtual void setText(const std::string& text) = 0;
    virtual std::string getText() const = 0;
    virtual void setPlaceHolder(const std::string& placeholder) = 0;
    // Seconds; design points up (a negative distance moves the view back).
    virtual void doAnimationWhenKeyboardMove(float duration, float distance) = 0;
    virtual void openKeyboard() = 0;
    virtual void closeKeyboard() = 0;
    virtual void setPosition(const Vec2& position) = 0;
    virtual void setVisible(bool visible) = 0;
    virtual void setContentSize(const Size& size) = 0;
    virtual void setAnchorPoint(const Vec2& anchorPoint) = 0;
    // Seconds since the last call.
    virtual void updatePosition(float dt) = 0;
    virtual void visit() = 0;
    virtual void onEnter() = 0;
    virtual void refreshInactiveText() = 0;
    virtual void onEndEditing() = 0;

    // Not owned.
    void setDelegate(EditBoxDelegate* delegate) { _delegate = delegate; }
    EditBoxDelegate* getDelegate() const { return _delegate; }
    EditBox* getEditBox() const { return _editBox; }

protected:
    EditBoxDelegate* _delegate = nullptr;
    EditBox* _editBox;
};

// The platform's implementation for `editBox` (owned by the caller).
EditBoxImpl* createSystemEditBox(EditBox* editBox);

} // namespace ui
} // namespace e2d
