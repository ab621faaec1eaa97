#pragma once
// VirtualDisplay: an X server of our own without a screen (Xvfb), for the
// browser engine when the game runs without a display. It takes the first
// free display number (Xvfb -displayfd), listens on the local socket only,
// and ends with the process that started it, however that ends (the parent-
// death signal), or when the object goes. Main thread.

#include <sys/types.h>

#include <memory>
#include <string>

namespace host {
namespace web {

class VirtualDisplay {
public:
    // Seconds Xvfb has to report its display.
    static constexpr int kStartTimeoutSeconds = 10;

    // A running server, or null with a log line (no Xvfb, or it failed).
    static std::unique_ptr<VirtualDisplay> start();
    // Ends the server and waits for it.
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N", what DISPLAY names.
    const std::string& name() const { return _name; }
    pid_t pid() const { return _pid; }

private:
    VirtualDisplay(pid_t pid, std::string name) : _pid(pid), _name(std::move(name)) {}

    pid_t _pid;
    std::string _name;
};

// The full path of `program` found through PATH; empty when none.
std::string findProgram(const std::string& program);
// Waits up to `seconds` for the child `pid` to end; true when it has (and
// is reaped), its wait status then in `status` when given.
bool waitForExit(pid_t pid, double seconds, int* status = nullptr);

} // namespace web
} // namespace host
