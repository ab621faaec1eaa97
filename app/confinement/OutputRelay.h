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
// terminal's clipboard, title or modes; and when the game's output ends,
// a colour or attribute it left set is ended, so the shell's text after
// the game shows in the terminal's own colours.
//
// The copy is made by a process of its own (startCopier), which the guard
// tells when the game's output has ended (drain): it writes as a program
// writing to the terminal does, a whole buffer at a time, so the game's
// text reaches the terminal about as fast as it would directly, and the
// guard's own loop is never held up by a slow terminal. A terminal that
// takes the text slowly (a serial line, ssh over a slow link) gets all of
// it, the guard waiting at its end for as long as the terminal takes bytes;
// one that has taken nothing for kStallMillis once the game's output has
// ended (paused: Ctrl-S, a reader that has stopped), or a stop signal to
// the guard meanwhile, cuts the copy: what was begun (a sequence, a
// character) is ended, then the colours, then one line says how many bytes
// were not shown. The copier writes that end as the terminal takes it,
// after the guard has ended if need be, and before anything written to the
// terminal after the guard (the shell's prompt): the terminal is never left
// inside a sequence. Where that process cannot start, the guard copies on
// its main loop: it writes when the terminal takes bytes (poll), through a
// descriptor of its own on the terminal that does not block (the one the
// guard was started with is shared with the user's shell, whose file flags
// it must not change), and a full buffer holds the game's writes back
// rather than the guard; its end is cut the same way, the cut's end
// written if the terminal takes it at once.
//
// Made in the guard before it starts the game; the rest on its main loop.
//
// HelperOutput, below, copies the same way what the guard's helpers write.

#include "app/confinement/TerminalTextFilter.h"

#include <poll.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <vector>

class OutputRelay {
public:
    // Bytes held for one terminal at most.
    static constexpr size_t kBufferBytes = 1 << 20;
    // The most read from the game's pipe at once.
    static constexpr size_t kReadBytes = 128 * 1024;
    // The most pollfd entries addWaits adds.
    static constexpr size_t kMaxWaits = 4;
    // How long a terminal may take nothing, once the game's output has
    // ended, before the copy to it is cut.
    static constexpr int kStallMillis = 5000;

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

    // Forks the process that copies (when there is anything to copy);
    // false (logged) when it cannot start, and the loop below copies.
    bool startCopier();

    // Adds what the loop waits for; then `handle` with the results (nothing
    // while the copier runs).
    void addWaits(std::vector<pollfd>* waiting);
    void handle(const std::vector<pollfd>& waiting);

    // The game's output has ended: copies what is left, and the end of the
    // colours and attributes it left set, for as long as the terminal takes
    // bytes; cut as above. `wake` (or -1) carries a byte, the signal's
    // number, for each signal this process takes: meanwhile a stop signal
    // (any but SIGCHLD, SIGUSR1, SIGUSR2 and job control's) cuts the copy,
    // SIGTSTP stops the copy and this process until SIGCONT. A copier that
    // stops saying it lives (stopped, hung) is ended, what it held dropped.
    void drain(int wake);

    // In a process of its own, forked from the one that made this relay:
    // copies, writing as the terminal takes bytes, until every writer of
    // the pipes has gone, or (in the copier startCopier starts) until the
    // guard says the output has ended, or has gone, the pipes then read to
    // their end as it is (cut as above); then ends that process. Allocates
    // nothing.
    [[noreturn]] void copyToTheEnd();

private:
    struct Stream {
        int terminal = -1;     // the guard's own descriptor (1 or 2)
        int nonBlocking = -1;  // the same terminal opened anew, not blocking; -1 when it cannot be
        int read = -1;         // the pipe's reading end, -1 once it has ended
        int write = -1;        // the game's end, until closeGameEnds
        bool finished = false; // the filter has had the stream's end
        std::unique_ptr<char[]> held; // read and filtered, not yet written: [from, to)
        size_t from = 0;
        size_t to = 0;
        TerminalTextFilter text;
        int readAt = -1; // in the last addWaits
        int writeAt = -1;
        size_t left = 0; // once the output has ended: what the pipe held of it then, not yet read

