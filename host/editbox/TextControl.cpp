/*
 * Implements the field's editing. Taking and giving up the keyboard ask the delegate before
 * calling the overlay view's base versions. Every typed edit goes through replace, which converts
 * the byte range to UTF-16 units for shouldChangeCharacters, applies the change only with consent,
 * and then reports textFieldEditingChanged. Typing and deletion act only at the end of the text.
 * becomeFirstResponder, resignFirstResponder, insertText and replace each pin the field through
 * weak_from_this before calling the delegate.
 */
#include "host/editbox/TextControl.h"

#include "engine/core/StringUtils.h"

namespace host {
namespace editbox {

using e2d::StringUtils::countUTF8Characters;
using e2d::StringUtils::getUTF16LengthOfUTF8;
using e2d::StringUtils::getUTF8PrefixLength;

TextControl::TextControl(const e2d::Rect& frame)
{
    setFrame(frame);
}

void TextControl::setFont(const std::string& name, float size)
{
    // An empty name falls back to the system font's name, so fontName() never answers "".
    _fontName = name.empty() ? kSystemFontName : name;
    _fontSize = size;
}

e2d::Rect TextControl::textRectForBounds(const e2d::Rect& bounds) const
{
    // Example: an inset of 4 on (0, 0, 100, 30) gives (4, 4, 92, 22).
    return e2d::Rect(bounds.origin.x + _textInset, bounds.origin.y + _textInset, bounds.size.width - 2 * _textInset,
                     bounds.size.height - 2 * _textInset);
}

bool TextControl::becomeFirstResponder()
{
    if (isFirstResponder()) {
        return true;
    }
    // A field in no view cannot take the keyboard; it answers false without asking the delegate.
    if (!getSuperview()) {
        return false;
    }
    // The delegate's callbacks may drop the field's last owner.
    const std::shared_ptr<TextControl> keep = weak_from_this().lock();
    if (_delegate && !_delegate->textFieldShouldBeginEditing(*this)) {
        return false;
    }
    return E2DOverlayView::becomeFirstResponder();
}

bool TextControl::resignFirstResponder()
{
    if (!isFirstResponder()) {
        return true;
    }
    // The same pin as in becomeFirstResponder, held across the delegate's answer and the base
    // call.
    const std::shared_ptr<TextControl> keep = weak_from_this().lock();
    if (_delegate && !_delegate->textFieldShouldEndEditing(*this)) {
        return false;
    }
    return E2DOverlayView::resignFirstResponder();
}

void TextControl::insertText(const std::string& text)
{
    const std::shared_ptr<TextControl> keep = weak_from_this().lock();
    size_t at = 0;
    // isEditing is checked again on each run because textFieldShouldReturn may give up the
    // keyboard; the rest of the text is then dropped. Example: "ab\ncd" becomes replace "ab",
    // return, replace "cd". "\n\n" gives two returns and no change.
    while (at < text.size() && isEditing()) {
        const size_t lineEnd = text.find('\n', at);
        const size_t runEnd = lineEnd == std::string::npos ? text.size() : lineEnd;
        if (runEnd > at) {
            replace(_text.size(), 0, text.substr(at, runEnd - at));
        }
        if (lineEnd == std::string::npos) {
            break;
        }
        pressReturn();
        at = lineEnd + 1;
    }
}

void TextControl::deleteBackward()
{
    if (!isEditing() || _text.empty()) {
        return;
    }
    const size_t count = countUTF8Characters(_text);
    // The byte length of the first count - 1 characters is where the last character starts.
    // Example: "aé" (3 bytes, 2 characters) gives 1, so 2 bytes are removed. The count == 0 test
    // keeps count - 1 from wrapping.
    const size_t last = count == 0 ? 0 : getUTF8PrefixLength(_text, count - 1);
    replace(last, _text.size() - last, std::string());
}

void TextControl::pressReturn()
{
    if (isEditing() && _delegate) {
        _delegate->textFieldShouldReturn(*this);
    }
}

bool TextControl::replace(size_t location, size_t length, const std::string& replacement)
{
    const std::shared_ptr<TextControl> keep = weak_from_this().lock();
    const std::string_view text(_text);
    // Byte offsets become UTF-16 units as the delegate expects. Example: after "é" (2 bytes) a
    // byte location of 2 is unit 1, and a 4-byte emoji has a length of 2 units.
    const size_t location16 = getUTF16LengthOfUTF8(text.substr(0, location));
    const size_t length16 = getUTF16LengthOfUTF8(text.substr(location, length));
    if (_delegate && !_delegate->shouldChangeCharacters(*this, location16, length16, replacement)) {
        return false;
    }
    // Only reached with the delegate's consent; a refusal leaves the text untouched and answers
    // false.
    _text.replace(location, length, replacement);
    if (_delegate) {
        _delegate->textFieldEditingChanged(*this);
    }
    return true;
}

} // namespace editbox
} // namespace host
