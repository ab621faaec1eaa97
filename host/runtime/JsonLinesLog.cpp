/*
 * Keeps every {"call", "values"} record in memory under one mutex and, while a file is set, also
 * appends each one to that file as a compact JSON line. A pending caches-folder name, given to the
 * constructor, is turned into the file path by the first record and then dropped, so it overrides
 * any earlier setFile. The reading methods work only from the in-memory list. Only record writes
 * to the file.
 */
#include "host/runtime/JsonLinesLog.h"

#include "host/runtime/Json.h"
#include "host/runtime/Log.h"
#include "host/runtime/Paths.h"
#include "host/runtime/RegularFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace host {

JsonLinesLog::JsonLinesLog(std::string cachesFileName) : _cachesFileName(std::move(cachesFileName)) {}

void JsonLinesLog::setFile(const std::string& path)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _file = path;
}

std::string JsonLinesLog::file() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _file;
}

void JsonLinesLog::record(const std::string& call, const e2d::ValueVector& values)
{
    // The entry and its line are built before the lock is taken, so JSON writing does not hold the
    // mutex.
    e2d::Value entry(e2d::ValueMap{{"call", e2d::Value(call)}, {"values", e2d::Value(values)}});
    std::string line = json::write(entry) + "\n";
    std::lock_guard<std::mutex> lock(_mutex);
    // The caches name is used once. After this it is "", and later records keep whatever _file
    // holds, including a path from a later setFile.
    if (!_cachesFileName.empty()) {
        _file = paths::cachesFile(_cachesFileName);
        _cachesFileName.clear();
    }
    // The entry is stored before any file work, so it still shows in records() when the open or
    // the write fails.
    _records.push_back(entry);
    if (_file.empty()) {
        return;
    }
    // Never through a link planted at the name; the opener logs a refusal.
    int fd = files::openForAppend(_file, 0600);
    if (fd < 0) {
        return;
    }
    const char* data = line.data();
    size_t left = line.size();
    // The loop handles short writes. For example, a 50-byte line written as 32 and then 18 bytes
    // moves data forward and brings left to 0. EINTR retries. Zero or any other error logs once,
    // and the bytes not yet written are dropped.
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            systemLog("cannot append to %s (%s)", _file.c_str(), std::strerror(errno));
            break;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    ::close(fd);
}

std::vector<e2d::Value> JsonLinesLog::records() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _records;
}

std::vector<e2d::ValueVector> JsonLinesLog::valuesOf(const std::string& call) const
{
    std::vector<e2d::ValueVector> found;
    std::lock_guard<std::mutex> lock(_mutex);
    for (const e2d::Value& entry : _records) {
        // Entries are matched by their "call" member read as a string. Every entry made by record
        // has both members.
        if (stringValue(member(entry, "call")) == call) {
            found.push_back(member(entry, "values").asValueVector());
        }
    }
    return found;
}

std::vector<std::string> JsonLinesLog::lines() const
{
    std::vector<std::string> out;
    std::lock_guard<std::mutex> lock(_mutex);
    for (const e2d::Value& entry : _records) {
        out.push_back(json::write(entry));
    }
    return out;
}

void JsonLinesLog::clear()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _records.clear();
}

void JsonLinesLog::keepInMemory()
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Clearing the name stops the next record from choosing the caches file again.
    _cachesFileName.clear();
    _file.clear();
    _records.clear();
}

} // namespace host
