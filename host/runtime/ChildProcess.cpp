#include "host/runtime/ChildProcess.h"

#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace host {
namespace process {

bool waitForExit(pid_t pid, double seconds, int* status)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
        int ended = 0;
        const pid_t done = waitpid(pid, &ended, WNOHANG);
        if (done == pid || (done < 0 && errno == ECHILD)) {
            if (status) {
                *status = ended;
            }
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace process
} // namespace host
