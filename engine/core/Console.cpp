#include "engine/core/Console.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace e2d {

namespace {
constexpr size_t kSendBufferSize = 16386;
} // namespace

Console::Console(const std::string& writablePath) : _writablePath(writablePath)
{
    FD_ZERO(&_readSet);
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
    size_t left = std::strlen(buffer);
    const char* p = buffer;
    while (left > 0) {
        // No SIGPIPE when the client has gone: the send just fails.
        ssize_t sent = ::send(fd, p, left, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        p += sent;
        left -= static_cast<size_t>(sent);
    }
    return true;
}

} // namespace e2d
