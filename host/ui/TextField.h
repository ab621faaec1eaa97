#pragma once
// TextField: a one-line text input. It becomes first responder when tapped
// (or asked), which brings the keyboard up; typed text (insertText, as the
// keyboard or a test delivers it) goes through the delegate's
// shouldChangeCharacters first; the return key asks textFieldShouldReturn.
// A secure field shows bullets in displayedText() while keeping the text.
// Main thread only.

#include "host/ui/Control.h"
#include "host/ui/Image.h"

#include <memory>
#include <string>

namespace host {
namespace ui {

class TextField;

// Every operation has the platform's default answer.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField& field) { return true; }
    virtual void textFieldDidBeginEditing(TextField& field) {}
    virtual bool textFieldShouldEndEditing(TextField& field) { return true; }
    virtual void textFieldDidEndEditing(TextField& field) {}
    // `location` and `length` in bytes of the UTF-8 text.
    virtual bool shouldChangeCharacters(TextField& field, size_t location, size_t length,
                                        const std::string& replacement)
    {
        return true;
    }
    virtual bool textFieldShouldReturn(TextField& field) { return true; }
    virtual bool textFieldShouldClear(TextField& field) { return true; }
};

enum class KeyboardType { Default, NumbersAndPunctuation, NumberPad, EmailAddress, ASCIICapable };
enum class ReturnKeyType { Default, Done, Go, Next, Send };
enum class TextBorderStyle { None, Line, Bezel, RoundedRect };
enum class TextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };

class TextField : public Control {
public:
    explicit TextField(const Rect& frame = Rect());
    ~TextField() override;

    const std::string& text() const { return _text; }
    // Sets the text without asking the delegate.
    void setText(const std::string& text) { _text = text; }
    // The text as shown: bullets (one per character) for secure entry.
    std::string displayedText() const;
    const std::string& placeholder() const { return _placeholder; }
    void setPlaceholder(const std::string& placeholder) { _placeholder = placeholder; }
    const Font& font() const { return _font; }
    void setFont(const Font& font) { _font = font; }
    const Color& textColor() const { return _textColor; }
    void setTextColor(const Color& color) { _textColor = color; }
    TextAlignment textAlignment() const { return _alignment; }
    void setTextAlignment(TextAlignment alignment) { _alignment = alignment; }
    TextBorderStyle borderStyle() const { return _borderStyle; }
    void setBorderStyle(TextBorderStyle style) { _borderStyle = style; }
    const std::shared_ptr<Image>& background() const { return _background; }
    void setBackground(const std::shared_ptr<Image>& image) { _background = image; }
    KeyboardType keyboardType() const { return _keyboardType; }
    void setKeyboardType(KeyboardType type) { _keyboardType = type; }
    ReturnKeyType returnKeyType() const { return _returnKeyType; }
    void setReturnKeyType(ReturnKeyType type) { _returnKeyType = type; }
    bool isSecureTextEntry() const { return _secure; }
    void setSecureTextEntry(bool secure) { _secure = secure; }
    TextFieldViewMode clearButtonMode() const { return _clearButtonMode; }
    void setClearButtonMode(TextFieldViewMode mode) { _clearButtonMode = mode; }
    // Not owned; the delegate must outlive the field or be cleared.
    TextFieldDelegate* delegate() const { return _delegate; }
    void setDelegate(TextFieldDelegate* delegate) { _delegate = delegate; }

    bool canBecomeFirstResponder() const override { return true; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isEditing() const { return isFirstResponder(); }

    // Typing, as the keyboard delivers it (each call one replacement of the
    // selection, which is the end of the text). Only while editing; false
    // when the delegate refused the change or the field is not editing.
    bool insertText(const std::string& text);
    bool deleteBackward();
    // The return key: asks the delegate.
    void pressReturn();
    // Types each character of `text` in turn (tests).
    void typeText(const std::string& text);

    void touchesEnded(const Touches& touches) override;

private:
    bool resign(bool hideKeyboard);
    bool replace(size_t location, size_t length, const std::string& replacement);

    std::string _text;
    std::string _placeholder;
    Font _font = Font::system(17);
    Color _textColor = Color::blackColor();
    TextAlignment _alignment = TextAlignment::Left;
    TextBorderStyle _borderStyle = TextBorderStyle::None;
    std::shared_ptr<Image> _background;
    KeyboardType _keyboardType = KeyboardType::Default;
    ReturnKeyType _returnKeyType = ReturnKeyType::Default;
    bool _secure = false;
    TextFieldViewMode _clearButtonMode = TextFieldViewMode::Never;
    TextFieldDelegate* _delegate = nullptr;
};

// The length in bytes of the UTF-8 character that starts at `text[at]`.
size_t utf8CharacterLength(const std::string& text, size_t at);

} // namespace ui
} // namespace host
