#pragma once
// MoviePicture: the picture a movie shows, as a GL texture: the decoded
// picture (MovieFrame, already in RGBA) goes into the texture as it is
// shown (or, with no GL context current then, when it is first drawn), and
// is drawn as a quad with the engine's plain texture program. The picture
// stays until another replaces it or it is cleared.
//
// Main thread only, with the GL context current for drawing and for
// destruction (which deletes the textures).

#include "engine/core/Geometry.h"
#include "engine/core/Mat4.h"
#include "host/video/MovieFile.h"

#include <GLES2/gl2.h>

namespace host {
namespace video {

class MoviePicture {
public:
    MoviePicture() = default;
    ~MoviePicture();
    MoviePicture(const MoviePicture&) = delete;
    MoviePicture& operator=(const MoviePicture&) = delete;

    // Shows `frame` from the next draw on (with the GL context current,
    // puts it into the texture at once).
    void show(MovieFrame frame);
    // Shows nothing.
    void clear();
    bool hasPicture() const { return _width > 0; }
    // The time of the picture shown (seconds into the movie), its size in pixels.
    double time() const { return _time; }
    int width() const { return _width; }
    int height() const { return _height; }

    // Draws the picture over `area` (in the space `modelView` maps to the
    // world), through the director's projection. Inside the render pass.
    void draw(const e2d::Mat4& modelView, const e2d::Rect& area);

private:
    // Puts the waiting frame into the texture.
    void upload();
    // Whether `area` covers exactly the picture's pixels on the screen.
    bool isDrawnPixelForPixel(const e2d::Mat4& modelView, const e2d::Rect& area) const;

    MovieFrame _waiting;
    double _time = 0;
    int _width = 0;
    int _height = 0;
    GLuint _texture = 0;
    int _textureWidth = 0; // pixels: whole rows as the converter laid them out
    int _textureHeight = 0;
    float _crop = 1; // the share of a texture row the picture covers
    GLint _filter = GL_LINEAR;
};

} // namespace video
} // namespace host
