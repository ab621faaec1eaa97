/*
 * Keeps five sprite renderers indexed by Image and toggles a selection flag each time a touch is
 * released on the box. loadImage records each image's name and kind, loads it into its renderer
 * and marks only that renderer for refitting. adaptRenderers then fits the dirty renderers lazily
 * and stores the background's scale. The three press-state handlers share that stored scale: they
 * switch which backgrounds are visible, choose the normal or grey program state, and scale the
 * background and cross together. A release first runs the base handling, then flips the flag and
 * reports the new state to both callbacks.
 */
#include "engine/widgets/CheckBox.h"

#include "engine/core/ObjectFactory.h"
#include "engine/scene/Sprite.h"
#include "engine/widgets/detail/KeepAlive.h"
#include "engine/widgets/detail/WidgetImage.h"

#include <new>

namespace e2d {
namespace ui {

namespace {

// A static registration object, so "CheckBox" is known to the factory once this translation unit
// is initialised; the lambda hands back whatever create() answers, null included.
const ObjectFactory::TypeEntry s_checkBoxType("CheckBox", []() -> Ref* { return CheckBox::create(); });

// All five renderers share this z-order and tag.
constexpr int kRendererZ = -1;
constexpr int kRendererTag = -1;

} // namespace

CheckBox* CheckBox::create()
{
    return initAndAutorelease(new (std::nothrow) CheckBox());
}

CheckBox* CheckBox::createWithTextures(const std::string& backGround, const std::string& backGroundSelected,
                                       const std::string& cross, const std::string& backGroundDisabled,
                                       const std::string& frontCrossDisabled, TextureResType texType)
{
    auto* checkBox = new (std::nothrow) CheckBox();
    if (checkBox
        && checkBox->initWithImages(backGround, backGroundSelected, cross, backGroundDisabled, frontCrossDisabled,
                                    texType)) {
        checkBox->autorelease();
        return checkBox;
    }
    // Reached when either allocation or init failed; deleting a null pointer does nothing, so both
    // cases can share this path.
    delete checkBox;
    return nullptr;
}

CheckBox::CheckBox()
{
    // Touch is on from construction, so releases reach releaseUpEvent without further setup.
    setTouchEnabled(true);
}

bool CheckBox::init()
{
    if (!Widget::init()) {
        return false;
    }
    // _isSelected starts true, so this call passes setSelected's early return and hides the cross
    // renderer if it already exists; with a false start it would do nothing.
    setSelected(false);
    return true;
}

bool CheckBox::initWithImages(const std::string& backGround, const std::string& backGroundSelected,
                              const std::string& cross, const std::string& backGroundDisabled,
                              const std::string& frontCrossDisabled, TextureResType texType)
{
    // The qualified call runs this class's init even when a subclass overrides init.
    if (!CheckBox::init()) {
        return false;
    }
    // Empty names are skipped by loadImage, so optional images such as the disabled ones can be
    // passed as "" and stay unloaded.
    loadTextureBackGround(backGround, texType);
    loadTextureBackGroundSelected(backGroundSelected, texType);
    loadTextureFrontCross(cross, texType);
    loadTextureBackGroundDisabled(backGroundDisabled, texType);
    loadTextureFrontCrossDisabled(frontCrossDisabled, texType);
    return true;
}

void CheckBox::initRenderer()
{
    // The loop binds a reference to each array slot, so every create() result is stored; a failed
    // create leaves a null slot, which hasRenderers then reports.
    for (Sprite*& renderer : _renderers) {
        renderer = Sprite::create();
        if (renderer) {
            addProtectedChild(renderer, kRendererZ, kRendererTag);
        }
    }
}

std::string CheckBox::getDescription() const
{
    return "CheckBox";
}

Widget* CheckBox::createCloneInstance()
{
    return CheckBox::create();
}

void CheckBox::copySpecialProperties(Widget* widget)
{
    // A model that is not a CheckBox copies nothing.
    auto* model = dynamic_cast<CheckBox*>(widget);
    if (!model) {
        return;
    }
    // loadImage skips empty and already-loaded names, so an image the model never loaded leaves
    // this box's image as it is.
    for (int image = 0; image < IMAGES; ++image) {
        loadImage(static_cast<Image>(image), model->_fileNames[image], model->_texTypes[image]);
    }
    // Runs after the loads so the cross renderer's visibility matches the copied state; it fires
    // no event.
    setSelected(model->_isSelected);
    _checkBoxEventCallback = model->_checkBoxEventCallback;
    _editorEventCallback = model->_editorEventCallback;
    _zoomScale = model->_zoomScale;
    // Copying the fitted scale lets the pressed zoom use the model's fit until the next
    // adaptRenderers recomputes it.
    _backgroundTextureScaleX = model->_backgroundTextureScaleX;
    _backgroundTextureScaleY = model->_backgroundTextureScaleY;
}

// --- images -----------------------------------------------------------------------------

void CheckBox::loadImage(Image image, const std::string& name, TextureResType texType)
{
    // Loading "a.png" as LOCAL twice: the second call returns here, so the renderer is neither
    // reloaded nor marked for refitting.
    if (name.empty() || (name == _fileNames[image] && texType == _texTypes[image])) {
        return;
    }
    _fileNames[image] = name;
    _texTypes[image] = texType;
    detail::loadImage(_renderers[image], name, texType, "CheckBox");
    reapplyColorAndOpacity();
    // Only the background feeds the widget's content size.
    if (image == BACKGROUND && _renderers[BACKGROUND]) {
        updateContentSizeWithTextureSize(_renderers[BACKGROUND]->getContentSize());
    }
    // Only this image is refitted at the next adaptRenderers; the other flags are left unchanged.
    _rendererAdaptDirty[image] = true;
}

void CheckBox::loadTextureBackGround(const std::string& backGround, TextureResType texType)
{
    loadImage(BACKGROUND, backGround, texType);
}

void CheckBox::loadTextureBackGroundSelected(const std::string& backGroundSelected, TextureResType texType)
{
    loadImage(BACKGROUND_SELECTED, backGroundSelected, texType);
}

void CheckBox::loadTextureFrontCross(const std::string& cross, TextureResType texType)
{
    loadImage(FRONT_CROSS, cross, texType);
}

void CheckBox::loadTextureBackGroundDisabled(const std::string& backGroundDisabled, TextureResType texType)
{
    loadImage(BACKGROUND_DISABLED, backGroundDisabled, texType);
}

void CheckBox::loadTextureFrontCrossDisabled(const std::string& frontCrossDisabled, TextureResType texType)
{
    loadImage(FRONT_CROSS_DISABLED, frontCrossDisabled, texType);
}

Node* CheckBox::getVirtualRenderer()
{
    return _renderers[BACKGROUND];
}

Size CheckBox::getVirtualRendererSize() const
{
    return _renderers[BACKGROUND] ? _renderers[BACKGROUND]->getContentSize() : Size::ZERO;
}

// --- selection --------------------------------------------------------------------------

void CheckBox::setSelected(bool selected)
{
    // A repeated value leaves the cross's visibility untouched.
    if (selected == _isSelected) {
        return;
    }
    _isSelected = selected;
    if (_renderers[FRONT_CROSS]) {
        _renderers[FRONT_CROSS]->setVisible(_isSelected);
    }
}

void CheckBox::releaseUpEvent()
{
    const detail::KeepAlive keep(this);
    // The base release runs first, and the flag is changed before dispatch, so callbacks that read
    // isSelected() see the new state.
    Widget::releaseUpEvent();
    if (_isSelected) {
        setSelected(false);
        dispatchSelectChangedEvent(EventType::UNSELECTED);
    } else {
        setSelected(true);
        dispatchSelectChangedEvent(EventType::SELECTED);
    }
}

void CheckBox::dispatchSelectChangedEvent(EventType event)
{
    const detail::KeepAlive keep(this);
    if (_checkBoxEventCallback) {
        _checkBoxEventCallback(this, event);
    }
    if (_editorEventCallback) {
        // The editor callback receives the same event as an int.
        _editorEventCallback(this, static_cast<int>(event));
    }
}

// --- looks ------------------------------------------------------------------------------

bool CheckBox::hasRenderers() const
{
    // One null renderer makes all three press-state handlers return without changing anything.
    for (Sprite* renderer : _renderers) {
        if (!renderer) {
            return false;
        }
    }
    return true;
}

void CheckBox::scaleBackGroundAndCross(float scaleX, float scaleY)
{
    // Dereferences background and cross without a check; each caller has passed hasRenderers
    // first.
    _renderers[BACKGROUND]->setScaleX(scaleX);
    _renderers[BACKGROUND]->setScaleY(scaleY);
    _renderers[FRONT_CROSS]->setScaleX(scaleX);
    _renderers[FRONT_CROSS]->setScaleY(scaleY);
}

void CheckBox::onPressStateChangedToNormal()
{
    if (!hasRenderers()) {
        return;
    }
    _renderers[BACKGROUND]->setVisible(true);
    _renderers[BACKGROUND_SELECTED]->setVisible(false);
    _renderers[BACKGROUND_DISABLED]->setVisible(false);
    _renderers[FRONT_CROSS_DISABLED]->setVisible(false);
    // Both the normal program state and the fitted scale are reapplied here, which undoes the grey
    // of the disabled look and the zoom of the pressed look.
    _renderers[BACKGROUND]->setGLProgramState(getNormalGLProgramState());
    _renderers[FRONT_CROSS]->setGLProgramState(getNormalGLProgramState());
    scaleBackGroundAndCross(_backgroundTextureScaleX, _backgroundTextureScaleY);
    // The cross is only shown here, never hidden, so an unselected box keeps whatever visibility
    // the cross already had.
    if (_isSelected) {
        _renderers[FRONT_CROSS]->setVisible(true);
    }
}

void CheckBox::onPressStateChangedToPressed()
{
    if (!hasRenderers()) {
        return;
    }
    _renderers[BACKGROUND]->setGLProgramState(getNormalGLProgramState());
    _renderers[FRONT_CROSS]->setGLProgramState(getNormalGLProgramState());
    if (_fileNames[BACKGROUND_SELECTED].empty()) {
        // With a fitted scale of (0.5, 0.5) and a zoom of 0.1, the background and the cross are
        // both drawn at (0.6, 0.6) while pressed.
        scaleBackGroundAndCross(_backgroundTextureScaleX + _zoomScale, _backgroundTextureScaleY + _zoomScale);
    } else {
        _renderers[BACKGROUND]->setVisible(false);
        _renderers[BACKGROUND_SELECTED]->setVisible(true);
        _renderers[BACKGROUND_DISABLED]->setVisible(false);
        _renderers[FRONT_CROSS_DISABLED]->setVisible(false);
    }
}

void CheckBox::onPressStateChangedToDisabled()
{
    if (!hasRenderers()) {
        return;
    }
    // Both disabled images are needed for the image variant; with only one of them loaded the
    // normal images are greyed instead.
    if (!_fileNames[BACKGROUND_DISABLED].empty() && !_fileNames[FRONT_CROSS_DISABLED].empty()) {
        _renderers[BACKGROUND]->setVisible(false);
        _renderers[BACKGROUND_DISABLED]->setVisible(true);
    } else {
        _renderers[BACKGROUND]->setGLProgramState(getGrayGLProgramState());
        _renderers[FRONT_CROSS]->setGLProgramState(getGrayGLProgramState());
    }
    _renderers[BACKGROUND_SELECTED]->setVisible(false);
    _renderers[FRONT_CROSS]->setVisible(false);
    // Resets any pressed zoom, because the box can be disabled while it is held.
    scaleBackGroundAndCross(_backgroundTextureScaleX, _backgroundTextureScaleY);
    if (_isSelected) {
        _renderers[FRONT_CROSS_DISABLED]->setVisible(true);
    }
}

// --- fitting ----------------------------------------------------------------------------

void CheckBox::onSizeChanged()
{
    Widget::onSizeChanged();
    // Every image is marked for refitting; the actual fitting waits for adaptRenderers.
    for (bool& dirty : _rendererAdaptDirty) {
        dirty = true;
    }
}

void CheckBox::adaptRenderers()
{
    for (int image = 0; image < IMAGES; ++image) {
        if (!_rendererAdaptDirty[image] || !_renderers[image]) {
            continue;
        }
        if (image == BACKGROUND) {
            Vec2 scale(1, 1);
            // The scale that fitImage computes for the background is kept, so the press-state
            // handlers can reapply it to both the background and the cross.
            detail::fitImage(_renderers[image], _renderers[image]->getContentSize(), _contentSize, _ignoreSize, false,
                             &scale);
            _backgroundTextureScaleX = scale.x;
            _backgroundTextureScaleY = scale.y;
        } else {
            // The other images' fitted scales are not kept; the press-state handlers later
            // overwrite the cross's scale with the background's.
            detail::fitImage(_renderers[image], _renderers[image]->getContentSize(), _contentSize, _ignoreSize, false);
        }
        _rendererAdaptDirty[image] = false;
    }
}

} // namespace ui
} // namespace e2d
