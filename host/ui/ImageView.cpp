/*
 * Constructs image views that take no touches, sized to their image at the origin when given one
 * (an empty frame for a null image), and activity indicators sized by style.
 */
#include "host/ui/ImageView.h"

namespace host {
namespace ui {

ImageView::ImageView(const Rect& frame) : View(frame)
{
    setUserInteractionEnabled(false);
}

ImageView::ImageView(const std::shared_ptr<Image>& image)
    : View(image ? Rect(Point(), image->size()) : Rect()), _image(image)
{
    setUserInteractionEnabled(false);
}

ActivityIndicatorView::ActivityIndicatorView(Style style)
    : View(style == Style::WhiteLarge ? Rect(0, 0, 37, 37) : Rect(0, 0, 20, 20)), _style(style)
{
    if (style == Style::Gray) {
        _color = Color::grayColor();
    }
}

} // namespace ui
} // namespace host
