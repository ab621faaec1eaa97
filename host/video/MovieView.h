#pragma once
// MovieView: the view a movie shows in, an overlay view over the GL view
// (the platform's movie view) that holds the movie's picture. The video
// player widget draws the picture over its own rectangle, as the widget
// lies in the scene (turned, skewed or mirrored with it); the view's frame
// is the box round that rectangle on the screen (the rectangle itself when
// it lies upright). Main thread only.

#include "engine/platform/linux/E2DOverlayView.h"
#include "host/ui/Geometry.h"
#include "host/video/MoviePicture.h"

namespace host {
namespace video {

class MovieView : public e2d::E2DOverlayView {
public:
    const char* getClassName() const override { return "MPMovieView"; }

    // Black unless set.
    void setBackgroundColor(const ui::Color& color) { _backgroundColor = color; }
    const ui::Color& backgroundColor() const { return _backgroundColor; }
    void setUserInteractionEnabled(bool enabled) { _userInteractionEnabled = enabled; }
    bool isUserInteractionEnabled() const { return _userInteractionEnabled; }

    // The size in points the picture is shown at, where it is not the
    // frame's (a turned widget's frame is the box round it); zero: the
    // frame's.
    void setPictureSize(const e2d::Size& size) { _pictureSize = size; }
    e2d::Size pictureSize() const
    {
        return _pictureSize.width > 0 && _pictureSize.height > 0 ? _pictureSize : getFrame().size;
    }

    // The picture shown (nothing before the movie plays and after it stops).
    MoviePicture& picture() { return _picture; }
    const MoviePicture& picture() const { return _picture; }

private:
    ui::Color _backgroundColor = ui::Color::blackColor();
    bool _userInteractionEnabled = true;
    e2d::Size _pictureSize;
    MoviePicture _picture;
};

} // namespace video
} // namespace host
