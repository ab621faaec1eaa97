/*
 * Builds the console with its writable folder, a clock-seeded touch-id generator and the built-in
 * commands, and on destruction stops any worker and closes its descriptors. Logged lines collect
 * in a mutex-guarded list that takePendingDebugMessages hands over whole, and every reply goes
 * through sendBytes.
 */
#include "engine/core/Console.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace e2d {

namespace {

constexpr size_t kSendBufferSize = 16386;

// Loops because send may write fewer bytes than asked; an interrupted call is retried, and any
// other error ends with false and the rest unsent.
bool sendBytes(int fd, const char* bytes, size_t length)
{
    while (length > 0) {
        // No SIGPIPE when the client has gone: the send just fails.
        ssize_t sent = ::send(fd, bytes, length, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes += sent;
        length -= static_cast<size_t>(sent);
    }
    return true;
}

} // namespace

Console::Console(const std::string& writablePath)
    : _writablePath(writablePath), _touchIdRandom(static_cast<std::minstd_rand::result_type>(std::time(nullptr)))
{
    FD_ZERO(&_readSet);
    addBuiltinCommands();
}

Console::~Console()
{
    if (_running && _thread.joinable()) {
        _endThread.store(true);
        _thread.join();
    }
    for (int fd : _fds) {
        ::close(fd);
    }
    if (_listenfd >= 0) {
        ::close(_listenfd);
    }
}

void Console::addCommand(const Command& command)
{
    _commands[command.name] = command;
}

void Console::log(const char* text)
{
    // Tested before the mutex is taken, so logging with forwarding off costs only an atomic load.
    if (!_sendDebugStrings.load()) {
        return;
    }
    std::lock_guard<std::mutex> lock(_debugStringsMutex);
    _debugStrings.emplace_back(text);
}

std::vector<std::string> Console::takePendingDebugMessages()
{
    std::vector<std::string> taken;
    std::lock_guard<std::mutex> lock(_debugStringsMutex);
    // The swap hands over the whole list in one step under the lock and leaves the member empty.
    taken.swap(_debugStrings);
    return taken;
}

bool Console::sendFormatted(int fd, const char* format, ...)
{
    char buffer[kSendBufferSize];
    va_list args;
    va_start(args, format);
    int written = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (written < 0) {
        return false;
    }
    return sendBytes(fd, buffer, std::strlen(buffer));
}

bool Console::sendText(int fd, const std::string& text)
{
    return sendBytes(fd, text.data(), text.size());
}

} // namespace e2d
