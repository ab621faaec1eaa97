#pragma once
// JsonLinesLog: what a record-only client stand-in was asked to do, one JSON
// object a line: {"call": name, "values": [...]}. Records are kept in memory
// for tests and appended to a file (owner-only) when one is set, so people
// trying the game can see what would have been reported. The file is only
// ever a regular file: a link or anything else at its name is refused
// (logged) and the record stays in memory.
// Any thread (one mutex guards the log).

#include "engine/core/Value.h"

#include <mutex>
#include <string>
#include <vector>

namespace host {

class JsonLinesLog {
public:
    JsonLinesLog() = default;
    // A log whose first record chooses the file `cachesFileName` of the
    // caches folder (host::paths), replacing any file set before it, unless
    // keepInMemory() came first.
    explicit JsonLinesLog(std::string cachesFileName);
    JsonLinesLog(const JsonLinesLog&) = delete;
    JsonLinesLog& operator=(const JsonLinesLog&) = delete;

    // "" keeps records in memory only.
    void setFile(const std::string& path);
    std::string file() const;

    void record(const std::string& call, const e2d::ValueVector& values);

    // Every record so far, oldest first: {"call", "values"} maps.
    std::vector<e2d::Value> records() const;
    // The records of one call.
    std::vector<e2d::ValueVector> valuesOf(const std::string& call) const;
    // The JSON line of each record.
    std::vector<std::string> lines() const;
    // Forgets the records in memory (the file keeps its lines).
    void clear();
    // Records kept in memory only from now on (no file, the caches file no
    // longer chosen by the next record), and the records so far forgotten
    // (tests).
    void keepInMemory();

private:
    mutable std::mutex _mutex;
    std::string _cachesFileName; // "" once chosen, or for none
    std::string _file;
    std::vector<e2d::Value> _records;
};

} // namespace host