        size_t heldBytes() const { return to - from; }
        // Whether there is room for what a read and the stream's end may add.
        bool hasRoom() const;
    };
    // What a terminal gets where the copy to it is cut.
    struct CutEnd {
        char bytes[TerminalTextFilter::kMaxSequenceBytes + 256];
        size_t size = 0;
    };
    // Adds at most kMaxWaits entries at `waiting`; their number.
    size_t addWaits(pollfd* waiting);
    void handle(const pollfd* waiting);
    // Reads at most `most` bytes into what is held; the number read (0 when
    // the pipe holds nothing now, or has ended).
    size_t readInto(Stream& stream, size_t most);
    static void finish(Stream& stream);
    void writeFrom(Stream& stream);
    // The guard's end with the copier, and without (copying on its loop).
    void awaitCopier(int wake);
    void copyOnTheLoop(int wake);
    // Drops what is held past the sequence or character begun at the cut,
    // and what the pipes still hold of the output; the end each terminal
    // gets (`stopped`: by a stop signal, else the terminal took nothing).
    void cut(bool stopped, CutEnd ends[2]);
    // In the copier: writes all that is held, the terminal blocking; once
    // the output has ended, the cut's end (cut) when the terminal takes
    // nothing for kStallMillis or the guard asks.
    void writeAll(Stream& stream);
    // In the copier: what the guard said, if anything: the output has
    // ended (or the guard has gone), or the copy is to be cut.
    void listenToGuard();
    void startEnding();
    // In the copier, once the output has ended: the rest of the pipes as
    // they are, then the end of the copier.
    [[noreturn]] void copyTheRest();
    // In the copier: cuts, tells the guard, writes each terminal its end
    // as the terminal takes it, and ends.
    [[noreturn]] void cutAndEnd();
    // In the copier, once the output has ended: tells the guard it lives,
    // now and then.
    void sayAlive();
    // Once the copier has been ended with text left: ends what it may have
    // left half written and the colours, for each terminal.
    void endAttributesAfterDroppedText();
    std::unique_ptr<char[]> _readBuffer; // kReadBytes
    Stream _streams[2];
    bool _sameTerminal = false; // standard output and error are one terminal
    bool _atLineStart = true;   // the last byte written to a terminal ended a line
    size_t _written = 0;        // bytes written to the terminals, on the loop
    pid_t _copier = 0; // the process that copies, once started
    int _control = -1; // the guard's end of the pipe that tells it the output has ended
    int _done = -1;    // the end of a pipe that only the copier writes to: it ends with it
    // In the copier:
    bool _ending = false;   // the output has ended
    bool _cutAsked = false; // the guard asked for a cut
    int _idleTicks = 0;     // ticks in a row since the end in which the terminal took nothing
    int64_t _saidAt = 0;    // when it last told the guard it lives
};

// What the guard's helpers (the URL helper and the programs it starts, the
// sound relay) write to the user's terminal passes the same filter as the
// game's text, through a process of its own: a browser the URL helper
// started may outlive the guard, and may write while it lives.
//
// While an object lives, this process's standard output and error, where
// they are terminals, are pipes to that process, and the helpers started
// meanwhile take them as theirs; the object puts the terminals back. The
// copier ends once every writer has gone (with the helpers), after ending
// the colours and attributes their text left set; nothing waits for it, so
// it is never cut: a slow or paused terminal holds the helpers' writes
// back as it would hold them back directly. Main thread only; the
// process must be single-threaded but for threads that write nothing.
class HelperOutput {
public:
    HelperOutput();
    ~HelperOutput();
    HelperOutput(const HelperOutput&) = delete;
    HelperOutput& operator=(const HelperOutput&) = delete;

private:
    int _saved[2] = {-1, -1}; // the terminals, for standard output and error
};
