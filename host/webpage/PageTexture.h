#pragma once
// PageTexture: the GL texture of a web page's picture, uploaded again only
// when the picture has changed. The views that draw pages (the widgets' web
// view, the view tree's presenter) each keep one per page. Main thread, with
// the engine's GL context current.

#include "host/webpage/WebPage.h"

#include <cstdint>

namespace e2d {
class Texture2D;
}

namespace host {
namespace web {

class PageTexture {
public:
    PageTexture() = default;
    ~PageTexture();
    PageTexture(const PageTexture&) = delete;
    PageTexture& operator=(const PageTexture&) = delete;

    // The texture showing `picture`; null while the picture is empty.
    e2d::Texture2D* update(const PagePicture& picture);

private:
    e2d::Texture2D* _texture = nullptr;
    uint64_t _serial = 0;
    int _width = 0;
    int _height = 0;
};

} // namespace web
} // namespace host
