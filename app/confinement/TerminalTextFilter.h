#pragma once
// The game's output made text before the guard copies it to a terminal
// (OutputRelay.h). A terminal emulator obeys what it reads: escape
// sequences set the user's clipboard (OSC 52), its title, its modes (mouse
// reporting, DECSET's), its character sets, and some stay after the game.
// So what passes is text alone: printable characters, UTF-8's included,
// tabs, new lines, carriage returns and backspaces, and colours (SGR
// sequences of colours and the usual attributes; not concealed text).
// Every other control character is shown as visible characters instead
// (caret notation: ESC as "^[", BEL as "^G", DEL as "^?"), the rest of its
// sequence then stands as the text it is; a C1 control (U+0080 to U+009F)
// and a byte that is not UTF-8 show as U+FFFD.
//
// Stateful across reads (a sequence or a character may come in pieces),
// with bounded memory: a colour sequence longer than kMaxSequenceBytes is
// shown as text. One object per stream; any thread, one at a time.

#include <cstddef>
#include <string>

class TerminalTextFilter {
public:
    // The longest colour sequence passed, its escape and final byte included.
    static constexpr size_t kMaxSequenceBytes = 64;
    // The most bytes `filter` appends for each byte it is given; it may
    // append kMaxSequenceBytes more, of what it held from before.
    static constexpr size_t kMaxGrowth = 3;

    // Appends to `out` the text of the `size` bytes at `data`; what may
    // still become a sequence or a character is held for the next call.
    void filter(const char* data, size_t size, std::string* out);
    // Appends what is held, as text: the stream has ended.
    void finish(std::string* out);

private:
    enum class State { kText, kEscape, kSequence, kCharacter };
    // Takes one byte in the text state.
    void take(unsigned char byte, std::string* out);
    // What is held, shown as text; then the text state.
    void release(std::string* out);

    State _state = State::kText;
    std::string _held;   // the sequence or character begun
    size_t _missing = 0; // a character's continuation bytes still to come
};
