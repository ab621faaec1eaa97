#pragma once
// LabelLayouter: the three layout steps of a label drawn from a font atlas
// (TrueType, bitmap font, character map). createStringSprites places every
// UTF-16 unit of the label's current text and sets its content size;
// multilineText wraps the text to the label's line width by rewriting it
// with line breaks; alignText shifts each line for centre or right
// alignment. Static steps with no state of their own: they read and write
// the label's fields.
//
// Units: the atlas's line height, glyph offsets, advances and kernings are
// pixels; letter positions, sizes, the content size and the label's box are
// points (pixels divided by the director's content scale factor). A
// letter's position is the top-left corner of its glyph with y growing
// upwards: the first line's top lies at the content height. Main thread only.

namespace e2d {

class Label;

class LabelLayouter {
public:
    // False (nothing placed) when the text is empty.
    static bool createStringSprites(Label* label);
    // Always true: the text is rewritten.
    static bool multilineText(Label* label);
    static bool alignText(Label* label);
};

} // namespace e2d
