#pragma once
// System-font text on Linux: finds the font with fontconfig (DejaVu Sans when
// the named font cannot be loaded), lays the string out in lines broken at
// word boundaries, and draws it with FreeType into a premultiplied RGBA8888
// bitmap -- the stand-in for the phone's own text drawing behind
// Device::getTextureDataForText. Any thread; calls are serialised by one lock
// around the FreeType library and its cached faces.

#include "engine/core/Data.h"

namespace e2d {

struct FontDefinition;

// Draws `text` (UTF-8) as `def` says; sizes in `def` are pixels. The
// alignment code has the vertical part in the high nibble (1 top, 2 bottom,
// 3 centre) and the horizontal part in the low nibble (1 left, 2 right,
// 3 centre). A bitmap side above `maxSide` is refused. Answers the bytes
// (rows from the top, width x 4 bytes each) and sets width and height; on
// failure answers an empty Data (one log line) and leaves them untouched.
Data drawSystemFontText(const char* text, const FontDefinition& def, int alignmentCode, int maxSide, int& width,
                        int& height);

} // namespace e2d
