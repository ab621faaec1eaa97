/*
 * Wraps a platform EditBoxImpl that is created during init and deleted by the destructor. Each
 * setter stores its value in a member, then forwards it when the impl exists; each node override
 * runs the Widget base first and then tells the impl. A touch that ends on the box opens the
 * keyboard. keyboardWillShow measures how much of the box the keyboard's final frame covers and
 * asks the impl to animate by that height, and keyboardWillHide asks for the reverse. The
 * background is resized lazily through a dirty flag that setContentSize raises and adaptRenderers
 * clears.
 */
#include "engine/widgets/EditBox.h"

#include "engine/core/AffineTransform.h"
#include "engine/widgets/EditBoxImpl.h"
#include "engine/widgets/Scale9Sprite.h"

namespace e2d {
namespace ui {

namespace {

// Seconds between placements of the platform field while in a running scene.
constexpr float kPositionInterval = 0.1f;
// Points kept between the box and the keyboard.
constexpr float kKeyboardMargin = 4.0f;

} // namespace

EditBox* EditBox::create(const Size& size, const std::string& backgroundImage, TextureResType texType)
{
    // Plain new throws on allocation failure rather than answering null, so a null result here
    // means only that init failed.
    auto* box = new EditBox();
    if (!box->initWithSizeAndBackgroundSprite(size, backgroundImage, texType)) {
        delete box;
        return nullptr;
    }
    box->autorelease();
    return box;
}

EditBox::EditBox() = default;

EditBox::~EditBox()
{
    // The pointer is null when init never ran, and deleting null does nothing.
    delete _editBoxImpl;
}

bool EditBox::initWithSizeAndBackgroundSprite(const Size& size, const std::string& backgroundImage,
                                              TextureResType texType)
{
    if (!Widget::init()) {
        return false;
    }
    // The impl is made before setContentSize and setPosition below, so those overrides forward the
    // initial size and position to it.
    _editBoxImpl = createSystemEditBox(this);
    _editBoxImpl->initWithSize(size);
    _editBoxImpl->setInputMode(InputMode::ANY);

    // No image named: a box without a background, and nothing to load.
    if (!backgroundImage.empty()) {
        // TextureResType::LOCAL loads a file; any other kind treats the name as a sprite frame. A
        // failed load leaves the pointer null, which the check below handles.
        _backgroundSprite = texType != TextureResType::LOCAL
                                ? Scale9Sprite::createWithSpriteFrameName(backgroundImage)
                                : Scale9Sprite::create(backgroundImage);
    }
    setContentSize(size);
    setPosition(Vec2::ZERO);
    if (_backgroundSprite) {
        // Centred in the box's own coordinates: a 200 by 40 box puts the background at (100, 20).
        _backgroundSprite->setPosition(Vec2(size.width / 2, size.height / 2));
        _backgroundSprite->setContentSize(size);
        addProtectedChild(_backgroundSprite);
    }

    setTouchEnabled(true);
    // Every touch event is routed to handleTouchEvent, which acts only on ENDED.
    addTouchEventListener([this](Ref* sender, TouchEventType type) { handleTouchEvent(sender, type); });
    return true;
}

std::string EditBox::getDescription() const
{
    return "EditBox";
}

void EditBox::setDelegate(EditBoxDelegate* delegate)
{
    _delegate = delegate;
    if (_editBoxImpl) {
        _editBoxImpl->setDelegate(delegate);
    }
}

void EditBox::setText(const char* text)
{
    // An empty string is accepted and clears the text; only null is refused.
    if (!text) {
        return;
    }
    _text = text;
    if (_editBoxImpl) {
        _editBoxImpl->setText(_text);
    }
}

std::string EditBox::getText() const
{
    // Reads the platform field rather than _text, so text typed by the user is returned, not the
    // last value given to setText.
    return _editBoxImpl ? _editBoxImpl->getText() : std::string();
}

void EditBox::setFont(const std::string& fontName, int fontSize)
{
    _fontName = fontName;
    _fontSize = fontSize;
    if (_editBoxImpl) {
        _editBoxImpl->setFont(fontName, fontSize);
    }
}

void EditBox::setFontColor(const Color3B& color)
{
    _colText = color;
    if (_editBoxImpl) {
        _editBoxImpl->setFontColor(color);
    }
}

void EditBox::setPlaceHolder(const std::string& placeholder)
{
    _placeHolder = placeholder;
    if (_editBoxImpl) {
        _editBoxImpl->setPlaceHolder(placeholder);
    }
}

void EditBox::setPlaceholderFont(const std::string& fontName, int fontSize)
{
    _placeholderFontName = fontName;
    _placeholderFontSize = fontSize;
    if (_editBoxImpl) {
        _editBoxImpl->setPlaceholderFont(fontName, fontSize);
    }
}

void EditBox::setPlaceholderFontColor(const Color3B& color)
{
    _colPlaceHolder = color;
    if (_editBoxImpl) {
        _editBoxImpl->setPlaceholderFontColor(color);
    }
}

void EditBox::setInputMode(InputMode mode)
{
    _editBoxInputMode = mode;
    if (_editBoxImpl) {
        _editBoxImpl->setInputMode(mode);
    }
}

void EditBox::setInputFlag(InputFlag flag)
{
    _editBoxInputFlag = flag;
    if (_editBoxImpl) {
        _editBoxImpl->setInputFlag(flag);
    }
}

void EditBox::setReturnType(KeyboardReturnType type)
{
    _keyboardReturnType = type;
    if (_editBoxImpl) {
        _editBoxImpl->setReturnType(type);
    }
}

void EditBox::setMaxLength(int maxLength)
{
    _maxLength = maxLength;
    if (_editBoxImpl) {
        _editBoxImpl->setMaxLength(maxLength);
    }
}

// --- node -----------------------------------------------------------------------------------

void EditBox::setPosition(const Vec2& position)
{
    Widget::setPosition(position);
    if (_editBoxImpl) {
        _editBoxImpl->setPosition(position);
    }
}

void EditBox::setAnchorPoint(const Vec2& anchorPoint)
{
    Widget::setAnchorPoint(anchorPoint);
    if (_editBoxImpl) {
        _editBoxImpl->setAnchorPoint(anchorPoint);
    }
}

void EditBox::setContentSize(const Size& size)
{
    Widget::setContentSize(size);
    // Only marks the background; adaptRenderers resizes it later.
    _backgroundSizeDirty = true;
    if (_editBoxImpl) {
        _editBoxImpl->setContentSize(size);
    }
}

void EditBox::setVisible(bool visible)
{
    Widget::setVisible(visible);
    if (_editBoxImpl) {
        _editBoxImpl->setVisible(visible);
    }
}

void EditBox::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    // The widget and its background are drawn first, then the impl gets its turn.
    Widget::visit(renderer, parentTransform, parentFlags);
    if (_editBoxImpl) {
        _editBoxImpl->visit();
    }
}

void EditBox::onEnter()
{
    Widget::onEnter();
    if (_editBoxImpl) {
        _editBoxImpl->onEnter();
    }
    // Repeats every kPositionInterval seconds so the platform field follows the box while it is in
    // the running scene.
    schedule(E2D_SCHEDULE_SELECTOR(EditBox::updatePosition), kPositionInterval);
}

void EditBox::onExit()
{
    Widget::onExit();
    if (_editBoxImpl) {
        _editBoxImpl->closeKeyboard();
    }
}

void EditBox::updatePosition(float dt)
{
    if (_editBoxImpl) {
        _editBoxImpl->updatePosition(dt);
    }
}

void EditBox::adaptRenderers()
{
    if (!_backgroundSizeDirty) {
        return;
    }
    // The flag is cleared even when there is no background to resize.
    _backgroundSizeDirty = false;
    if (_backgroundSprite) {
        _backgroundSprite->setContentSize(_contentSize);
        _backgroundSprite->setPosition(Vec2(_contentSize.width / 2, _contentSize.height / 2));
    }
}

void EditBox::handleTouchEvent(Ref*, TouchEventType type)
{
    // Only ENDED opens the keyboard; every other touch phase is ignored.
    if (type == TouchEventType::ENDED && _editBoxImpl) {
        _editBoxImpl->openKeyboard();
    }
}

// --- the keyboard ---------------------------------------------------------------------------

void EditBox::keyboardWillShow(KeyboardNotificationInfo& info)
{
    // The box in world coordinates, shifted down by the margin. For a box spanning y 100 to 140,
    // the shifted rect spans 96 to 136; a keyboard whose top is at 120 meets it, so the stored
    // height becomes 120 - 96 = 24, which is 20 covered points plus the 4-point margin.
    Rect rect = RectApplyTransform(Rect(0, 0, _contentSize.width, _contentSize.height), getNodeToWorldTransform());
    rect.origin.y -= kKeyboardMargin;
    if (!rect.intersectsRect(info.end)) {
        return; // the keyboard leaves the box uncovered
    }
    _adjustHeight = info.end.getMaxY() - rect.getMinY();
    if (_editBoxImpl) {
        _editBoxImpl->doAnimationWhenKeyboardMove(info.duration, _adjustHeight);
    }
}

void EditBox::keyboardDidShow(KeyboardNotificationInfo&)
{
}

void EditBox::keyboardWillHide(KeyboardNotificationInfo& info)
{
    if (_editBoxImpl) {
        // Moves the view back by the negated stored height, over the hide notice's duration.
        _editBoxImpl->doAnimationWhenKeyboardMove(info.duration, -_adjustHeight);
    }
}

void EditBox::keyboardDidHide(KeyboardNotificationInfo&)
{
}

} // namespace ui
} // namespace e2d
