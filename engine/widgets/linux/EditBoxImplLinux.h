#pragma once
// EditBoxImplLinux: the edit box's platform side on Linux. It owns the text
// field the box is edited in (host::editbox::TextControl, laid over the GL
// view while editing and hidden otherwise), is that field's delegate, and
// keeps two labels in the edit box (z 9999) that show the text, or the
// place-holder, while the box is not edited. The field follows the box's
// place on the screen; the GL view slides only for the box being edited.
//
// The platform field draws nothing on Linux, so while editing a third label
// shows what the field holds (the text, or one "●" per character for
// secure entry), where the field lies.
//
// Editing: opening the keyboard hides the labels and shows the field, which
// takes the keyboard (begin: edit state on, the delegate's did-begin); every
// change typed in is checked against the maximum length in UTF-16 units and
// reported (text changed); the return key or a touch elsewhere ends editing
// (edit state off, the delegate's did-end then return, the labels back).
// Owned by its edit box. Main thread only.

#include "engine/widgets/EditBoxImpl.h"
#include "host/editbox/TextControl.h"

#include <memory>
#include <string>

namespace e2d {

class Label;

namespace ui {

class EditBoxImplLinux : public EditBoxImpl, private host::editbox::TextControlDelegate {
public:
    explicit EditBoxImplLinux(EditBox* editBox);
    // Gives the keyboard up without telling the delegate and lets the field go.
    ~EditBoxImplLinux() override;

    bool initWithSize(const Size& size) override;
    void setFont(const std::string& fontName, int fontSize) override;
    void setFontColor(const Color3B& color) override;
    void setPlaceholderFont(const std::string& fontName, int fontSize) override;
    void setPlaceholderFontColor(const Color3B& color) override;
    void setInputMode(EditBox::InputMode inputMode) override;
    void setInputFlag(EditBox::InputFlag inputFlag) override;
    void setMaxLength(int maxLength) override;
    int getMaxLength() override { return _maxTextLength; }
    void setReturnType(EditBox::KeyboardReturnType returnType) override;
    bool isEditing() override { return _editState; }
    // True while editing ends for the return key (the delegate's did-end
    // and return calls then), false when it ends for any other reason.
    bool isEndingOnReturn() const { return _endingOnReturn; }
    void setText(const std::string& text) override;
    std::string getText() const override;
    void setPlaceHolder(const std::string& placeholder) override;
    void doAnimationWhenKeyboardMove(float duration, float distance) override;
    void openKeyboard() override;
    void closeKeyboard() override;
    void setPosition(const Vec2& position) override;
    void setVisible(bool visible) override {}
    void setContentSize(const Size& size) override;
    void setAnchorPoint(const Vec2& anchorPoint) override;
    void updatePosition(float dt) override;
    void visit() override {}
    void onEnter() override;
    void refreshInactiveText() override;
    void onEndEditing() override;

    // The platform field (null before initWithSize).
    host::editbox::TextControl* getTextField() const { return _textField.get(); }
    Label* getLabel() const { return _label; }
    Label* getPlaceHolderLabel() const { return _labelPlaceHolder; }
    Label* getEditingLabel() const { return _labelEditing; }

private:
    void initInactiveLabels(const Size& size);
    // What the label shows while the box is not edited.
    void setInactiveText(const std::string& text);
    // Puts the field over the box's top-left corner on the screen.
    void adjustTextFieldPosition();
    // The editing label shows what the field holds while the field is shown.
    void refreshEditingText();

    // The field's delegate.
    bool textFieldShouldBeginEditing(host::editbox::TextControl& field) override;
    bool textFieldShouldEndEditing(host::editbox::TextControl& field) override;
    bool shouldChangeCharacters(host::editbox::TextControl& field, size_t location, size_t length,
                                const std::string& replacement) override;
    bool textFieldShouldReturn(host::editbox::TextControl& field) override;
    void textFieldEditingChanged(host::editbox::TextControl& field) override;

    Label* _label = nullptr;            // child of the edit box
    Label* _labelPlaceHolder = nullptr; // child of the edit box
    Label* _labelEditing = nullptr;     // child of the edit box
    Size _contentSize;
    Vec2 _position;
    Vec2 _anchorPoint{0.5f, 0.5f};
    std::shared_ptr<host::editbox::TextControl> _textField;
    bool _editState = false;
    bool _endingOnReturn = false;
    int _maxTextLength = -1; // UTF-16 units; negative: no limit
};

} // namespace ui
} // namespace e2d
