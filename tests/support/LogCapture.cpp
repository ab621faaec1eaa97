/*
 * Registers a log sink for the object's lifetime that appends each logged line, whatever its
 * channel, to a list guarded by one mutex; the readers below copy or search that list under the
 * same lock.
 */
#include "tests/support/LogCapture.h"

#include "host/runtime/Log.h"

namespace e2d::test {

LogCapture::LogCapture()
{
    _sink = host::addLogSink([this](host::LogChannel, const std::string& text) {
        std::lock_guard<std::mutex> lock(_mutex);
        _lines.push_back(text);
    });
}

LogCapture::~LogCapture()
{
    host::removeLogSink(_sink);
}

std::vector<std::string> LogCapture::lines() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Returns a copy, so callers can read it while the sink keeps appending.
    return _lines;
}

bool LogCapture::contains(const std::string& text) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    for (const std::string& line : _lines) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

void LogCapture::clear()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _lines.clear();
}

} // namespace e2d::test
