#pragma once
// The game's output on its way to a terminal. The game never holds the
// terminal: a descriptor open on it, its output included, would let a
// script change the terminal's settings (tcsetattr: no echo, no Ctrl-C)
// for the user's shell after the game. So where the guard's standard
// output or error is a terminal, the game writes to a pipe in its place,
// and the guard copies what comes to the terminal: it alone touches it.
// Output that is no terminal (a file, a pipe) the game gets as it is.
// What reaches the terminal is the game's text: its escape sequences but
// colours are shown as text (TerminalTextFilter.h), so no script sets the
// terminal's clipboard, title or modes.
//
// The guard's copy never blocks it for long: it writes when the terminal
// takes bytes (poll), a bounded buffer at a time, and a full buffer holds
// the game's writes back rather than the guard.
//
// Made in the guard before it starts the game; the rest on its main loop.

#include "app/confinement/TerminalTextFilter.h"

#include <poll.h>

#include <string>
#include <vector>

class OutputRelay {
public:
    // Bytes held for one terminal at most (and a few of a sequence the
    // filter shows as text).
    static constexpr size_t kBufferBytes = 64 * 1024;

    // Pipes for those of standard output and error that are terminals.
    OutputRelay();
    ~OutputRelay();
    OutputRelay(const OutputRelay&) = delete;
    OutputRelay& operator=(const OutputRelay&) = delete;

    // The descriptor the game gets as `standard` (1 or 2): the pipe's
    // writing end, or `standard` itself when it is no terminal.
    int gameEnd(int standard) const;
    // Closes the writing ends once the game has them.
    void closeGameEnds();

    // Adds what the loop waits for; then `handle` with the results.
    void addWaits(std::vector<pollfd>* waiting);
    void handle(const std::vector<pollfd>& waiting);

    // Copies what is left, waiting at most `millis` for the terminal.
    void drain(int millis);

private:
    struct Stream {
        int terminal = -1; // the guard's own descriptor (1 or 2)
        int read = -1;     // the pipe's reading end, -1 once it has ended
        int write = -1;    // the game's end, until closeGameEnds
        std::string held;  // read and filtered, not yet written
        TerminalTextFilter text;
        int readAt = -1;   // in the last addWaits
        int writeAt = -1;
    };
    // Whether it read anything.
    static bool readInto(Stream& stream);
    static void writeFrom(Stream& stream);
    Stream _streams[2];
};
