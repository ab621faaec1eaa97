// What of the game's output reaches a terminal: text and colours pass, every
// other control and sequence shows as text, the same whether the bytes come
// at once or one at a time; the stream's end ends the colours and attributes
// the text left set (kReset), and no others. A copy cut in what the filter
// wrote is cut at the end of the sequence or character it falls in.

#include "app/confinement/TerminalTextFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// U+FFFD.
const std::string kReplaced = "\xef\xbf\xbd";
// What the end of a stream adds when its text left a colour or attribute set.
const std::string kReset = "\x1b[0m";

struct Case {
    const char* name;
    std::string given;
    std::string shown;
};

TEST(TerminalTextFilterTest, TextAndColoursPassAndEverythingElseShowsAsText)
{
    const std::string longColours = "\x1b[" + std::string(30 * 2, ';') + "31m";
    // The longest colour sequence passed (kMaxSequenceBytes: bold 29 times,
    // the first written "01", then red), and one a byte longer.
    std::string bold;
    for (int i = 0; i < 29; ++i) {
        bold += "1;";
    }
    const std::string longestColours = "\x1b[0" + bold + "31m";
    const std::string pastLongestColours = "\x1b[00" + bold + "31m";
    const Case cases[] = {
        {"plain text", "hello, world\n", "hello, world\n"},
        {"UTF-8 text", "h\xc3\xa9llo \xe2\x9c\x93 \xf0\x9f\x98\x80\n", "h\xc3\xa9llo \xe2\x9c\x93 \xf0\x9f\x98\x80\n"},
        {"tabs, returns and backspaces", "a\tb\rc\bd\n", "a\tb\rc\bd\n"},
        {"a colour and its end", "\x1b[31mred\x1b[0m", "\x1b[31mred\x1b[0m"},
        {"the end of every attribute", "\x1b[m", "\x1b[m"},
        {"bold, underline, background", "\x1b[1;4;44mx", "\x1b[1;4;44mx" + kReset},
        {"256 and direct colours", "\x1b[38;5;208;48;2;10;20;30mx", "\x1b[38;5;208;48;2;10;20;30mx" + kReset},
        {"colours and underline styles with colons", "\x1b[38:2::255:0:0;4:3;58:5:9mx",
         "\x1b[38:2::255:0:0;4:3;58:5:9mx" + kReset},
        {"the clipboard (OSC 52)", "\x1b]52;c;aGk=\x07", "^[]52;c;aGk=^G"},
        {"the clipboard, ended by ST", "\x1b]52;c;aGk=\x1b\\", "^[]52;c;aGk=^[\\"},
        {"the title", "\x1b]0;title\x07", "^[]0;title^G"},
        {"mouse reporting", "\x1b[?1000h\x1b[?1006h", "^[[?1000h^[[?1006h"},
        {"the alternate screen", "\x1b[?1049h", "^[[?1049h"},
        {"clearing and moving", "\x1b[2J\x1b[H", "^[[2J^[[H"},
        {"concealed text", "\x1b[8msecret", "^[[8msecret"},
        {"a colour with concealed text", "\x1b[31;8mx", "^[[31;8mx"},
        {"a colour past 255", "\x1b[38;5;256mx", "^[[38;5;256mx"},
        {"an extended colour cut short", "\x1b[38;2;1;2mx", "^[[38;2;1;2mx"},
        {"a colour sequence too long", longColours, "^[" + longColours.substr(1)},
        {"the longest colour sequence", longestColours + "x", longestColours + "x" + kReset},
        {"a byte past the longest", pastLongestColours + "x", "^[" + pastLongestColours.substr(1) + "x"},
        {"a character set", "\x1b(0q", "^[(0q"},
        {"shift out, bell, delete, NUL", std::string("\x0e\x07\x7f\0", 4), "^N^G^?^@"},
        {"an escape twice", "\x1b\x1b[31mx", "^[\x1b[31mx" + kReset},
        {"a new line inside a sequence", "\x1b[3\n1m", "^[[3\n1m"},
        {"an 8-bit CSI as UTF-8", "\xc2\x9b?1000h", kReplaced + "?1000h"},
        {"an 8-bit OSC byte", "\x9d" "52;c;aGk=\x9c", kReplaced + "52;c;aGk=" + kReplaced},
        {"an overlong form", "\xc0\xaf", kReplaced + kReplaced},
        {"a surrogate", "\xed\xa0\x80", kReplaced + kReplaced + kReplaced},
        {"a character cut by the end", "ab\xe2\x9c", "ab" + kReplaced},
        {"an escape at the end", "ab\x1b", "ab^["},
        {"a colour cut by the end", "ab\x1b[3", "ab^[[3"},
        {"black on black, left set", "\x1b[30;40mhidden", "\x1b[30;40mhidden" + kReset},
        {"black on black in direct colours, left set", "\x1b[38;2;0;0;0;48;2;0;0;0mhidden",
         "\x1b[38;2;0;0;0;48;2;0;0;0mhidden" + kReset},
        {"black on black, ended", "\x1b[30;40mhidden\x1b[0m\n", "\x1b[30;40mhidden\x1b[0m\n"},
        {"ended by an empty SGR", "\x1b[31mx\x1b[m", "\x1b[31mx\x1b[m"},
        {"ended by an empty parameter", "\x1b[31mx\x1b[;m", "\x1b[31mx\x1b[;m"},
        {"ended, then set in one sequence", "\x1b[0;1mx", "\x1b[0;1mx" + kReset},
        {"set, then ended in one sequence", "\x1b[31;0mx", "\x1b[31;0mx"},
        {"a colour of index 0 ends nothing", "\x1b[0m\x1b[38;5;0mx", "\x1b[0m\x1b[38;5;0mx" + kReset},
        {"an attribute's own end still gets the reset", "\x1b[31mx\x1b[39m", "\x1b[31mx\x1b[39m" + kReset},
        {"an end refused with concealed text", "\x1b[31mx\x1b[0;8m", "\x1b[31mx^[[0;8m" + kReset},
        {"a colour, then a sequence cut by the end", "\x1b[31mx\x1b[3", "\x1b[31mx^[[3" + kReset},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalTextFilter whole;
        std::string atOnce;
        whole.filter(c.given.data(), c.given.size(), &atOnce);
        whole.finish(&atOnce);
        EXPECT_EQ(atOnce, c.shown);
        TerminalTextFilter pieces;
        std::string byteByByte;
        for (const char byte : c.given) {
            const size_t before = byteByByte.size();
            pieces.filter(&byte, 1, &byteByByte);
            EXPECT_LE(byteByByte.size() - before,
                      TerminalTextFilter::kMaxGrowth + TerminalTextFilter::kMaxSequenceBytes);
        }
        pieces.finish(&byteByByte);
        EXPECT_EQ(byteByByte, c.shown);
    }
}

