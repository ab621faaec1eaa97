#pragma once
// MoviePicturePreparation: has the GL driver compile the code that movie
// pictures are drawn with, off the frame. A software driver (Mesa's
// llvmpipe) compiles a program's code for each way it is drawn at the
// first draw in that way, in the context that draws, which holds that
// frame up by tens of milliseconds (well over a hundred from an empty
// shader cache on a busy machine). The preparation draws the picture
// program in each way pictures are drawn on a thread of its own, in a GL
// context of its own (into a framebuffer of the formats of the game's),
// with the program's very source text and the states a frame draws
// pictures with: the driver keeps the code it compiles in its shader
// cache (Mesa's, in the game's caches folder), where the game's context
// finds it at its first picture and only loads it (what the context sets
// up for itself at its first draw of a kind, which no cache keeps, it
// still sets up there).
// Without a shader cache, or where no off-screen context can be made, it
// has no effect: the first picture is compiled for as it is drawn.
//
// It starts with the first video player a game makes (a game without
// movies pays nothing for it), once a process; a picture drawn before it
// has ended waits for its end (the thread has had the player's head start,
// which the movie's check and first decoded picture take), and so do a
// player that goes and a script's exit (os.exit, before the exit's
// handlers): the thread never outlives the players into the game's
// teardown, whose exit handlers take away what the driver compiles with
// (among them the compiler's objects made as this thread first compiled,
// whose ends run before any registered earlier).
//
// Main thread only (the thread it starts touches no GL state of the
// game's).

#include <string>

namespace host {
namespace video {

class MoviePicturePreparation {
public:
    // The program pictures are drawn with, as the driver was given it
    // (attributes bound where the engine binds them).
    struct Program {
        std::string vertexSource;
        std::string fragmentSource;
    };
    // The framebuffer pictures are drawn into, as the game's context has
    // it bound (the driver compiles for its formats): the window system's
    // (a surface of the thread's own is), or one of the game's own, of
    // the bits given.
    struct Target {
        bool ownFramebuffer = false;
        int redBits = 8;
        int greenBits = 8;
        int blueBits = 8;
        int alphaBits = 8;
        int depthBits = 0;
        int stencilBits = 0;
    };

    // Starts the preparation of `program` drawn into a framebuffer like
    // `target` on its thread, the first time a process asks; nothing later.
    static void start(Program program, Target target);
    // Whether a preparation was started in this process.
    static bool started();
    // Waits for the preparation to end when it is still running; at once
    // otherwise (a picture's first draw, a player's end).
    static void finish();
};

} // namespace video
} // namespace host
