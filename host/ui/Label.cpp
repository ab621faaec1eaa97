/*
 * Keeps a label's plain and attributed text in step: plain text clears any attributes, and
 * attributed text copies its string into the plain text. colorOccurrences adds one colour run per
 * non-overlapping match.
 */
#include "host/ui/Label.h"

namespace host {
namespace ui {

void AttributedText::colorOccurrences(const std::string& part, const Color& color)
{
    if (part.empty()) {
        return;
    }
    // The search resumes after each match, so "aa" in "aaa" gives a single run at 0.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        Run run;
        run.location = at;
        run.length = part.size();
        run.color = color;
        runs.push_back(run);
    }
}

Label::Label(const Rect& frame) : View(frame)
{
    setUserInteractionEnabled(false);
    setOpaque(false);
}

void Label::setText(const std::string& text)
{
    _text = text;
    _hasAttributed = false;
    _attributed = AttributedText();
}

void Label::setAttributedText(const AttributedText& text)
{
    _attributed = text;
    _hasAttributed = true;
    _text = text.text;
}

} // namespace ui
} // namespace host
