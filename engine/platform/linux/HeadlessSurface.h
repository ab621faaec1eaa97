#pragma once
// HeadlessSurface: an OpenGL ES 2.0 context on an off-screen EGL surface, for
// tests, CI, screenshots and benchmarks. It asks Mesa's surfaceless platform
// first (no display server needed) and falls back to the default display.
// The surface is a pbuffer of the requested size with RGBA8, depth 24 and
// stencil 8. Main thread only: the context is made current on the creating
// thread.

#include <cstdint>
#include <string>
#include <vector>

namespace e2d {

// Reads the lower-left width x height pixels of the bound framebuffer as
// RGBA8, rows from the top of the image down. Needs a current context.
std::vector<uint8_t> readFramebufferPixels(int width, int height);

class HeadlessSurface {
public:
    HeadlessSurface() = default;
    ~HeadlessSurface();
    HeadlessSurface(const HeadlessSurface&) = delete;
    HeadlessSurface& operator=(const HeadlessSurface&) = delete;

    // Creates the display, context and pbuffer and makes them current. The
    // context shares its GL objects with `shareWith`'s when one is given.
    // Returns false (with the reason in lastError) when any step fails.
    bool init(int width, int height, const HeadlessSurface* shareWith = nullptr);
    void destroy();

    bool makeCurrent();
    bool swapBuffers();
    bool isValid() const { return _context != nullptr; }

    int width() const { return _width; }
    int height() const { return _height; }
    // Bits of the chosen configuration, as EGL reports them.
    int depthBits() const { return _depthBits; }
    int stencilBits() const { return _stencilBits; }

    // Reads the whole surface as RGBA8, rows from the top of the image down.
    std::vector<uint8_t> readPixels() const;

    // Text of the last failure, empty when none.
    const std::string& lastError() const { return _error; }

private:
    void* _display = nullptr;
    void* _context = nullptr;
    void* _surface = nullptr;
    int _width = 0;
    int _height = 0;
    int _depthBits = 0;
    int _stencilBits = 0;
    std::string _error;
};

} // namespace e2d
