#pragma once
// Console: the engine's debugging console. It holds a table of named
// commands whose handlers reply to a connection descriptor, and can keep the
// lines that e2d::log prints so that they may be sent to connected clients.
// The director creates and owns it and routes e2d::log to Console::log while
// it exists (see setLogForwarder in Log.h).
//
// The table starts with fifteen commands (ConsoleCommands.cpp): allocator,
// config, debugmsg, director, exit, fileutils, fps, help, projection,
// resolution, scenegraph, texture, touch, upload and version. A handler gets
// the connection descriptor and the argument text (the command line after the
// name) and answers on the descriptor; "upload" reads its file name and data
// from the descriptor itself.
//
// No listening socket is opened and no connection is accepted here, so
// commands are never dispatched by the engine itself; debug forwarding starts
// off and the pending list stays empty until it is switched on.
//
// Threads: Console::log and the pending list are safe from any thread
// (guarded by the debug-text mutex). A handler may run on a connection
// thread: every change to engine state and the dumps of the configuration,
// the file utilities, the texture cache and the scene graph are posted to the
// director's scheduler and run (and reply, the dumps followed by the prompt
// "> ") at the end of the next frame's scheduler update. The short status
// replies of fps, projection and resolution read the director at once, and
// "director resume", "director start" and "director end" act at once on the
// calling thread, because a paused or stopped director runs no posted work:
// dispatch those on the main thread.

#include "engine/core/Ref.h"

#include <sys/select.h>
#include <sys/types.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace e2d {

class Node;

class Console : public Ref {
public:
    struct Command {
        std::string name;
        std::string help;
        // Receives the connection descriptor and the argument text.
        std::function<void(int fd, const std::string& args)> callback;
    };

    // Sent after the replies that are produced on the main thread.
    static constexpr const char* kPrompt = "> ";

    // `writablePath` is the folder into which uploaded files go (the file
    // utilities' writable path, ending with "/"). The table gets its
    // fifteen commands.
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
    // Sends all of `text` to `fd`, however long. False when the descriptor
    // refuses it.
    static bool sendText(int fd, const std::string& text);

    // Sends the tree under `node`: per node, `level` '-' characters and
    // " <description>\n", then its children one level deeper. Answers the
    // number of nodes sent (0 for a null node).
    static int printSceneGraph(int fd, Node* node, int level);
    // The words of `args` (split at spaces; empty words dropped).
    static std::vector<std::string> splitArguments(const std::string& args);
    // Whether the whole word reads as a finite decimal number (no leading
    // blank, no "inf" or "nan").
    static bool isFloat(const std::string& word);
    // Receives up to `maxlen` bytes one at a time into `buffer`, stopping
    // after a newline. Answers the bytes stored, or -1 on a receive error;
    // `*complete` tells whether all `maxlen` bytes arrived.
    static ssize_t readBytes(int fd, char* buffer, size_t maxlen, bool* complete);

private:
    // ConsoleCommands.cpp: the fifteen commands and their handlers.
    void addBuiltinCommands();
    void commandAllocator(int fd, const std::string& args);
    void commandConfig(int fd, const std::string& args);
    void commandDebugMsg(int fd, const std::string& args);
    void commandDirector(int fd, const std::string& args);
    void commandExit(int fd, const std::string& args);
    void commandFileUtils(int fd, const std::string& args);
    void commandFps(int fd, const std::string& args);
    void commandHelp(int fd, const std::string& args);
    void commandProjection(int fd, const std::string& args);
    void commandResolution(int fd, const std::string& args);
    void commandSceneGraph(int fd, const std::string& args);
    void commandTextures(int fd, const std::string& args);
    void commandTouch(int fd, const std::string& args);
    // Reads "<file name> <base64 data>\n" from `fd` into the writable folder.
    void commandUpload(int fd);
    void commandVersion(int fd, const std::string& args);
    // A fresh id for a simulated tap or swipe.
    int nextTouchId();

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
    std::minstd_rand _touchIdRandom;
};

} // namespace e2d
