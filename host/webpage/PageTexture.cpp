/*
 * Keeps one texture per page: it uploads a picture only when its serial differs from the last
 * upload, and reallocates only when the size changes.
 */
#include "host/webpage/PageTexture.h"

#include "engine/render/Texture2D.h"

namespace host {
namespace web {

PageTexture::~PageTexture()
{
    if (_texture) {
        _texture->release();
    }
}

e2d::Texture2D* PageTexture::update(const PagePicture& picture)
{
    // A picture needs four bytes per pixel, so a 3 by 2 picture needs at least 24; a picture with
    // fewer bytes or with no pixels gives no texture.
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgba.size() < static_cast<size_t>(picture.width) * picture.height * 4) {
        return nullptr;
    }
    if (_texture && picture.serial == _serial) {
        return _texture;
    }
    // At the same size the new pixels are written into the existing storage; a first or resized
    // picture initialises it again.
    if (_texture && picture.width == _width && picture.height == _height) {
        _texture->updateWithData(picture.rgba.data(), 0, 0, picture.width, picture.height);
    } else {
        if (!_texture) {
            _texture = new e2d::Texture2D();
        }
        _texture->initWithData(picture.rgba.data(), static_cast<ssize_t>(picture.rgba.size()),
                               e2d::Texture2D::PixelFormat::RGBA8888, picture.width, picture.height,
                               e2d::Size(static_cast<float>(picture.width), static_cast<float>(picture.height)));
        _width = picture.width;
        _height = picture.height;
    }
    _serial = picture.serial;
    return _texture;
}

} // namespace web
} // namespace host
