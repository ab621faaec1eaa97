/*
 * Implements the image view. loadTexture records the file and its kind, loads it into the
 * Scale9Sprite held as a protected child, and caches the sprite's resulting size. That size sets
 * the widget's own size, bounds the cap insets and drives the fit. Size changes, nine-slice
 * switches and new textures only set the dirty flag, and adaptRenderers does the fit once before
 * drawing. Cloning goes through createCloneInstance and then copySpecialProperties.
 */
#include "engine/widgets/ImageView.h"

#include "engine/core/ObjectFactory.h"
#include "engine/widgets/Helper.h"
#include "engine/widgets/Scale9Sprite.h"
#include "engine/widgets/detail/WidgetImage.h"

#include <new>

namespace e2d {
namespace ui {

namespace {

// Built at static initialisation, so the object factory can make an ImageView from the name
// "ImageView".
const ObjectFactory::TypeEntry s_imageViewType("ImageView", []() -> Ref* { return ImageView::create(); });

constexpr int kImageRendererZ = -1;
constexpr int kRendererTag = -1;

} // namespace

ImageView* ImageView::create()
{
    return initAndAutorelease(new (std::nothrow) ImageView());
}

ImageView* ImageView::createWithFile(const std::string& imageFileName, TextureResType texType)
{
    auto* view = new (std::nothrow) ImageView();
    if (view && view->initWithImage(imageFileName, texType)) {
        view->autorelease();
        return view;
    }
    delete view;
    return nullptr;
}

ImageView::ImageView() = default;

bool ImageView::initWithImage(const std::string& imageFileName, TextureResType texType)
{
    if (!Widget::init()) {
        return false;
    }
    loadTexture(imageFileName, texType);
    return true;
}

void ImageView::initRenderer()
{
    _imageRenderer = Scale9Sprite::create();
    if (!_imageRenderer) {
        return;
    }
    // The renderer starts as a plain sprite; nine-slice is switched on only through
    // setScale9Enabled.
    _imageRenderer->setScale9Enabled(false);
    addProtectedChild(_imageRenderer, kImageRendererZ, kRendererTag);
}

std::string ImageView::getDescription() const
{
    return "ImageView";
}

Widget* ImageView::createCloneInstance()
{
    return ImageView::create();
}

void ImageView::copySpecialProperties(Widget* widget)
{
    auto* model = dynamic_cast<ImageView*>(widget);
    if (!model) {
        return;
    }
    _prevIgnoreSize = model->_prevIgnoreSize;
    setScale9Enabled(model->_scale9Enabled);
    // The texture is loaded before the insets are set, so clampCapInsets measures them against the
    // model's image size and not against the clone's empty one.
    loadTexture(model->_textureFile, model->_imageTexType);
    setCapInsets(model->_capInsets);
}

void ImageView::loadTexture(const std::string& fileName, TextureResType texType)
{
    if (fileName.empty() || (fileName == _textureFile && texType == _imageTexType)) {
        return;
    }
    _textureFile = fileName;
    _imageTexType = texType;
    detail::loadImage(_imageRenderer, fileName, texType, "ImageView");
    // The size is read back from the renderer rather than from the request, so a load that fails
    // keeps the size of the image still shown.
    _imageTextureSize = _imageRenderer ? _imageRenderer->getContentSize() : Size::ZERO;
    reapplyColorAndOpacity();
    updateContentSizeWithTextureSize(_imageTextureSize);
    _imageRendererAdaptDirty = true;
}

void ImageView::setScale9Enabled(bool enabled)
{
    if (!switchScale9(enabled)) {
        return;
    }
    if (_imageRenderer) {
        _imageRenderer->setScale9Enabled(enabled);
    }
    // The stored insets are sent again so the renderer gets them now that nine-slice may be on;
    // setCapInsets forwards them only while it is.
    setCapInsets(_capInsets);
    _imageRendererAdaptDirty = true;
}

void ImageView::setCapInsets(const Rect& capInsets)
{
    _capInsets = Helper::clampCapInsets(capInsets, _imageTextureSize);
    if (_scale9Enabled && _imageRenderer) {
        _imageRenderer->setCapInsets(_capInsets);
    }
}

Node* ImageView::getVirtualRenderer()
{
    return _imageRenderer;
}

Size ImageView::getVirtualRendererSize() const
{
    return _imageTextureSize;
}

void ImageView::onSizeChanged()
{
    Widget::onSizeChanged();
    _imageRendererAdaptDirty = true;
}

void ImageView::adaptRenderers()
{
    if (!_imageRendererAdaptDirty) {
        return;
    }
    detail::fitImage(_imageRenderer, _imageTextureSize, _contentSize, _ignoreSize, _scale9Enabled);
    _imageRendererAdaptDirty = false;
}

} // namespace ui
} // namespace e2d
