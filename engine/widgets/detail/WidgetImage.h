#pragma once
// Loading the images of widgets into their renderers: a file goes through
// the director's texture cache, a sprite-frame name through the sprite-frame
// cache, any other kind loads nothing. An image that cannot be loaded logs
// one line naming the widget, and the widget goes on working: a nine-slice
// renderer keeps the image it had (its size too), as does a plain sprite
// given an unknown frame name; a plain sprite given a file it cannot load is
// left blank (nothing drawn, size zero), as Sprite::setTexture leaves it.
// Main thread only.

#include "engine/core/Geometry.h"
#include "engine/widgets/Widget.h"

#include <string>

namespace e2d {

class Node;
class Sprite;

namespace ui {

class Scale9Sprite;

namespace detail {

// Whether the image was loaded. `owner` names the widget in the log line.
bool loadImage(Scale9Sprite* renderer, const std::string& name, Widget::TextureResType kind, const char* owner);
bool loadImage(Sprite* renderer, const std::string& name, Widget::TextureResType kind, const char* owner);

// Fits a renderer (an image, or a label) of `imageSize` to a widget of
// `size` and centres it there. With `keepImageSize` (the widget takes its
// size from the renderer) a plain renderer is shown at scale 1 and a
// nine-slice one is left as it is. Otherwise a nine-slice image (`scale9`,
// the renderer a Scale9Sprite) is stretched to the size at scale 1 and a
// plain renderer scaled to it. A renderer with no area gets scale 1 and is
// not moved; the answer is then false. `scale`, when given, receives the
// scale the renderer was given.
bool fitImage(Node* renderer, const Size& imageSize, const Size& size, bool keepImageSize, bool scale9,
              Vec2* scale = nullptr);

} // namespace detail
} // namespace ui
} // namespace e2d
