#pragma once
// Console: the engine's debugging console. It holds a table of named
// commands whose handlers reply to a connection descriptor, and can keep the
// lines that e2d::log prints so that they may be sent to connected clients.
// The director creates and owns it and routes e2d::log to Console::log while
// it exists (see setLogForwarder in Log.h).
//
// No listening socket is opened and no connection is accepted here, so
// commands are never dispatched by the engine itself; debug forwarding starts
// off and the pending list stays empty until it is switched on.
//
// Console::log and the pending list are safe from any thread (guarded by the
// debug-text mutex); the command table is set up on the main thread before
// any connection could exist.

#include "engine/core/Ref.h"

#include <sys/select.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace e2d {

class Console : public Ref {
public:
    struct Command {
        std::string name;
        std::string help;
        // Receives the connection descriptor and the argument text.
        std::function<void(int fd, const std::string& args)> callback;
    };

    // `writablePath` is the folder into which uploaded files go (the file
    // utilities' writable path).
    explicit Console(const std::string& writablePath);
    // Stops and joins a running worker, if any.
    ~Console() override;

    // Adds a command to the table, replacing one of the same name.
    void addCommand(const Command& command);
    // The command table, ordered by name.
    const std::map<std::string, Command>& getCommands() const { return _commands; }

    const std::string& getWritablePath() const { return _writablePath; }

    // Keeps a copy of a logged line for the connections while debug
    // forwarding is on; does nothing otherwise. Any thread.
    void log(const char* text);
    void setForwardDebugMessages(bool forward) { _sendDebugStrings.store(forward); }
    bool isForwardingDebugMessages() const { return _sendDebugStrings.load(); }
    // Hands over the lines kept so far and empties the list; for the worker
    // that sends them to the connections. Any thread.
    std::vector<std::string> takePendingDebugMessages();

    // printf-style; formats into a 16,386-byte buffer (longer text is cut)
    // and sends all of it to `fd`. False when the descriptor refuses it.
    static bool sendFormatted(int fd, const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;

private:
    int _listenfd = -1;
    std::vector<int> _fds;
    std::thread _thread;
    fd_set _readSet;
    bool _running = false;
    std::atomic<bool> _endThread{false};

    std::string _writablePath;
    std::map<std::string, Command> _commands;

    std::atomic<bool> _sendDebugStrings{false};
    std::mutex _debugStringsMutex;
    std::vector<std::string> _debugStrings;

    int _touchId = 0; // id of the current simulated touch
};

} // namespace e2d
