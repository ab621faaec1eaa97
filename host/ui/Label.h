#pragma once
// Label: a view showing text: plain or attributed (coloured ranges), font,
// colour, alignment, line count and line-break mode. Main thread only.

#include "host/ui/View.h"

#include <string>
#include <vector>

namespace host {
namespace ui {

enum class LineBreakMode { WordWrap, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };

// Text with runs of their own colour (and font), for attributed labels.
struct AttributedText {
    struct Run {
        size_t location = 0; // in bytes of the UTF-8 text
        size_t length = 0;
        Color color;
        bool hasFont = false;
        Font font;
    };
    std::string text;
    std::vector<Run> runs;

    // Colours every occurrence of `part` in the text.
    void colorOccurrences(const std::string& part, const Color& color);
};

class Label : public View {
public:
    explicit Label(const Rect& frame = Rect());

    const std::string& text() const { return _text; }
    // Plain text replaces any attributed text.
    void setText(const std::string& text);
    const AttributedText& attributedText() const { return _attributed; }
    bool hasAttributedText() const { return _hasAttributed; }
    void setAttributedText(const AttributedText& text);
    const Font& font() const { return _font; }
    void setFont(const Font& font) { _font = font; }
    // Black by default.
    const Color& textColor() const { return _textColor; }
    void setTextColor(const Color& color) { _textColor = color; }
    TextAlignment textAlignment() const { return _alignment; }
    void setTextAlignment(TextAlignment alignment) { _alignment = alignment; }
    // 1 by default; 0 for any number.
    int numberOfLines() const { return _numberOfLines; }
    void setNumberOfLines(int lines) { _numberOfLines = lines; }
    LineBreakMode lineBreakMode() const { return _lineBreakMode; }
    void setLineBreakMode(LineBreakMode mode) { _lineBreakMode = mode; }

private:
    std::string _text;
    AttributedText _attributed;
    bool _hasAttributed = false;
    Font _font = Font::system(17);
    Color _textColor = Color::blackColor();
    TextAlignment _alignment = TextAlignment::Left;
    int _numberOfLines = 1;
    LineBreakMode _lineBreakMode = LineBreakMode::TruncateTail;
};

} // namespace ui
} // namespace host
