/*
 * Provides an editable text widget in two layers. UIE2DTextField is a TextFieldTTF that acts as
 * its own delegate: it caps input at a maximum number of UTF-8 characters, shows a password mask
 * in place of the text, and records attach, detach, insert and delete events as flags. TextField
 * owns one of these as a protected child. Touches attach or detach the input method, and update
 * polls the flags once per frame, fires an event for each set flag, then clears it. Setters
 * forward to the renderer and call rendererChanged, which resizes the widget and marks the
 * renderer for refitting in adaptRenderers.
 */
#include "engine/widgets/TextField.h"

#include "engine/core/ObjectFactory.h"
#include "engine/core/StringUtils.h"
#include "engine/core/Touch.h"
#include "engine/widgets/detail/KeepAlive.h"

#include <algorithm>
#include <cstring>

namespace e2d {
namespace ui {

namespace {

// Registers createInstance under "TextField" during static initialization.
const ObjectFactory::TypeEntry s_textFieldType("TextField", &TextField::createInstance);

constexpr int kRendererZ = -1;
constexpr int kRendererTag = -1;
// These are the defaults the renderer is built with in initRenderer, before any font or
// placeholder setter runs.
constexpr const char* kRendererPlaceHolder = "input words here";
constexpr const char* kRendererFontName = "Thonburi";
constexpr float kRendererFontSize = 20.0f;

// Counts UTF-8 characters, not bytes; every length limit in this file uses this count.
size_t characters(const std::string& text)
{
    return StringUtils::countUTF8Characters(text);
}

// The first `count` characters of the text (whole characters only).
std::string firstCharacters(const std::string& text, size_t count)
{
    return text.substr(0, StringUtils::getUTF8PrefixLength(text, count));
}

} // namespace

// ===========================================================================
// UIE2DTextField

UIE2DTextField* UIE2DTextField::create(const std::string& placeholder, const std::string& fontName, float fontSize)
{
    // Plain new is used here, so allocation failure throws instead of returning null.
    auto* field = new UIE2DTextField();
    if (!field->initWithPlaceHolder("", fontName, fontSize)) {
        delete field;
        return nullptr;
    }
    field->autorelease();
    if (!placeholder.empty()) {
        field->setPlaceHolder(placeholder);
    }
    return field;
}

void UIE2DTextField::onEnter()
{
    // Makes this object its own delegate, so the four onTextField handlers below receive its
    // input-method notifications.
    setDelegate(this);
}

void UIE2DTextField::insertText(const char* text, size_t length)
{
    // The text up to its terminating zero, never past the given length.
    std::string inserted = text ? std::string(text, strnlen(text, length)) : std::string();
    // A lone newline is never cut by the limit. With a limit of 4 and "ab" held, inserting "xyz"
    // gives 2 + 3 > 4, so only "xy" is inserted; with "abcd" held, nothing is inserted.
    if (inserted != "\n" && _maxLengthEnabled) {
        // A negative maximum counts as zero, which blocks all input except a newline.
        const size_t limit = _maxLength > 0 ? static_cast<size_t>(_maxLength) : 0;
        const size_t current = characters(getString());
        if (current >= limit) {
            if (_passwordEnabled) {
                // A full field still redraws its mask before refusing the input.
                setPasswordText(getString());
            }
            return;
        }
        if (current + characters(inserted) > limit) {
            inserted = firstCharacters(inserted, limit - current);
        }
    }
    TextFieldTTF::insertText(inserted.c_str(), inserted.size());
    // The mask is redrawn after insertion only while some text is present.
    if (_passwordEnabled && getCharCount() > 0) {
        setPasswordText(getString());
    }
}

void UIE2DTextField::deleteBackward()
{
    TextFieldTTF::deleteBackward();
    if (getCharCount() > 0 && _passwordEnabled) {
        setPasswordText(getString());
    }
}

void UIE2DTextField::setPasswordStyleText(const std::string& styleText)
{
    // Only a single byte is accepted as the style.
    if (styleText.size() != 1) {
        return;
    }
    const auto byte = static_cast<signed char>(styleText[0]);
    // Read as signed char, this test rejects space, control bytes, 127 and every byte above 127,
    // since those become negative.
    if (byte <= 32 || byte == 127) {
        return;
    }
    _passwordStyleText = styleText;
}

void UIE2DTextField::setPasswordText(const std::string& text)
{
    // The mask length is counted in characters: "héllo" with style "*" gives "*****", cut to the
    // maximum when the limit is on.
    size_t count = characters(text);
    if (_maxLengthEnabled) {
        count = std::min(count, static_cast<size_t>(std::max(_maxLength, 0)));
    }
    // The qualified Label::setString call below bypasses TextFieldTTF's own setString.
    std::string mask;
    mask.reserve(count * _passwordStyleText.size());
    for (size_t i = 0; i < count; ++i) {
        mask += _passwordStyleText;
    }
    // The label shows the mask; the input text stays as it is.
    Label::setString(mask);
}

bool UIE2DTextField::onTextFieldAttachWithIME(TextFieldTTF*)
{
    // Only a flag is set here; TextField::update turns it into an event on the next frame.
    _attachWithIME = true;
    return false;
}

bool UIE2DTextField::onTextFieldDetachWithIME(TextFieldTTF*)
{
    _detachWithIME = true;
    return false;
}

bool UIE2DTextField::onTextFieldInsertText(TextFieldTTF*, const char* text, size_t length)
{
    // A lone newline is answered with false, and the insert flag is not set.
    if (length == 1 && text && text[0] == '\n') {
        return false;
    }
    _insertText = true;
    // Answers true once the character count has reached the maximum while the limit is on.
    return _maxLengthEnabled && getCharCount() >= _maxLength;
}

bool UIE2DTextField::onTextFieldDeleteBackward(TextFieldTTF*, const char*, size_t)
{
    _deleteBackward = true;
    return false;
}

// ===========================================================================
// TextField

TextField* TextField::create()
{
    return initAndAutorelease(new TextField());
}

TextField* TextField::createWithPlaceHolder(const std::string& placeholder, const std::string& fontName,
                                            int fontSize)
{
    auto* field = new TextField();
    // A failed init deletes the field; on success, the font name, size and placeholder are applied
    // in that order before autorelease.
    if (!field->init()) {
        delete field;
        return nullptr;
    }
    field->setFontName(fontName);
    field->setFontSize(fontSize);
    field->setPlaceHolder(placeholder);
    field->autorelease();
    return field;
}

Ref* TextField::createInstance()
{
    return create();
}

TextField::TextField() = default;

std::string TextField::getDescription() const
{
    return "TextField";
}

bool TextField::init()
{
    if (!Widget::init()) {
        return false;
    }
    // Touch is enabled so a tap reaches onTouchBegan and attaches the input method.
    setTouchEnabled(true);
    return true;
}

void TextField::initRenderer()
{
    _textFieldRenderer = UIE2DTextField::create(kRendererPlaceHolder, kRendererFontName, kRendererFontSize);
    if (_textFieldRenderer) {
        addProtectedChild(_textFieldRenderer, kRendererZ, kRendererTag);
    }
}

void TextField::onEnter()
{
    Widget::onEnter();
    // Per-frame updates drive the flag polling in update.
    scheduleUpdate();
}

void TextField::update(float)
{
    if (!_textFieldRenderer) {
        return;
    }
    // A listener may drop the widget's last owner.
    detail::KeepAlive keep(this);
    UIE2DTextField* renderer = _textFieldRenderer;
    // Events fire in a fixed order: detach, attach, insert, delete. Each flag is cleared only
    // after its listeners have run.
    if (renderer->getDetachWithIME()) {
        fireEvent(EventType::DETACH_WITH_IME);
        renderer->setDetachWithIME(false);
    }
    if (renderer->getAttachWithIME()) {
        fireEvent(EventType::ATTACH_WITH_IME);
        renderer->setAttachWithIME(false);
    }
    if (renderer->getInsertText()) {
        // The widget is resized before listeners see the change.
        rendererChanged();
        fireEvent(EventType::INSERT_TEXT);
        renderer->setInsertText(false);
    }
    if (renderer->getDeleteBackward()) {
        rendererChanged();
        fireEvent(EventType::DELETE_BACKWARD);
        renderer->setDeleteBackward(false);
    }
}

void TextField::fireEvent(EventType event)
{
    detail::KeepAlive keep(this);
    // All three listener kinds are called in turn, and the editor callback receives the event as
    // an int.
    if (_textFieldEventListener && _textFieldEventSelector) {
        (_textFieldEventListener->*_textFieldEventSelector)(this, event);
    }
    if (_eventCallback) {
        _eventCallback(this, event);
    }
    if (_editorEventCallback) {
        _editorEventCallback(this, static_cast<int>(event));
    }
}

void TextField::addEventListenerTextField(Ref* target, SEL_TextFieldEvent selector)
{
    // Replaces any earlier target and selector.
    _textFieldEventListener = target;
    _textFieldEventSelector = selector;
}

// --- text -----------------------------------------------------------------------------------

void TextField::setString(const std::string& text)
{
    if (!_textFieldRenderer) {
        return;
    }
    std::string copy = text;
    // With the limit on, the new text is cut to the limit when its length plus the held text's
    // length exceeds it. For example, with a limit of 5 and an empty field, "abcdefg" becomes
    // "abcde".
    if (_textFieldRenderer->isMaxLengthEnabled()) {
        // A negative maximum counts as zero.
        const size_t limit = static_cast<size_t>(std::max(_textFieldRenderer->getMaxLength(), 0));
        if (characters(copy) + characters(_textFieldRenderer->getString()) > limit) {
            copy = firstCharacters(copy, limit);
        }
    }
    if (_textFieldRenderer->isPasswordEnabled()) {
        // Typed in again, so the mask is shown and the insertion reported.
        _textFieldRenderer->setPasswordText(copy);
        // Clearing and then inserting routes the text through the renderer's insertText, which
        // applies the limit again and redraws the mask.
        _textFieldRenderer->setString("");
        _textFieldRenderer->insertText(copy.c_str(), copy.size());
    } else {
        _textFieldRenderer->setString(copy);
    }
    rendererChanged();
}

const std::string& TextField::getString() const
{
    static const std::string none;
    // A function-local static keeps the returned reference valid when there is no renderer.
    return _textFieldRenderer ? _textFieldRenderer->getString() : none;
}

void TextField::setPlaceHolder(const std::string& placeholder)
{
    if (!_textFieldRenderer) {
        return;
    }
    _textFieldRenderer->setPlaceHolder(placeholder);
    rendererChanged();
}

const std::string& TextField::getPlaceHolder() const
{
    static const std::string none;
    return _textFieldRenderer ? _textFieldRenderer->getPlaceHolder() : none;
}

void TextField::setFontName(const std::string& name)
{
    if (!_textFieldRenderer) {
        return;
    }
    // As in Text, the current size is passed in and the returned font type is kept for later size
    // changes.
    _fontType = detail::setLabelFontName(_textFieldRenderer, name, _fontSize, _fontType);
    _fontName = name;
    rendererChanged();
}

void TextField::setFontSize(int size)
{
    if (!_textFieldRenderer) {
        return;
    }
    detail::setLabelFontSize(_textFieldRenderer, size, _fontType);
    _fontSize = size;
    rendererChanged();
}

void TextField::setMaxLengthEnabled(bool enabled)
{
    if (_textFieldRenderer) {
        _textFieldRenderer->setMaxLengthEnabled(enabled);
    }
}

bool TextField::isMaxLengthEnabled() const
{
    // Answers false when there is no renderer.
    return _textFieldRenderer && _textFieldRenderer->isMaxLengthEnabled();
}

void TextField::setMaxLength(int length)
{
    if (!_textFieldRenderer) {
        return;
    }
    _textFieldRenderer->setMaxLength(length);
    // Re-setting the current text cuts it to the new limit.
    setString(getString());
}

int TextField::getMaxLength() const
{
    return _textFieldRenderer ? _textFieldRenderer->getMaxLength() : 0;
}

void TextField::setPasswordEnabled(bool enabled)
{
    if (_textFieldRenderer) {
        _textFieldRenderer->setPasswordEnabled(enabled);
    }
}

bool TextField::isPasswordEnabled() const
{
    return _textFieldRenderer && _textFieldRenderer->isPasswordEnabled();
}

void TextField::setPasswordStyleText(const std::string& styleText)
{
    if (!_textFieldRenderer) {
        return;
    }
    _textFieldRenderer->setPasswordStyleText(styleText);
    // The style is stored for cloning even when the renderer rejected it.
    _passwordStyleText = styleText;
    // Re-setting the text redraws the mask in the new style.
    setString(getString());
}

// --- touch ----------------------------------------------------------------------------------

void TextField::setTouchSize(const Size& size)
{
    // Used for hit testing only when _useTouchArea is set.
    _touchWidth = size.width;
    _touchHeight = size.height;
}

bool TextField::hitTest(const Vec2& point)
{
    if (!_useTouchArea) {
        return Widget::hitTest(point);
    }
    const Vec2 local = convertToNodeSpace(point);
    // The area is placed by the anchor: a 100 by 40 area with anchor (0.5, 0.5) spans -50 to 50 by
    // -20 to 20 in node space.
    const Rect area(-_touchWidth * _anchorPoint.x, -_touchHeight * _anchorPoint.y, _touchWidth, _touchHeight);
    return area.containsPoint(local);
}

bool TextField::onTouchBegan(Touch* touch, Event* unusedEvent)
{
    const bool claimed = Widget::onTouchBegan(touch, unusedEvent);
    // _hitted is read after the base call has handled the touch.
    if (_hitted) {
        if (_textFieldRenderer) {
            _textFieldRenderer->attachWithIME();
        }
    } else {
        // A touch outside the widget detaches the input method.
        onTouchMissed();
    }
    return claimed;
}

void TextField::onTouchMissed()
{
    if (_textFieldRenderer) {
        _textFieldRenderer->detachWithIME();
    }
}

Size TextField::getUnwrappedSize() const
{
    return _textFieldRenderer ? detail::unwrappedLabelSize(_textFieldRenderer, _ignoreSize, _contentSize)
                              : Size::ZERO;
}

// --- renderer -------------------------------------------------------------------------------

Node* TextField::getVirtualRenderer()
{
    return _textFieldRenderer;
}

Size TextField::getVirtualRendererSize() const
{
    return _textFieldRenderer ? _textFieldRenderer->getContentSize() : Size::ZERO;
}

void TextField::rendererChanged()
{
    // Expects a non-null renderer; every caller checks for one first.
    _textFieldRendererAdaptDirty = true;
    updateContentSizeWithTextureSize(_textFieldRenderer->getContentSize());
}

void TextField::onSizeChanged()
{
    Widget::onSizeChanged();
    _textFieldRendererAdaptDirty = true;
}

void TextField::adaptRenderers()
{
    if (_textFieldRendererAdaptDirty) {
        fitRendererToContentSize();
        _textFieldRendererAdaptDirty = false;
    }
}

void TextField::fitRendererToContentSize()
{
    if (!_textFieldRenderer) {
        return;
    }
    // When the widget ignores its size, the renderer keeps its own box. Either way it is centred:
    // a 200 by 50 widget places it at (100, 25).
    if (!_ignoreSize) {
        _textFieldRenderer->setDimensions(_contentSize.width, _contentSize.height);
    }
    _textFieldRenderer->setPosition(Vec2(_contentSize.width / 2, _contentSize.height / 2));
}

// --- cloning --------------------------------------------------------------------------------

Widget* TextField::createCloneInstance()
{
    return TextField::create();
}

void TextField::copySpecialProperties(Widget* widget)
{
    auto* model = dynamic_cast<TextField*>(widget);
    // Copying needs a renderer on both widgets.
    if (!model || !model->_textFieldRenderer || !_textFieldRenderer) {
        return;
    }
    // The text is copied before the limit. setMaxLength and setPasswordStyleText each re-set the
    // text, so the copy ends up cut and masked by the model's settings.
    setString(model->getString());
    setPlaceHolder(model->getPlaceHolder());
    setFontSize(model->_fontSize);
    setFontName(model->_fontName);
    setMaxLengthEnabled(model->isMaxLengthEnabled());
    setMaxLength(model->getMaxLength());
    setPasswordEnabled(model->isPasswordEnabled());
    setPasswordStyleText(model->_passwordStyleText);
    UIE2DTextField* from = model->_textFieldRenderer;
    // Pending input flags are copied, so the clone's next update fires the events the model had
    // not yet fired.
    _textFieldRenderer->setAttachWithIME(from->getAttachWithIME());
    _textFieldRenderer->setDetachWithIME(from->getDetachWithIME());
    _textFieldRenderer->setInsertText(from->getInsertText());
    _textFieldRenderer->setDeleteBackward(from->getDeleteBackward());
    // Listeners are shared, so the clone reports to the same callbacks and the same target.
    _eventCallback = model->_eventCallback;
    _editorEventCallback = model->_editorEventCallback;
    _textFieldEventListener = model->_textFieldEventListener;
    _textFieldEventSelector = model->_textFieldEventSelector;
}

} // namespace ui
} // namespace e2d
