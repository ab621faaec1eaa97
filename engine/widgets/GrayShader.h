#pragma once
// The grey look of disabled widget images: a program that draws a texture
// as its luminance (0.2126 r + 0.7152 g + 0.0722 b), keeping the texture's
// alpha and ignoring the vertex colour, so tint and opacity do not apply.
// It is compiled once and kept in the program cache under kGrayProgramKey
// (compiled again after the cache is rebuilt). Main thread, GL context
// current.

namespace e2d {

class GLProgramState;

namespace ui {
namespace detail {

inline constexpr const char* kGrayProgramKey = "ShaderUIGrayScale";

// The shared program state of the grey program; null (logged by the
// compiler) when the program cannot be built.
GLProgramState* grayProgramState();

} // namespace detail
} // namespace ui
} // namespace e2d
