#pragma once
// Collects the engine's log lines while it lives (main thread tests only).

#include "engine/core/Log.h"

#include <string>
#include <vector>

namespace e2d::test {

class LogCapture {
public:
    LogCapture()
    {
        lines().clear();
        setLogForwarder([](const char* line) { lines().emplace_back(line); });
    }
    ~LogCapture() { setLogForwarder(nullptr); }

    // True when some line contains `text`.
    bool contains(const std::string& text) const
    {
        for (const std::string& line : lines()) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    size_t count() const { return lines().size(); }

private:
    static std::vector<std::string>& lines()
    {
        static std::vector<std::string> captured;
        return captured;
    }
};

} // namespace e2d::test
