/*
 * Implements a single-line text field on top of Label that takes typed text from the IME
 * dispatcher. insertText and deleteBackward edit the stored input, asking the optional delegate
 * first, and then go through setString, which keeps the shown text, its colour and the character
 * count in step with the input. An empty input shows the placeholder in the placeholder colour,
 * and secure entry shows bullets instead of the input. Attaching and detaching also show or hide
 * the keyboard through the director's GL view. The delegate can refuse attaching, detaching, edits
 * and drawing.
 */
#include "engine/text/TextFieldTTF.h"

#include "engine/core/IMEDispatcher.h"
#include "engine/core/StringUtils.h"
#include "engine/platform/GLView.h"
#include "engine/scene/Director.h"

namespace e2d {

namespace {

// U+2022, shown once per byte of a secure entry.
constexpr const char* kBullet = "\xE2\x80\xA2";

bool isContinuationByte(char byte)
{
    // UTF-8 continuation bytes have the form 10xxxxxx, that is 0x80 to 0xBF.
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

int countCharacters(const std::string& text)
{
    return static_cast<int>(StringUtils::countUTF8Characters(text));
}

// Shows or hides the keyboard through the director's GL view, when there is one.
void setKeyboardShown(bool shown)
{
    if (GLView* view = Director::getInstance()->getOpenGLView()) {
        view->setIMEKeyboardState(shown);
    }
}

} // namespace

TextFieldTTF::TextFieldTTF() = default;

TextFieldTTF::~TextFieldTTF()
{
    // Going away with the keyboard: nothing is left to type into.
    if (IMEDispatcher::sharedDispatcher()->getAttachedDelegate() == static_cast<IMEDelegate*>(this)) {
        setKeyboardShown(false);
    }
}

TextFieldTTF* TextFieldTTF::create(const std::string& placeholder, const std::string& fontName, float fontSize)
{
    auto* field = new TextFieldTTF();
    // initWithPlaceHolder returns true in every case, so a field is always returned.
    field->initWithPlaceHolder(placeholder, fontName, fontSize);
    field->autorelease();
    return field;
}

bool TextFieldTTF::initWithPlaceHolder(const std::string& placeholder, const std::string& fontName, float fontSize)
{
    _placeHolder = placeholder;
    setSystemFontName(fontName);
    setSystemFontSize(fontSize);
    // Label's own setters are called directly, bypassing this class's setString, so _inputText
    // stays empty while the placeholder shows.
    Label::setTextColor(_colorSpaceHolder);
    Label::setString(_placeHolder);
    return true;
}

// ---------------------------------------------------------------------------
// The keyboard

bool TextFieldTTF::attachWithIME()
{
    const bool attached = IMEDelegate::attachWithIME();
    if (attached) {
        setKeyboardShown(true);
    }
    return attached;
}

bool TextFieldTTF::detachWithIME()
{
    const bool detached = IMEDelegate::detachWithIME();
    if (detached) {
        setKeyboardShown(false);
    }
    return detached;
}

bool TextFieldTTF::canAttachWithIME()
{
    // A delegate returning true from onTextFieldAttachWithIME refuses the attach; with no delegate
    // attaching is allowed.
    return !_delegate || !_delegate->onTextFieldAttachWithIME(this);
}

bool TextFieldTTF::canDetachWithIME()
{
    return !_delegate || !_delegate->onTextFieldDetachWithIME(this);
}

// ---------------------------------------------------------------------------
// Input

void TextFieldTTF::insertText(const char* text, size_t length)
{
    // A null text counts as empty, whatever the length passed.
    std::string inserted(text ? text : "", text ? length : 0);
    // The return key ends input: what follows it is not typed.
    const size_t lineFeed = inserted.find('\n');
    const bool endsInput = lineFeed != std::string::npos;
    if (endsInput) {
        // Only the part before the first line feed is kept: "ab\ncd" inserts "ab" and then ends
        // input.
        inserted.resize(lineFeed);
    }

    if (!inserted.empty()) {
        if (_delegate && _delegate->onTextFieldInsertText(this, inserted.c_str(), inserted.size())) {
            return; // refused, line feed and all
        }
        _charCount += countCharacters(inserted);
        // Goes through this class's setString, so secure entry and the text colour apply.
        setString(_inputText + inserted);
    }

    // The line feed is offered to the delegate on its own; unless the delegate refuses it, the
    // field detaches, which also hides the keyboard.
    if (endsInput && !(_delegate && _delegate->onTextFieldInsertText(this, "\n", 1))) {
        detachWithIME();
    }
}

void TextFieldTTF::deleteBackward()
{
    const size_t length = _inputText.size();
    if (length == 0) {
        return;
    }
    // The last character: its continuation bytes and the byte that starts it.
    size_t deleteLength = 1;
    // Walks back over continuation bytes to the lead byte: for "a" followed by the two bytes C3
    // A9, deleteLength becomes 2.
    while (deleteLength < length && isContinuationByte(_inputText[length - deleteLength])) {
        ++deleteLength;
    }
    // The delegate sees the bytes about to be removed and can refuse.
    if (_delegate &&
        _delegate->onTextFieldDeleteBackward(this, _inputText.c_str() + length - deleteLength, deleteLength)) {
        return;
    }
    // Deleting the only character goes straight back to the placeholder.
    if (length <= deleteLength) {
        _inputText.clear();
        _charCount = 0;
        Label::setTextColor(_colorSpaceHolder);
        Label::setString(_placeHolder);
        return;
    }
    setString(_inputText.substr(0, length - deleteLength));
}

void TextFieldTTF::setString(const std::string& text)
{
    std::string shown;
    if (text.empty()) {
        _inputText.clear();
    } else {
        _inputText = text;
        // Bullets count bytes, not characters: a 2-byte character shows as two bullets, 6 bytes of
        // output.
        if (_secureTextEntry) {
            // One bullet per byte, as scripts counting them expect.
            shown.reserve(_inputText.size() * 3);
            for (size_t i = 0; i < _inputText.size(); ++i) {
                shown += kBullet;
            }
        } else {
            shown = _inputText;
        }
    }

    if (_inputText.empty()) {
        Label::setTextColor(_colorSpaceHolder);
        Label::setString(_placeHolder);
    } else {
        Label::setTextColor(_colorText);
        Label::setString(shown);
    }
    // Counted on the real input, never on the bullets.
    _charCount = countCharacters(_inputText);
}

// ---------------------------------------------------------------------------
// Place-holder, colours and secure entry

void TextFieldTTF::setTextColor(const Color4B& color)
{
    _colorText = color;
    // The colour is always stored, but is applied now only while input shows; otherwise setString
    // applies it later.
    if (!_inputText.empty()) {
        Label::setTextColor(_colorText);
    }
}

void TextFieldTTF::setColorSpaceHolder(const Color3B& color)
{
    // The placeholder colour gets full opacity.
    setColorSpaceHolder(Color4B(color.r, color.g, color.b, 255));
}

void TextFieldTTF::setColorSpaceHolder(const Color4B& color)
{
    _colorSpaceHolder = color;
    if (_inputText.empty()) {
        Label::setTextColor(_colorSpaceHolder);
    }
}

void TextFieldTTF::setPlaceHolder(const std::string& text)
{
    _placeHolder = text;
    if (_inputText.empty()) {
        Label::setTextColor(_colorSpaceHolder);
        Label::setString(_placeHolder);
    }
}

void TextFieldTTF::setSecureTextEntry(bool value)
{
    if (value != _secureTextEntry) {
        _secureTextEntry = value;
        // Shows the current input again, with or without bullets.
        setString(_inputText);
    }
}

// ---------------------------------------------------------------------------
// Drawing

void TextFieldTTF::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    // A delegate returning true from onVisit skips the label's drawing.
    if (_delegate && _delegate->onVisit(this, renderer, parentTransform, parentFlags)) {
        return;
    }
    Label::visit(renderer, parentTransform, parentFlags);
}

} // namespace e2d
