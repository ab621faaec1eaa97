#pragma once
// BlendFunc: the source and destination factors handed to glBlendFunc, with
// the four pairs the engine uses. A plain value type.

#include <GLES2/gl2.h>

namespace e2d {

struct BlendFunc {
    GLenum src;
    GLenum dst;

    constexpr bool operator==(const BlendFunc& other) const { return src == other.src && dst == other.dst; }
    constexpr bool operator!=(const BlendFunc& other) const { return !(*this == other); }
    // Orders by source, then destination (for sorted containers).
    constexpr bool operator<(const BlendFunc& other) const
    {
        return src < other.src || (src == other.src && dst < other.dst);
    }

    // {GL_ONE, GL_ZERO}: blending off.
    static const BlendFunc DISABLE;
    // {GL_ONE, GL_ONE_MINUS_SRC_ALPHA}: colours already multiplied by alpha.
    static const BlendFunc ALPHA_PREMULTIPLIED;
    // {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}.
    static const BlendFunc ALPHA_NON_PREMULTIPLIED;
    // {GL_SRC_ALPHA, GL_ONE}.
    static const BlendFunc ADDITIVE;
};

} // namespace e2d
