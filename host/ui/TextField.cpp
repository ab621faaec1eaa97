/*
 * Holds a text field's byte string and its first-responder state, and routes edits through the
 * delegate. becomeFirstResponder and resign move focus in the window, call the delegate's begin
 * and end hooks, send editing events and show or hide the keyboard. Every edit goes through
 * replace, which needs focus, asks the delegate and then sends EditingChanged. Character steps use
 * utf8CharacterLength, so deleting and secure display work on whole UTF-8 sequences.
 */
#include "host/ui/TextField.h"

#include "host/ui/Keyboard.h"
#include "host/ui/Window.h"

namespace host {
namespace ui {

namespace {

const char* const kBullet = "\xE2\x80\xA2"; // U+2022

} // namespace

size_t utf8CharacterLength(const std::string& text, size_t at)
{
    unsigned char lead = static_cast<unsigned char>(text[at]);
    // Classifies the lead byte: C3 (110xxxxx) gives 2. A stray continuation or invalid byte counts
    // as 1, and the length is clipped to the bytes left. at must be below text.size().
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
    return at + length > text.size() ? text.size() - at : length;
}

TextField::TextField(const Rect& frame) : Control(frame)
{
}

TextField::~TextField()
{
    Window* w = window();
    // Focus is dropped without asking or telling the delegate, since the field is going away.
    if (w && w->firstResponderView() == this) {
        w->setFirstResponderView(nullptr);
        keyboard::hide();
    }
}

std::string TextField::displayedText() const
{
    if (!_secure) {
        return _text;
    }
    std::string bullets;
    // One bullet per character, not per byte: "hé" is 3 bytes but shows 2 bullets.
    for (size_t i = 0; i < _text.size(); i += utf8CharacterLength(_text, i)) {
        bullets += kBullet;
    }
    return bullets;
}

bool TextField::becomeFirstResponder()
{
    Window* w = window();
    if (!w || !isEnabled()) {
        return false;
    }
    if (w->firstResponderView() == this) {
        return true;
    }
    if (_delegate && !_delegate->textFieldShouldBeginEditing(*this)) {
        return false;
    }
    if (View* current = w->firstResponderView()) {
        // Moving from field to field keeps the keyboard up.
        auto* field = dynamic_cast<TextField*>(current);
        // Resigning another text field this way skips hiding the keyboard. Any veto from the
        // current responder stops the switch.
        if (!(field ? field->resign(false) : current->resignFirstResponder())) {
            return false;
        }
    }
    std::shared_ptr<View> keep = shared_from_this();
    w->setFirstResponderView(this);
    // As on the platform, the delegate hears that editing began before the
    // keyboard's notices go out, so it knows which field they are for.
    if (_delegate) {
        _delegate->textFieldDidBeginEditing(*this);
    }
    sendActionsForControlEvents(EditingDidBegin);
    keyboard::show();
    return true;
}

bool TextField::resignFirstResponder()
{
    return resign(true);
}

bool TextField::resign(bool hideKeyboard)
{
    Window* w = window();
    // A field that does not hold focus has nothing to give up, so it reports success.
    if (!w || w->firstResponderView() != this) {
        return true;
    }
    if (_delegate && !_delegate->textFieldShouldEndEditing(*this)) {
        return false;
    }
    std::shared_ptr<View> keep = shared_from_this();
    w->setFirstResponderView(nullptr);
    if (hideKeyboard) {
        keyboard::hide();
    }
    if (_delegate) {
        _delegate->textFieldDidEndEditing(*this);
    }
    sendActionsForControlEvents(EditingDidEnd);
    return true;
}

bool TextField::replace(size_t location, size_t length, const std::string& replacement)
{
    if (!isFirstResponder()) {
        return false;
    }
    if (_delegate && !_delegate->shouldChangeCharacters(*this, location, length, replacement)) {
        return false;
    }
    // Only the location is clamped; std::string::replace itself cuts a length that runs past the
    // end. The delegate sees the unclamped values.
    if (location > _text.size()) {
        location = _text.size();
    }
    _text.replace(location, length, replacement);
    sendActionsForControlEvents(EditingChanged);
    return true;
}

bool TextField::insertText(const std::string& text)
{
    return replace(_text.size(), 0, text);
}

bool TextField::deleteBackward()
{
    if (_text.empty()) {
        return false;
    }
    size_t last = 0;
    // Walks character starts to find where the last character begins. For "aé" (bytes a, C3, A9)
    // last ends at 1, and the 2-byte é is removed.
    for (size_t i = 0; i < _text.size(); i += utf8CharacterLength(_text, i)) {
        last = i;
    }
    return replace(last, _text.size() - last, std::string());
}

void TextField::pressReturn()
{
    if (!isFirstResponder()) {
        return;
    }
    bool shouldReturn = !_delegate || _delegate->textFieldShouldReturn(*this);
    // Only the event is sent; the field keeps focus unless a handler resigns it.
    if (shouldReturn) {
        sendActionsForControlEvents(EditingDidEndOnExit);
    }
}

void TextField::typeText(const std::string& text)
{
    for (size_t i = 0; i < text.size();) {
        size_t length = utf8CharacterLength(text, i);
        // Inserting one character at a time lets the delegate judge each. A vetoed character is
        // skipped and typing continues.
        insertText(text.substr(i, length));
        i += length;
    }
}

void TextField::touchesEnded(const Touches& touches)
{
    Control::touchesEnded(touches);
    if (isEnabled() && !touches.empty() && pointInside(touches.front()->locationInView(this))) {
        becomeFirstResponder();
    }
}

} // namespace ui
} // namespace host
