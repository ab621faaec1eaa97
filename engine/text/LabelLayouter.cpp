/*
 * Lays out a label as static functions over the Label's fields. createStringSprites places each
 * UTF-16 unit from the font atlas's letter definitions, measuring in pixels and dividing by the
 * content scale factor into points, and records each letter in the label. multilineText walks
 * those recorded letters to rewrite the current text with line breaks, then recomputes the line
 * count and kernings. alignText then shifts the recorded positions line by line. Both later steps
 * index the letter list with the same indices as the text and read _limitShowCount, which
 * createStringSprites resets to zero before recording.
 */
#include "engine/text/LabelLayouter.h"

#include "engine/core/Log.h"
#include "engine/core/StringUtils.h"
#include "engine/scene/Director.h"
#include "engine/text/Label.h"

#include <algorithm>
#include <vector>

namespace e2d {

namespace {

constexpr char16_t kLineFeed = u'\n';
constexpr char16_t kSpace = u' ';
// Room the current word starts with.
constexpr size_t kWordCapacity = 25;

// Moves the pending word to the end of the output and empties it, so the same buffer is reused for
// the next word.
void appendWord(std::vector<char16_t>& output, std::vector<char16_t>& word)
{
    output.insert(output.end(), word.begin(), word.end());
    word.clear();
}

} // namespace

bool LabelLayouter::createStringSprites(Label* label)
{
    // Reset first, so an empty text, which returns early, leaves no letters counted as shown.
    label->_limitShowCount = 0;
    const std::u16string& text = label->_currentUTF16String;
    if (text.empty()) {
        return false;
    }

    const float scale = Director::getInstance()->getContentScaleFactor();
    const float lineHeight = label->_commonLineHeight;
    // Layout starts at the top with y growing upwards: with 3 lines of 20 pixels the first line
    // starts at 60 and each line feed lowers it by 20.
    float totalHeight = lineHeight * static_cast<float>(label->_currNumLines);
    float nextY = totalHeight;
    float nextX = 0.0f;
    float longestLine = 0.0f;

    // A box height shows whole lines only, placed by the vertical alignment.
    const float boxHeight = label->_labelHeight * scale;
    if (label->_labelHeight > 0) {
        if (totalHeight > boxHeight && lineHeight > 0) {
            // Keeps whole lines only: a 70-pixel box with 20-pixel lines holds 3 lines, so 4 lines
            // of text shrink totalHeight from 80 to 60.
            totalHeight = lineHeight * static_cast<float>(static_cast<int>(boxHeight / lineHeight));
        }
        switch (label->_vAlignment) {
        case TextVAlignment::TOP:
            nextY = boxHeight;
            break;
        case TextVAlignment::CENTER:
            // A 70-pixel box and a 60-pixel block give a start at 65, leaving 5 pixels above and
            // below.
            nextY = (boxHeight + totalHeight) / 2.0f;
            break;
        case TextVAlignment::BOTTOM:
            // The block's bottom sits on y = 0.
            nextY = totalHeight;
            break;
        default:
            break;
        }
    }

    FontLetterDefinition def;
    int advance = 0;
    bool lastHasGlyph = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        int offsetX = -1;
        int offsetY = -1;
        // Reset for every unit, so after the loop advance, def and lastHasGlyph describe the last
        // unit processed, which the width correction below relies on.
        advance = -1;
        lastHasGlyph = false;
        if (label->_fontAtlas->getLetterDefinitionForChar(unit, def)) {
            offsetX = static_cast<int>(def.offsetX);
            offsetY = static_cast<int>(def.offsetY);
            advance = def.xAdvance;
            lastHasGlyph = def.validDefinition && unit != kLineFeed;
        }

        const int index = static_cast<int>(i);
        if (unit == kLineFeed) {
            nextX = 0.0f;
            nextY -= lineHeight;
            // The line break is recorded at its own index, so letter indices keep matching text
            // indices for multilineText and alignText.
            label->recordPlaceholderInfo(index);
            // The next line would not fit: the rest of the text is not shown.
            if (nextY < lineHeight) {
                break;
            }
            continue;
        }

        const int kerning = label->kerningAt(i);
        // Offsets and kerning are pixels; dividing by scale turns the position into points, and a
        // larger y offset places the glyph lower.
        const Vec2 position((nextX + static_cast<float>(offsetX + kerning)) / scale,
                            (nextY - static_cast<float>(offsetY)) / scale);
        // When recording fails the pen does not move, so the next letter takes this one's place,
        // and the unit is logged as UTF-8.
        if (label->recordLetterInfo(position, def, index)) {
            nextX += static_cast<float>(advance + kerning);
            longestLine = std::max(longestLine, nextX);
        } else {
            std::string letter;
            StringUtils::UTF16ToUTF8(std::u16string(1, unit), letter);
            log("WARNING: can't find letter:%s", letter.c_str());
        }
    }

