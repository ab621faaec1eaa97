#pragma once
// ImageView: a view showing an image (none by default); it takes no touches
// unless told to. Main thread only.

#include "host/ui/Image.h"
#include "host/ui/View.h"

#include <memory>

namespace host {
namespace ui {

class ImageView : public View {
public:
    explicit ImageView(const Rect& frame = Rect());
    // A view the size of the image, at the origin.
    explicit ImageView(const std::shared_ptr<Image>& image);

    const std::shared_ptr<Image>& image() const { return _image; }
    void setImage(const std::shared_ptr<Image>& image) { _image = image; }

private:
    std::shared_ptr<Image> _image;
};

// A spinning activity indicator (its style and whether it spins).
class ActivityIndicatorView : public View {
public:
    enum class Style { WhiteLarge, White, Gray };
    explicit ActivityIndicatorView(Style style = Style::White);

    Style style() const { return _style; }
    void setStyle(Style style) { _style = style; }
    const Color& color() const { return _color; }
    void setColor(const Color& color) { _color = color; }
    void startAnimating() { _animating = true; }
    void stopAnimating() { _animating = false; }
    bool isAnimating() const { return _animating; }

private:
    Style _style;
    Color _color = Color::whiteColor();
    bool _animating = false;
};

} // namespace ui
} // namespace host
