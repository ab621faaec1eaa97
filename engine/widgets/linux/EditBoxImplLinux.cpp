/*
 * Implements the Linux edit box by pairing a platform text field with three labels that are
 * children of the edit box. The field is sized and placed in platform view points worked out from
 * the overlay host's scales. adjustTextFieldPosition recomputes its origin from the box's world
 * rectangle on enter, on position changes and on each updatePosition. Opening the keyboard shows
 * and attaches the field. The field's delegate callbacks then track _editState, enforce
 * _maxTextLength and forward events to the box's delegate under a KeepAlive, and onEndEditing
 * finally restores the inactive labels. initWithSize must run first, since most methods use
 * _textField and the labels without a null check.
 */
#include "engine/widgets/linux/EditBoxImplLinux.h"

#include "engine/core/AffineTransform.h"
#include "engine/core/Scheduler.h"
#include "engine/core/StringUtils.h"
#include "engine/platform/GLView.h"
#include "engine/platform/linux/E2DEAGLView.h"
#include "engine/scene/Director.h"
#include "engine/text/Label.h"
#include "engine/widgets/detail/KeepAlive.h"
#include "engine/widgets/linux/OverlayHost.h"

#include <cmath>

namespace e2d {
namespace ui {

using host::editbox::TextControl;
using detail::OverlayHost;

namespace {

constexpr int kLabelZOrder = 9999;
// Points between the box's left edge and its text.
constexpr float kTextIndent = 5.0f;
// Points the inactive label leaves free at the box's right edge.
constexpr float kInactiveTextMargin = 10.0f;
// U+25CF, shown once per character of a secure entry.
constexpr const char* kSecureBullet = "\xE2\x97\x8F";
// U+FFFC, which the platform field may hold for attachments.
constexpr const char* kObjectReplacement = "\xEF\xBF\xBC";
// The place-holder label's colour at creation; setPlaceholderFontColor replaces it.
const Color3B kPlaceholderColour(166, 166, 166);

// Alpha is always 1, since a Color3B carries none.
host::ui::Color platformColour(const Color3B& colour)
{
    return host::ui::Color::rgb255(colour.r, colour.g, colour.b, 1.0f);
}

// The count is in UTF-8 characters, not bytes: "héllo" (6 bytes) gives five bullets.
std::string secureMask(const std::string& text)
{
    std::string mask;
    const size_t count = StringUtils::countUTF8Characters(text);
    for (size_t i = 0; i < count; ++i) {
        mask += kSecureBullet;
    }
    return mask;
}

} // namespace

// The edit box asks for its platform side through this factory and owns the object it gets back.
EditBoxImpl* createSystemEditBox(EditBox* editBox)
{
    return new EditBoxImplLinux(editBox);
}

EditBoxImplLinux::EditBoxImplLinux(EditBox* editBox) : EditBoxImpl(editBox)
{
}

EditBoxImplLinux::~EditBoxImplLinux()
{
    // _textField is null when initWithSize never ran.
    if (_textField) {
        // The box is going: its delegate hears nothing more.
        _textField->setDelegate(nullptr);
        _textField->resignFirstResponder();
        _textField->removeFromSuperview();
    }
}

bool EditBoxImplLinux::initWithSize(const Size& size)
{
    const OverlayHost host = OverlayHost::current();
    const float c = host.contentScaleFactor;
    // Design points become platform points: a 200×40 box with scaleX and scaleY 2 and content
    // scale 2 gives a 200×40 frame.
    const Rect frame(0, 0, size.width * host.scaleX / c, size.height * host.scaleY / c);
    _textField = std::make_shared<TextControl>(frame);
    _textField->setTextColor(host::ui::Color::whiteColor());
    // The font is two thirds of the frame height, so a 40-point frame gives about 26.7.
    _textField->setSystemFont(frame.size.height * 2 / 3);
    _textField->setContentVerticalAlignment(host::editbox::ContentVerticalAlignment::Center);
    _textField->setBackgroundColor(host::ui::Color::clearColor());
    _textField->setBorderStyle(host::editbox::BorderStyle::None);
    _textField->setDelegate(this);
    // Hidden until openKeyboard; refreshInactiveText does its work only while the field is hidden.
    _textField->setHidden(true);
    _textField->setReturnKeyType(host::editbox::ReturnKeyType::Default);
    // The text keeps 5 design points from the field's edges.
    _textField->setTextInset(kTextIndent * host.scaleX / c);
    _editState = false;

    // Must follow the field's creation, because initInactiveLabels reads the field's font name and
    // setContentSize positions the labels it creates.
    initInactiveLabels(size);
    setContentSize(size);
    return true;
}

void EditBoxImplLinux::initInactiveLabels(const Size& size)
{
    const std::string fontName = _textField->fontName();

    _label = Label::create();
    _label->setAnchorPoint(Vec2(0, 0.5f));
    _label->setColor(Color3B::WHITE);
    // The text label starts hidden and the place-holder shown, which matches an empty box.
    _label->setVisible(false);
    _editBox->addChild(_label, kLabelZOrder);

    _labelPlaceHolder = Label::create();
    _labelPlaceHolder->setAnchorPoint(Vec2(0, 0.5f));
    _labelPlaceHolder->setColor(kPlaceholderColour);
    _editBox->addChild(_labelPlaceHolder, kLabelZOrder);

    _labelEditing = Label::create();
    _labelEditing->setAnchorPoint(Vec2(0, 0.5f));
    _labelEditing->setColor(Color3B::WHITE);
    _labelEditing->setVisible(false);
    _editBox->addChild(_labelEditing, kLabelZOrder);

    // Truncated to int: a 40-point box gives 26.
    const int fontSize = static_cast<int>(size.height * 2 / 3);
    setFont(fontName, fontSize);
    setPlaceholderFont(fontName, fontSize);
}

// --- settings -------------------------------------------------------------------------------

void EditBoxImplLinux::setFont(const std::string& fontName, int fontSize)
{
    const OverlayHost host = OverlayHost::current();
    // The field gets platform points while the labels keep design points.
    const float platformSize = fontSize * host.scaleX / host.contentScaleFactor;
    // Names resolve through fontconfig (the system font when none matches).
    if (!fontName.empty()) {
        _textField->setFont(fontName, platformSize);
    } else {
        _textField->setSystemFont(platformSize);
    }
    // The place-holder label is left out; it takes its own font through setPlaceholderFont.
    for (Label* label : {_label, _labelEditing}) {
        label->setSystemFontName(fontName);
        label->setSystemFontSize(static_cast<float>(fontSize));
    }
}

void EditBoxImplLinux::setFontColor(const Color3B& color)
{
    _textField->setTextColor(platformColour(color));
    _label->setColor(color);
    _labelEditing->setColor(color);
}

void EditBoxImplLinux::setPlaceholderFont(const std::string& fontName, int fontSize)
{
    _labelPlaceHolder->setSystemFontName(fontName);
    _labelPlaceHolder->setSystemFontSize(static_cast<float>(fontSize));
}

void EditBoxImplLinux::setPlaceholderFontColor(const Color3B& color)
{
    _labelPlaceHolder->setColor(color);
}

void EditBoxImplLinux::setInputMode(EditBox::InputMode inputMode)
{
    using host::editbox::KeyboardType;
    // NUMERIC and DECIMAL share the decimal pad; ANY and SINGLE_LINE both use the default
    // keyboard.
    switch (inputMode) {
    case EditBox::InputMode::ANY:
    case EditBox::InputMode::SINGLE_LINE:
        _textField->setKeyboardType(KeyboardType::Default);
        break;
    case EditBox::InputMode::EMAIL_ADDRESS:
        _textField->setKeyboardType(KeyboardType::EmailAddress);
        break;
    case EditBox::InputMode::NUMERIC:
    case EditBox::InputMode::DECIMAL:
        _textField->setKeyboardType(KeyboardType::DecimalPad);
        break;
    case EditBox::InputMode::PHONE_NUMBER:
        _textField->setKeyboardType(KeyboardType::PhonePad);
        break;
    case EditBox::InputMode::URL:
        _textField->setKeyboardType(KeyboardType::URL);
        break;
    }
}

void EditBoxImplLinux::setInputFlag(EditBox::InputFlag inputFlag)
{
    using host::editbox::AutocapitalizationType;
    // Each flag sets only its own property and nothing is cleared, so PASSWORD stays on after
    // another flag is set.
    switch (inputFlag) {
    case EditBox::InputFlag::PASSWORD:
        _textField->setSecureTextEntry(true);
        break;
    case EditBox::InputFlag::SENSITIVE:
        _textField->setAutocorrectionType(host::editbox::AutocorrectionType::No);
        break;
    case EditBox::InputFlag::INITIAL_CAPS_WORD:
        _textField->setAutocapitalizationType(AutocapitalizationType::Words);
        break;
    case EditBox::InputFlag::INITIAL_CAPS_SENTENCE:
        _textField->setAutocapitalizationType(AutocapitalizationType::Sentences);
        break;
    case EditBox::InputFlag::INTIAL_CAPS_ALL_CHARACTERS:
        _textField->setAutocapitalizationType(AutocapitalizationType::AllCharacters);
        break;
    }
}

void EditBoxImplLinux::setMaxLength(int maxLength)
{
    // The limit is only checked as changes are typed in shouldChangeCharacters, so text already
    // longer is not cut.
    _maxTextLength = maxLength;
}

void EditBoxImplLinux::setReturnType(EditBox::KeyboardReturnType returnType)
{
    using host::editbox::ReturnKeyType;
    // Any return type not listed below maps to the default key.
    ReturnKeyType key = ReturnKeyType::Default;
    switch (returnType) {
    case EditBox::KeyboardReturnType::DONE:
        key = ReturnKeyType::Done;
        break;
    case EditBox::KeyboardReturnType::SEND:
        key = ReturnKeyType::Send;
        break;
    case EditBox::KeyboardReturnType::SEARCH:
        key = ReturnKeyType::Search;
        break;
    case EditBox::KeyboardReturnType::GO:
        key = ReturnKeyType::Go;
        break;
    default:
        break;
    }
    _textField->setReturnKeyType(key);
}

// --- text -----------------------------------------------------------------------------------

void EditBoxImplLinux::setText(const std::string& text)
{
    // When the text is unchanged the field is not touched.
    if (_textField->text() != text) {
        _textField->setText(text);
    }
    // Both refreshes run: the inactive one acts only while the field is hidden, and the editing
    // one only while the field is shown and attached.
    refreshInactiveText();
    refreshEditingText();
}

std::string EditBoxImplLinux::getText() const
{
    std::string text = _textField->text();
    const size_t length = std::char_traits<char>::length(kObjectReplacement);
    // The search resumes at the same index because erasing shifts the rest left, so adjacent
    // occurrences are all removed.
    for (size_t at = text.find(kObjectReplacement); at != std::string::npos; at = text.find(kObjectReplacement, at)) {
        text.erase(at, length);
    }
    return text;
}

void EditBoxImplLinux::setPlaceHolder(const std::string& placeholder)
{
    // The field keeps the place-holder too, while the label shows it outside editing.
    _textField->setPlaceholder(placeholder);
    _labelPlaceHolder->setString(placeholder);
}

void EditBoxImplLinux::setInactiveText(const std::string& text)
{
    // With secure entry, one bullet per character of `text`; otherwise the field's current text.
    _label->setString(_textField->isSecureTextEntry() ? secureMask(text) : getText());
    const float width = _editBox->getContentSize().width - kInactiveTextMargin;
    const Size labelSize = _label->getContentSize();
    // Only a label wider than the box less 10 points is bounded: a 150-point label in a 120-point
    // box gets width 110, and narrower text keeps its own size.
    if (labelSize.width > width) {
        _label->setDimensions(width, labelSize.height);
    }
}

void EditBoxImplLinux::refreshInactiveText()
{
    // While editing, the inactive labels stay hidden as openKeyboard left them.
    if (!_textField->isHidden()) {
        return;
    }
    const std::string text = getText();
    setInactiveText(text);
    // Exactly one of the two inactive labels shows, either the text or the place-holder.
    _label->setVisible(!text.empty());
    _labelPlaceHolder->setVisible(text.empty());
}

void EditBoxImplLinux::refreshEditingText()
{
    // Both conditions are needed: after closeKeyboard the field is unhidden but has no superview,
    // so the editing label hides.
    const bool shown = !_textField->isHidden() && _textField->getSuperview();
    _labelEditing->setVisible(shown);
    if (shown) {
        const std::string text = getText();
        _labelEditing->setString(_textField->isSecureTextEntry() ? secureMask(text) : text);
    }
}

void EditBoxImplLinux::onEndEditing()
{
    // Hiding the field first makes refreshEditingText hide the editing label.
    _textField->setHidden(true);
    refreshEditingText();
    const std::string text = getText();
    if (text.empty()) {
        _labelPlaceHolder->setVisible(true);
        _label->setVisible(false);
    } else {
        _label->setVisible(true);
        _labelPlaceHolder->setVisible(false);
        setInactiveText(text);
    }
}

// --- the keyboard and the field -------------------------------------------------------------

void EditBoxImplLinux::doAnimationWhenKeyboardMove(float duration, float distance)
{
    // A negative distance is always passed on, and any other distance only while this box is
    // editing, so only the edited box slides the view.
    if (distance < 0 || _editState) {
        if (E2DEAGLView* view = OverlayHost::current().eaglView) {
            view->doAnimationWhenKeyboardMoveWithDuration(duration, distance);
        }
    }
}

void EditBoxImplLinux::openKeyboard()
{
    // The inactive labels hide before the field shows, so inactive and editing text never appear
    // together.
    _label->setVisible(false);
    _labelPlaceHolder->setVisible(false);
    _textField->setHidden(false);
    if (E2DEAGLView* view = OverlayHost::current().eaglView) {
        // Without a GL view the field stays detached, and refreshEditingText then leaves the
        // editing label hidden.
        view->addSubview(_textField.get());
    }
    refreshEditingText();
    // The field takes the keyboard last, after it is shown, attached and mirrored by the editing
    // label.
    _textField->becomeFirstResponder();
}

void EditBoxImplLinux::closeKeyboard()
{
    _textField->resignFirstResponder();
    // Once the field is detached, refreshEditingText hides the editing label even though the field
    // is still unhidden.
    _textField->removeFromSuperview();
    refreshEditingText();
}

void EditBoxImplLinux::setPosition(const Vec2& position)
{
    _position = position;
    adjustTextFieldPosition();
}

void EditBoxImplLinux::setContentSize(const Size& size)
{
    _contentSize = size;
    for (Label* label : {_label, _labelPlaceHolder, _labelEditing}) {
        // All three labels sit 5 points in from the left and halfway up, matching their (0, 0.5)
        // anchor: a 40-point box puts them at (5, 20).
        label->setPosition(Vec2(kTextIndent, size.height / 2));
    }
    const OverlayHost host = OverlayHost::current();
    // Only the frame's size changes here; its origin is set by adjustTextFieldPosition.
    Rect frame = _textField->getFrame();
    frame.size = Size(size.width * host.scaleX / host.contentScaleFactor,
                      size.height * host.scaleY / host.contentScaleFactor);
    _textField->setFrame(frame);
}

void EditBoxImplLinux::setAnchorPoint(const Vec2& anchorPoint)
{
    _anchorPoint = anchorPoint;
    // The field is placed again for the new anchor point.
    setPosition(_position);
}

void EditBoxImplLinux::updatePosition(float)
{
    // Guards a call that comes before initWithSize.
    if (_textField) {
        adjustTextFieldPosition();
    }
}

void EditBoxImplLinux::onEnter()
{
    adjustTextFieldPosition();
    // On entering the scene the field is placed again and the inactive label refilled for the
    // box's present width.
    setInactiveText(getText());
}

void EditBoxImplLinux::adjustTextFieldPosition()
{
    const OverlayHost host = OverlayHost::current();
    const Size size = _editBox->getContentSize();
    const Rect rect =
        RectApplyAffineTransform(Rect(0, 0, size.width, size.height), _editBox->getNodeToWorldAffineTransform());
    // The box's top-left corner, from design points to pixels to the
    // platform view's points (origin top left).
    const Vec2 viewPort = host.glView ? host.glView->getViewPortRect().origin : Vec2::ZERO;
    // A box spanning x 10..210 and y 100..140 in the world, with scale 2 and viewport origin (0,
    // 0), gives pixel x 20 and y 280; in a 960-pixel-tall view with content scale 2, the origin
    // becomes (10, 340).
    const float x = rect.getMinX() * host.scaleX + viewPort.x;
    const float y = rect.getMaxY() * host.scaleY + viewPort.y;
    const float viewHeight = host.eaglView ? static_cast<float>(host.eaglView->getHeight()) : 0.0f;
    Rect frame = _textField->getFrame();
    frame.origin = Vec2(x / host.contentScaleFactor, (viewHeight - y) / host.contentScaleFactor);
    _textField->setFrame(frame);
}

bool EditBoxImplLinux::textFieldShouldBeginEditing(TextControl&)
{
    _editState = true;
    E2DEAGLView* view = OverlayHost::current().eaglView;
    // The post happens only when the keyboard is already shown.
    if (view && view->isKeyboardShown()) {
        // Once the box in hand has let go, the keyboard's show notice comes
        // again so that this box works out its own slide.
        Director::getInstance()->getScheduler()->postToMainThread([] {
            if (E2DEAGLView* current = OverlayHost::current().eaglView) {
                current->doAnimationWhenAnotherEditBeClicked();
            }
        });
    }
    if (_delegate) {
        // The guard keeps the box alive if the delegate removes it during the call.
        detail::KeepAlive keep(_editBox);
        _delegate->editBoxEditingDidBegin(_editBox);
    }
    return true;
}

bool EditBoxImplLinux::shouldChangeCharacters(TextControl& field, size_t, size_t length,
                                              const std::string& replacement)
{
    // A negative limit allows every change.
    if (_maxTextLength < 0) {
        return true;
    }
    const size_t current = StringUtils::getUTF16LengthOfUTF8(field.text());
    // The count is in UTF-16 units: the field's length, minus the replaced range, plus the
    // replacement. With limit 5 and text "abcd", replacing 1 unit by "xy" gives 4 − 1 + 2 = 5 and
    // is allowed, while "xyz" gives 6 and is refused.
    return current - length + StringUtils::getUTF16LengthOfUTF8(replacement) <= static_cast<size_t>(_maxTextLength);
}

void EditBoxImplLinux::textFieldEditingChanged(TextControl&)
{
    // The editing label is updated before the delegate hears of the change, so it already shows
    // the new text.
    refreshEditingText();
    if (_delegate) {
        detail::KeepAlive keep(_editBox);
        _delegate->editBoxTextChanged(_editBox, getText());
    }
}

bool EditBoxImplLinux::textFieldShouldReturn(TextControl& field)
{
    // The box may go while the delegate hears the end; the box owns this object.
    detail::KeepAlive keep(_editBox);
    // The flag is raised only around the resign, so isEndingOnReturn reads true for whatever ends
    // editing during it.
    _endingOnReturn = true;
    field.resignFirstResponder();
    _endingOnReturn = false;
    return false;
}

bool EditBoxImplLinux::textFieldShouldEndEditing(TextControl&)
{
    // The delegate may drop the box's last owner; the box owns this object.
    detail::KeepAlive keep(_editBox);
    // The edit state drops before the delegate hears did-end, so isEditing reads false inside that
    // call.
    _editState = false;
    // While the field is still shown this returns at once; onEndEditing below hides the field and
    // sets the labels either way.
    refreshInactiveText();
    if (_delegate) {
        _delegate->editBoxEditingDidEnd(_editBox);
        // Return follows did-end whenever editing ends, whatever the cause; isEndingOnReturn tells
        // the causes apart.
        _delegate->editBoxReturn(_editBox);
    }
    onEndEditing();
    return true;
}

} // namespace ui
} // namespace e2d
