#pragma once
// The alignments of text in its box, shared by labels, the text widgets and
// their readers. Stored as 32-bit ints.

namespace e2d {

enum class TextHAlignment : int {
    LEFT = 0,
    CENTER = 1,
    RIGHT = 2,
};

enum class TextVAlignment : int {
    TOP = 0,
    CENTER = 1,
    BOTTOM = 2,
};

} // namespace e2d
