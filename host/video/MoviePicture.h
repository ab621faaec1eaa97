#pragma once
// MoviePicture: the picture a movie shows, as GL textures: the three planes
// of the decoded picture (MovieFrame) go into three one-channel textures
// when it is first drawn, and a small shader turns them into colour while
// drawing a quad. The picture stays until another replaces it or it is
// cleared.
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
    // The key the shader's program is kept under in the program cache.
    static const char* const kProgramKey;

    MoviePicture() = default;
    ~MoviePicture();
    MoviePicture(const MoviePicture&) = delete;
    MoviePicture& operator=(const MoviePicture&) = delete;

    // Shows `frame` from the next draw on.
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
    // Puts the waiting frame into the textures.
    void upload();

    MovieFrame _waiting;
    double _time = 0;
    int _width = 0;
    int _height = 0;
    GLuint _textures[3] = {};
    int _textureWidth[3] = {};
    int _textureHeight[3] = {};
    float _lumaCrop = 1;   // the share of a luma texture row the picture covers
    float _chromaCrop = 1; // the same for chroma
    bool _fullRange = false;
    bool _bt709 = false;
};

} // namespace video
} // namespace host