    // The last glyph may reach past its advance (a line break or a unit
    // without a glyph reaches nowhere).
    float width = longestLine;
    // Example at scale 1: a longest line of 100 pixels ending in a glyph with advance 10 but width
    // 12 gives a width of 102.
    if (lastHasGlyph && static_cast<float>(advance) < def.width * scale) {
        width = longestLine - static_cast<float>(advance) + def.width * scale;
    }
    // With a box height the content is the whole box, even when fewer lines fit; otherwise it is
    // the kept text's height.
    const float height = label->_labelHeight > 0 ? boxHeight : totalHeight;
    label->setContentSize(Size(width / scale, height / scale));
    return true;
}

bool LabelLayouter::multilineText(Label* label)
{
    const std::u16string& text = label->_currentUTF16String;
    const std::vector<Label::LetterInfo>& letters = label->_lettersInfo;
    // Only units that were both shown and recorded are wrapped; anything past them is dropped from
    // the rewritten text.
    const int shown = std::min({label->_limitShowCount, static_cast<int>(text.size()),
                                static_cast<int>(letters.size())});
    const float scaleX = label->getScaleX();
    const float lineWidth = label->_maxLineWidth;
    const bool breakAnywhere = label->_lineBreakWithoutSpaces;

    std::vector<char16_t> output;
    output.reserve(static_cast<size_t>(shown));
    std::vector<char16_t> word;
    word.reserve(kWordCapacity);

    // -1 marks that no word or line has started; positions are multiplied by the label's x scale
    // before being compared with _maxLineWidth.
    float startOfWord = -1.0f;
    float startOfLine = -1.0f;
    bool wordStarted = false;
    bool lineStarted = false;
    // Closes the current line: flushes the word, to which callers append the line feed first, and
    // clears both start markers.
    auto endLine = [&] {
        appendWord(output, word);
        wordStarted = lineStarted = false;
        startOfWord = startOfLine = -1.0f;
    };

    // skip counts units dropped so far, so j + skip indexes both the text and the letters.
    int skip = 0;
    for (int j = 0; j + skip < shown; ++j) {
        const Label::LetterInfo* info = &letters[static_cast<size_t>(j + skip)];

        // Units without a glyph are dropped; a line break among them ends
        // the line.
        int skipped = 0;
        while (!info->def.validDefinition) {
            ++skipped;
            const int next = j + skip + skipped;
            // next - 1 is the skipped unit itself; a line feed there ends the line with the word
            // it closes.
            if (text[static_cast<size_t>(next - 1)] == kLineFeed) {
                StringUtils::trimUTF16Vector(word);
                word.push_back(kLineFeed);
                endLine();
            }
            if (next >= shown) {
                break;
            }
            info = &letters[static_cast<size_t>(next)];
        }
        // The skipped units go into skip, so j counts only kept units.
        skip += skipped;
        const int at = j + skip;
        if (at >= shown) {
            break;
        }
        const char16_t unit = text[static_cast<size_t>(at)];

        if (!wordStarted) {
            startOfWord = info->position.x * scaleX;
            wordStarted = true;
        }
        if (!lineStarted) {
            startOfLine = startOfWord;
            lineStarted = true;
        }

        // A space ends the word after it; so does leaving CJK text.
        const bool isSpace = StringUtils::isUnicodeSpace(unit);
        // Word boundary: a space joins the word it ends, while moving from a CJK unit to a non-CJK
        // one flushes the CJK word and starts a new one with this unit. Either way the width check
        // is skipped for this unit.
        if (isSpace || (!word.empty() && StringUtils::isCJKUnicode(word.back()) && !StringUtils::isCJKUnicode(unit))) {
            if (isSpace) {
                word.push_back(unit);
            }
            appendWord(output, word);
            wordStarted = false;
            startOfWord = -1.0f;
            if (!isSpace) {
                word.push_back(unit);
            }
            continue;
        }

        const float right = (info->position.x + info->contentSize.width) * scaleX;
        // Example: a line starting at 10 with a width of 100 overflows on a unit whose right edge
        // is at 115, since 105 > 100.
        if (right - startOfLine > lineWidth) {
            if (!breakAnywhere && !StringUtils::isCJKUnicode(unit)) {
                // The whole word moves to the next line.
                word.push_back(unit);
                // Output holding anything besides spaces is trimmed; output of spaces only is
                // cleared, so no empty line is started. The word stays in its buffer with its
                // start unchanged, so the next unit measures the new line from the word's start.
                if (StringUtils::getIndexOfLastNotChar16(output, kSpace) != -1) {
                    StringUtils::trimUTF16Vector(output);
                } else {
                    output.clear();
                }
                if (!output.empty()) {
                    output.push_back(kLineFeed);
                }
                lineStarted = false;
                startOfLine = -1.0f;
            } else {
                // Break before this unit; every line keeps at least one.
                StringUtils::trimUTF16Vector(word);
                // An empty word after trimming means this unit starts the line alone, so a unit
                // wider than the line still moves the loop on. Otherwise the word takes its own
                // line and --j makes the next pass see this unit again.
                if (word.empty()) {
                    word.push_back(unit);
                } else {
                    --j;
                }
                word.push_back(kLineFeed);
                endLine();
            }
        } else {
            word.push_back(unit);
        }
    }
    // The last word is flushed with no line break after it.
    appendWord(output, word);

    // The text is replaced, so the line count and kernings are recomputed from the new text.
    label->_currentUTF16String.assign(output.begin(), output.end());
    label->computeStringNumLines();
    label->computeHorizontalKernings(label->_currentUTF16String);
    return true;
}

