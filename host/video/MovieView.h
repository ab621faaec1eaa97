#pragma once
// MovieView: the view a movie shows in, an overlay view over the GL view
// (the platform's movie view) that holds the movie's picture. The video
// player widget draws the picture in its own rectangle, in the scene's
// order; the view's frame says where that rectangle lies on the screen.
// Main thread only.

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

    // The picture shown (nothing before the movie plays and after it stops).
    MoviePicture& picture() { return _picture; }
    const MoviePicture& picture() const { return _picture; }

private:
    ui::Color _backgroundColor = ui::Color::blackColor();
    bool _userInteractionEnabled = true;
    MoviePicture _picture;
};

} // namespace video
} // namespace host
