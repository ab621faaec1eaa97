#pragma once
// LogCapture: keeps every line written to the SDK's logs (system and SDK
// channels) while it lives, for tests to read. Any thread.

#include <mutex>
#include <string>
#include <vector>

namespace e2d::test {

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;
    // Whether some line holds `text`.
    bool contains(const std::string& text) const;
    void clear();

private:
    int _sink = 0;
    mutable std::mutex _mutex;
    std::vector<std::string> _lines;
};

} // namespace e2d::test
