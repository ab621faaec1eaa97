#pragma once
// Snapshot: draws a view and its subviews into an opaque RGBA bitmap, as the
// platform renders a view's layer into an image context: background colours
// (with each view's alpha, down the tree), images (scaled to their view),
// button titles, label texts and text fields (what they show: bullets for a
// secure field, the placeholder when empty), clipped where a view clips.
// Text is drawn with the system font (FreeType through the engine's device
// text drawing, in the font named by systemFontName()).
//
// Whatever lies under the view tree on the screen (the game's frame in a
// window) is drawn first when a backdrop source is set.
// Main thread only.

#include "host/ui/View.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace host {
namespace ui {

struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba; // rows from the top

    bool empty() const { return width <= 0 || height <= 0; }
    // The pixel at (x, y) as 0xAABBGGRR; 0 outside.
    uint32_t at(int x, int y) const;
};

// The font the view tree's text is drawn with; settable (a fontconfig
// family name or a font file).
std::string systemFontName();
void setSystemFontName(const std::string& name);

// Fills `target` (of `view`'s size in points times `scale`) with what the
// screen shows there. False leaves the snapshot on black.
using BackdropSource = std::function<bool(Bitmap& target)>;
void setSnapshotBackdrop(BackdropSource source);

// `view` drawn at `scale` pixels per point; empty for a null or empty view.
Bitmap snapshotView(const View* view, double scale);

} // namespace ui
} // namespace host