bool LabelLayouter::alignText(Label* label)
{
    // The size layout just set (the label's own getter would lay out again).
    const Size content = label->_contentSize;
    // The content never narrows below the label's box width: with a 200-point box and 150-point
    // text, lines align within 200.
    if (label->_labelWidth > content.width) {
        label->setContentSize(Size(label->_labelWidth, content.height));
    }
    const float contentWidth = label->_contentSize.width;
    const std::u16string& text = label->_currentUTF16String;
    std::vector<Label::LetterInfo>& letters = label->_lettersInfo;

    int aligned = 0; // units of the lines already aligned
    int line = 0;
    std::vector<char16_t> pending;
    // Runs one step past the shown count, reading 0 past the end, so a last line without a line
    // feed is aligned too.
    for (int ctr = 0; ctr <= label->_limitShowCount; ++ctr) {
        const char16_t unit = ctr < static_cast<int>(text.size()) ? text[static_cast<size_t>(ctr)] : 0;
        if (unit != kLineFeed && unit != 0) {
            pending.push_back(unit);
            continue;
        }
        const int count = static_cast<int>(pending.size());
        // An empty line, such as two line feeds in a row, only moves the line counter.
        if (count == 0) {
            ++line;
            continue;
        }
        const int last = aligned + count - 1 + line;
        if (last < 0 || last >= static_cast<int>(letters.size())) {
            continue;
        }
        // A line ending in a unit without a glyph is not moved; its units
        // count with the next line.
        const Label::LetterInfo& lastLetter = letters[static_cast<size_t>(last)];
        if (!lastLetter.def.validDefinition) {
            continue;
        }
        const float lineRight = lastLetter.position.x + lastLetter.contentSize.width;
        float shift = 0.0f;
        switch (label->_hAlignment) {
        case TextHAlignment::CENTER:
            // Example: content 200 and a line whose right edge is at 150 give a shift of 100 - 75
            // = 25; left alignment leaves the letters untouched.
            shift = contentWidth / 2.0f - lineRight / 2.0f;
            break;
        case TextHAlignment::RIGHT:
            shift = contentWidth - lineRight;
            break;
        default:
            break;
        }
        if (shift != 0.0f) {
            for (int m = 0; m < count; ++m) {
                const int index = aligned + line + m;
                if (index >= 0 && index < static_cast<int>(letters.size())) {
                    letters[static_cast<size_t>(index)].position.x += shift;
                }
            }
        }
        aligned += count;
        ++line;
        pending.clear();
    }
    return true;
}

} // namespace e2d
