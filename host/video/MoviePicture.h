#pragma once
// MoviePicture: the picture a movie shows, as a GL texture: the decoded
// picture (MovieFrame, already in RGBA) goes into the texture as it is
// first drawn, and is drawn as a quad with the engine's plain texture
// program, through whatever transform it is given (as a sprite's picture
// is: turned, skewed, mirrored). A picture shown and never drawn (a hidden
// player's) never goes into the texture: a later one replaces it, or the
// player lets it go once its time has passed. The picture stays until
// another replaces it or it is cleared. The size it was last drawn at, in
// window pixels, is kept: the player has its pictures converted to it.
//
// A software GL driver (Mesa's llvmpipe) compiles a program's code at its
// first draw for each way it is drawn -- here the filter, and whether the
// texture's sides are powers of two -- which holds up that frame. The
// texture's sides are never powers of two (a side that would be gets a
// margin of one copied edge row or column), so that pictures are drawn in
// two ways alone, which prepareDrawing() has the driver compile off the
// frame (MoviePicturePreparation) once the game makes its first player.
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

    // Shows `frame` from the next draw on, which puts it into the texture.
    void show(MovieFrame frame);
    // Lets the picture shown go when it has not been drawn and its time
    // has passed at `clock` seconds (the texture keeps the last one drawn).
    void letGoUndrawnBefore(double clock);
    // Shows nothing.
    void clear();
    bool hasPicture() const { return _width > 0; }
    // The time of the picture shown (seconds into the movie), its size in pixels.
    double time() const { return _time; }
    int width() const { return _width; }
    int height() const { return _height; }
    // Pixels a row of the texture holds (0 before a picture first goes into it).
    int textureWidth() const { return _textureWidth; }
    // The size in window pixels it was last drawn at (0 x 0 before).
    int drawnWidth() const { return _drawnWidth; }
    int drawnHeight() const { return _drawnHeight; }

    // Draws the picture over `area` (in the space `modelView` maps to the
    // world: the picture's top along the area's top, its left along the
    // area's left, wherever `modelView` takes them), through the
    // director's projection, and notes the size the area takes in window
    // pixels along its sides (also while there is no picture yet). Inside
    // the render pass.
    void draw(const e2d::Mat4& modelView, const e2d::Rect& area);

    // Starts having the GL driver compile the code it draws pictures with,
    // in each way they are drawn, off the frame (MoviePicturePreparation,
    // with the engine's texture program's source); the first picture drawn
    // waits for it to end. The first call of a process, with the GL
    // context current; nothing without the engine's texture program.
    static void prepareDrawing();

private:
    // Puts the waiting frame into the texture.
    void upload();
    // Copies the picture's last row and column (of `rowWidth` pixels a row)
    // into the texture's margin.
    void fillMargin(int rowWidth);
    // Notes the size `area` covers in window pixels, and answers whether it
    // covers exactly the picture's pixels on the screen.
    bool measureDrawnArea(const e2d::Mat4& modelView, const e2d::Rect& area);

    MovieFrame _waiting;
    double _time = 0;
    int _width = 0;
    int _height = 0;
    int _drawnWidth = 0;
    int _drawnHeight = 0;
    GLuint _texture = 0;
    // Pixels: whole rows as the converter laid them out, and the margin
    // that leaves no side a power of two.
    int _textureWidth = 0;
    int _textureHeight = 0;
    float _cropX = 1; // the share of a texture row the picture covers
    float _cropY = 1; // the share of the texture's rows
    GLint _filter = GL_LINEAR;
};

} // namespace video
} // namespace host
