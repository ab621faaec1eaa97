#pragma once
// TextControl: the one-line text field an edit box edits in, laid over the
// GL view -- the Linux stand-in of the platform's text field. It keeps what
// that field keeps (text, place-holder, font, colours, keyboard type,
// capitalisation and correction, secure entry, return key, vertical
// alignment, border, the inset of its text) and takes typing while it holds
// the keyboard: the GL view hands it what the keyboard (SDL text input in a
// window, or a test) types. Each change is put to the delegate first
// (shouldChangeCharacters, in UTF-16 units as the platform counts), then
// reported (textFieldEditingChanged); the return key asks
// textFieldShouldReturn; taking and giving up the keyboard ask
// textFieldShouldBeginEditing and textFieldShouldEndEditing.
//
// Nothing is drawn here: the edit box draws the field's text with the
// engine. Made with std::make_shared (its callbacks keep it alive while they
// run); owned by the edit box's implementation. Main thread only.

#include "engine/platform/linux/E2DOverlayView.h"
#include "host/ui/Geometry.h"

#include <cstddef>
#include <memory>
#include <string>

namespace host {
namespace editbox {

class TextControl;

// Every operation has the platform's default answer.
class TextControlDelegate {
public:
    virtual ~TextControlDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextControl& field) { return true; }
    virtual bool textFieldShouldEndEditing(TextControl& field) { return true; }
    // `location` and `length` in UTF-16 units of the present text.
    virtual bool shouldChangeCharacters(TextControl& field, size_t location, size_t length,
                                        const std::string& replacement)
    {
        return true;
    }
    virtual bool textFieldShouldReturn(TextControl& field) { return true; }
    // After every change typed in (the editing-changed action).
    virtual void textFieldEditingChanged(TextControl& field) {}
};

// The platform's codes.
enum class KeyboardType {
    Default = 0,
    ASCIICapable = 1,
    NumbersAndPunctuation = 2,
    URL = 3,
    NumberPad = 4,
    PhonePad = 5,
    NamePhonePad = 6,
    EmailAddress = 7,
    DecimalPad = 8,
};
enum class ReturnKeyType {
    Default = 0,
    Go = 1,
    Google = 2,
    Join = 3,
    Next = 4,
    Route = 5,
    Search = 6,
    Send = 7,
    Yahoo = 8,
    Done = 9,
};
enum class AutocapitalizationType { None = 0, Words = 1, Sentences = 2, AllCharacters = 3 };
enum class AutocorrectionType { Default = 0, No = 1, Yes = 2 };
enum class ContentVerticalAlignment { Center = 0, Top = 1, Bottom = 2, Fill = 3 };
enum class BorderStyle { None = 0, Line = 1, Bezel = 2, RoundedRect = 3 };

class TextControl : public e2d::E2DOverlayView, public std::enable_shared_from_this<TextControl> {
public:
    // The name the system font reports.
    static constexpr const char* kSystemFontName = "Helvetica";

    // `frame` in points of the GL view.
    explicit TextControl(const e2d::Rect& frame = e2d::Rect());

    const char* getClassName() const override { return "UICustomUITextField"; }

    // Sets the text without asking the delegate or reporting a change.
    void setText(const std::string& text) { _text = text; }
    const std::string& text() const { return _text; }
    void setPlaceholder(const std::string& placeholder) { _placeholder = placeholder; }
    const std::string& placeholder() const { return _placeholder; }

    // A named font, or the system font; sizes in points.
    void setFont(const std::string& name, float size);
    void setSystemFont(float size) { setFont(kSystemFontName, size); }
    const std::string& fontName() const { return _fontName; }
    float fontSize() const { return _fontSize; }

    void setTextColor(const ui::Color& color) { _textColor = color; }
    const ui::Color& textColor() const { return _textColor; }
    // Clear unless set.
    void setBackgroundColor(const ui::Color& color) { _backgroundColor = color; }
    const ui::Color& backgroundColor() const { return _backgroundColor; }

    void setKeyboardType(KeyboardType type) { _keyboardType = type; }
    KeyboardType keyboardType() const { return _keyboardType; }
    void setReturnKeyType(ReturnKeyType type) { _returnKeyType = type; }
    ReturnKeyType returnKeyType() const { return _returnKeyType; }
    void setAutocapitalizationType(AutocapitalizationType type) { _autocapitalization = type; }
    AutocapitalizationType autocapitalizationType() const { return _autocapitalization; }
    void setAutocorrectionType(AutocorrectionType type) { _autocorrection = type; }
    AutocorrectionType autocorrectionType() const { return _autocorrection; }
    void setSecureTextEntry(bool secure) { _secure = secure; }
    bool isSecureTextEntry() const { return _secure; }
    void setContentVerticalAlignment(ContentVerticalAlignment alignment) { _verticalAlignment = alignment; }
    ContentVerticalAlignment contentVerticalAlignment() const { return _verticalAlignment; }
    void setBorderStyle(BorderStyle style) { _borderStyle = style; }
    BorderStyle borderStyle() const { return _borderStyle; }

    // Points the text keeps from every edge of the bounds.
    void setTextInset(float inset) { _textInset = inset; }
    float textInset() const { return _textInset; }
    // The bounds inset by the text inset (while editing too).
    e2d::Rect textRectForBounds(const e2d::Rect& bounds) const;
    e2d::Rect editingRectForBounds(const e2d::Rect& bounds) const { return textRectForBounds(bounds); }

    // Not owned; the delegate must outlive the field or be cleared.
    void setDelegate(TextControlDelegate* delegate) { _delegate = delegate; }
    TextControlDelegate* delegate() const { return _delegate; }

    // --- the keyboard ----------------------------------------------------------------
    bool canBecomeFirstResponder() const override { return true; }
    // Asks textFieldShouldBeginEditing, then takes the keyboard.
    bool becomeFirstResponder() override;
    // Asks textFieldShouldEndEditing, then gives the keyboard up; false
    // (still editing) when the delegate refuses.
    bool resignFirstResponder() override;
    bool isEditing() const { return isFirstResponder(); }

    // Typing at the end of the text, while editing: each run of text is one
    // change; "\n" is the return key.
    void insertText(const std::string& text) override;
    // Removes the last character, while editing.
    void deleteBackward() override;
    // The return key, while editing.
    void pressReturn();

private:
    // Replaces `length` bytes at `location` once the delegate agrees.
    bool replace(size_t location, size_t length, const std::string& replacement);

    std::string _text;
    std::string _placeholder;
    std::string _fontName = kSystemFontName;
    float _fontSize = 17.0f;
    ui::Color _textColor = ui::Color::blackColor();
    ui::Color _backgroundColor = ui::Color::clearColor();
    KeyboardType _keyboardType = KeyboardType::Default;
    ReturnKeyType _returnKeyType = ReturnKeyType::Default;
    AutocapitalizationType _autocapitalization = AutocapitalizationType::Sentences;
    AutocorrectionType _autocorrection = AutocorrectionType::Default;
    bool _secure = false;
    ContentVerticalAlignment _verticalAlignment = ContentVerticalAlignment::Center;
    BorderStyle _borderStyle = BorderStyle::None;
    float _textInset = 0.0f;
    TextControlDelegate* _delegate = nullptr;
};

} // namespace editbox
} // namespace host
