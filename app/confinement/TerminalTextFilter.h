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
// Colours pass whatever they are, black on black too: while the game runs
// its text is its own to show or hide. What must not outlast the game is a
// colour or attribute it left set, which would go on colouring (or hiding)
// the shell's text after it: the filter knows whether the text passed so
// far leaves any set, and `finish` ends them (kResetSequence) when it does.
//
// Stateful across reads (a sequence or a character may come in pieces),
// with bounded memory and no allocation of its own (the buffer forms below
// allocate nothing at all, for a process that may not: OutputRelay's
// copier): a colour sequence longer than kMaxSequenceBytes is shown as
// text. One object per stream; any thread, one at a time.

#include <cstddef>
#include <string>

class TerminalTextFilter {
public:
    // The longest colour sequence passed, its escape and final byte included.
    static constexpr size_t kMaxSequenceBytes = 64;
    // The most bytes `filter` appends for each byte it is given; it may
    // append kMaxSequenceBytes more, of what it held from before.
    static constexpr size_t kMaxGrowth = 3;
    // What ends every colour and attribute (SGR 0).
    static constexpr char kResetSequence[] = "\x1b[0m";
    // The most bytes `finish` appends.
    static constexpr size_t kMaxFinishBytes = kMaxSequenceBytes + sizeof kResetSequence - 1;

    // The most bytes `filter` writes for `size` bytes given.
    static constexpr size_t maxOutput(size_t size) { return size * kMaxGrowth + kMaxSequenceBytes; }

    // Appends to `out` the text of the `size` bytes at `data`; what may
    // still become a sequence or a character is held for the next call.
    void filter(const char* data, size_t size, std::string* out);
    // The same into `out`, which has room for maxOutput(size) bytes; the
    // number of bytes written.
    size_t filter(const char* data, size_t size, char* out);
    // The stream has ended: appends what is held, as text, then
    // kResetSequence when the text left a colour or attribute set.
    void finish(std::string* out);
    // The same into `out`, which has room for kMaxFinishBytes; the number
    // of bytes written.
    size_t finish(char* out);

    // Whether the text passed so far leaves a colour or attribute set (a
    // colour sequence after the last one that ended them all).
    bool leavesAttributesSet() const { return _attributesSet; }

    // In what this filter wrote (the `size` bytes at `text`, whole), the end
    // of the colour sequence or character that `at` falls inside; `at`
    // itself when it falls between them. What is cut there leaves a
    // terminal inside neither.
    static size_t unitEnd(const char* text, size_t size, size_t at);

private:
    enum class State { kText, kEscape, kSequence, kCharacter };
    // Takes the byte at `data` (of `size`, at least one) in the text state,
    // with the rest of a whole character when it is all there; the bytes
    // taken.
    size_t take(const unsigned char* data, size_t size, char** out);
    // What is held, shown as text; then the text state.
    void release(char** out);

    State _state = State::kText;
    char _held[kMaxSequenceBytes]; // the sequence or character begun
    size_t _heldSize = 0;
    size_t _missing = 0; // a character's continuation bytes still to come
    bool _attributesSet = false;
};