// Every place in text the filter wrote: what is cut there is cut at the end
// of the colour sequence or character it falls inside, or there itself.
TEST(TerminalTextFilterTest, ACutEndsWhereNoSequenceOrCharacterIsBegun)
{
    struct Cut {
        const char* name;
        std::string given;
        // For each place in what is shown (its size + 1), the end of the cut.
        std::vector<size_t> ends;
    };
    // The longest colour sequence passed (kMaxSequenceBytes).
    std::string bold;
    for (int i = 0; i < 29; ++i) {
        bold += "1;";
    }
    const std::string longest = "\x1b[0" + bold + "31m";
    std::vector<size_t> longestEnds(longest.size() + 2, longest.size());
    longestEnds.front() = 0;
    longestEnds.back() = longest.size() + 1;
    const Cut cuts[] = {
        {"plain text", "ab\n", {0, 1, 2, 3}},
        {"a colour between text", "a\x1b[31mb", {0, 1, 6, 6, 6, 6, 6, 7}},
        {"a colour with colons", "\x1b[38:5:9m", {0, 9, 9, 9, 9, 9, 9, 9, 9, 9}},
        {"two colours in a row", "\x1b[m\x1b[1m", {0, 3, 3, 3, 7, 7, 7, 7}},
        {"characters of two to four bytes", "\xc3\xa9\xe2\x9c\x93\xf0\x9f\x98\x80",
         {0, 2, 2, 5, 5, 5, 9, 9, 9, 9}},
        {"text that looks like parameters after a colour", "\x1b[1m12;3", {0, 4, 4, 4, 4, 5, 6, 7, 8}},
        {"a sequence shown as text", "\x1b[2J", {0, 1, 2, 3, 4, 5}},
        {"the longest colour sequence, then text", longest + "x", longestEnds},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.name);
        TerminalTextFilter filter;
        std::string shown;
        filter.filter(cut.given.data(), cut.given.size(), &shown);
        ASSERT_EQ(cut.ends.size(), shown.size() + 1) << shown;
        for (size_t at = 0; at <= shown.size(); ++at) {
            EXPECT_EQ(TerminalTextFilter::unitEnd(shown.data(), shown.size(), at), cut.ends[at]) << "at " << at;
        }
    }
}

} // namespace
