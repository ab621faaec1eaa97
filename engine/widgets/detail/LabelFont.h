#pragma once
// How the text widgets drive their label: a font name that names an
// existing file is a TrueType file, any other name a system font; and the
// label's size on one line. Main thread only.

#include "engine/core/Geometry.h"

#include <string>

namespace e2d {

class Label;

namespace ui {
namespace detail {

enum class FontType { SYSTEM = 0, TTF };

// `name` at `size` points: a TrueType file (a copy of the label's TrueType
// configuration with that file and size), else the label's system font
// name (the label is drawn again when it drew from a file). Answers the
// label's font type from now on.
FontType setLabelFontName(Label* label, const std::string& name, int size, FontType current);
// `size` points in the label's present kind of font.
void setLabelFontSize(Label* label, int size, FontType type);
// The label's size laid out on one line, unbounded: a widget that keeps its
// own size (`contentSize`) lays its label out in it again afterwards.
Size unwrappedLabelSize(Label* label, bool ignoreSize, const Size& contentSize);

} // namespace detail
} // namespace ui
} // namespace e2d
