#include "host/audio/SoundRelayTry.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <system_error>

namespace host {

namespace {

// Calls `each` with every descriptor of the process that is a socket, and its status.
template <typename Each>
void forEachSocket(Each each)
{
    DIR* folder = opendir("/proc/self/fd");
    if (!folder) {
        return;
    }
    const int own = dirfd(folder);
    while (const dirent* entry = readdir(folder)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        struct stat status {};
        if (*end != '\0' || end == entry->d_name || fd == own || fstat(static_cast<int>(fd), &status) != 0 ||
            !S_ISSOCK(status.st_mode)) {
            continue;
        }
        each(static_cast<int>(fd), status);
    }
    closedir(folder);
}

} // namespace

std::unique_ptr<SoundRelayTry> SoundRelayTry::start(Work work, int wake, std::string* why)
{
    std::unique_ptr<SoundRelayTry> attempt(new SoundRelayTry(std::move(work), wake));
    try {
        attempt->_thread = std::thread([raw = attempt.get()] { raw->run(); });
    } catch (const std::system_error& error) {
        *why = std::string("no thread for it: ") + error.what();
        return nullptr;
    }
    return attempt;
}

SoundRelayTry::SoundRelayTry(Work work, int wake) : _work(std::move(work)), _wake(wake) {}

SoundRelayTry::~SoundRelayTry()
{
    if (_thread.joinable()) {
        cut();
        _thread.join();
    }
}

void SoundRelayTry::run()
{
    std::string why;
    const bool opened = _work(*this, &why);
    {
        std::lock_guard<std::mutex> lock(_sockets);
        _opened = opened;
        _why = why;
        _ended = true;
    }
    if (_wake >= 0) {
        const uint64_t one = 1;
        (void)!write(_wake, &one, sizeof one);
    }
}

bool SoundRelayTry::connecting()
{
    std::lock_guard<std::mutex> lock(_sockets);
    if (_cut) {
        return false;
    }
    forEachSocket([this](int, const struct stat& status) { _before.insert({status.st_dev, status.st_ino}); });
    _connectingSince = Clock::now();
    _connecting = true;
    return true;
}

bool SoundRelayTry::keep()
{
    std::lock_guard<std::mutex> lock(_sockets);
    _kept = !_cut;
    return _kept;
}

SoundRelayTry::Clock::duration SoundRelayTry::connectingFor() const
{
    return _connecting.load() ? Clock::now() - _connectingSince : Clock::duration::zero();
}

void SoundRelayTry::cut()
{
    std::lock_guard<std::mutex> lock(_sockets);
    if (_ended || _kept) {
        return;
    }
    _cut = true;
    if (!_connecting) {
        // Not reaching anything yet: connecting() answers that it may not.
        return;
    }
    forEachSocket([this](int fd, const struct stat& status) {
        if (!_before.count({status.st_dev, status.st_ino})) {
            shutdown(fd, SHUT_RDWR);
        }
    });
}

bool SoundRelayTry::opened(std::string* why)
{
    if (_thread.joinable()) {
        _thread.join();
    }
    if (!_opened) {
        *why = _why;
    }
    return _opened;
}

} // namespace host
