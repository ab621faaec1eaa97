#pragma once
// DataReaderHelper: reads armature data files. loadDataFile reads a file once
// per path (a path that fails to read still counts as loaded until
// removeConfigFile), chooses the decoder by the extension -- ".xml" the
// editor's XML form, ".json" and ".ExportJson" its JSON form, ".csb" the
// binary tree form -- and the decoder registers every armature, animation
// and texture record with the ArmatureDataManager under the record's name,
// the file's path as the config file.
//
// Data files are untrusted: a file that does not parse registers nothing
// (with a log line), and missing or mistyped fields keep their defaults.
//
// One instance, made on first use; all loading runs on the calling (main)
// thread, the file read itself under the reader's mutex.

#include "engine/core/Ref.h"

#include <cstddef>
#include <mutex>
#include <string>

namespace editor {

// What the decoders share while reading one file.
struct DataReadContext {
    // Positions of the JSON and binary forms are multiplied by it.
    float contentScale = 1.0f;
    // The path exactly as passed: the config file of every registration.
    std::string filename;
    // The path up to and including its last '/', or empty.
    std::string baseFilePath;
    // The XML root's "version".
    float rootVersion = 0.0f;
    // The version of the armature decoded last (JSON and binary forms).
    float armatureVersion = 0.1f;
};

class DataReaderHelper : public e2d::Ref {
public:
    // The largest armature data file read (XML, JSON or binary), and the
    // most a compressed binary body inflates to: the bones, displays and
    // animation frames of an editor's project, a few megabytes for a large
    // one.
    static constexpr size_t kMaxDataFileBytes = size_t(64) << 20;

    // Null only when memory runs out.
    static DataReaderHelper* getInstance();

    // Reads and decodes the file unless its path was loaded before.
    void loadDataFile(const std::string& filePath);
    // Lets the path be loaded again.
    static void removeConfigFile(const std::string& configFilePath);
    // Whether loadDataFile has taken the path.
    static bool isConfigFileLoaded(const std::string& configFilePath);

    // The decoders, each registering what it reads.
    static void decodeXmlData(const std::string& content, DataReadContext& context);
    static void decodeJsonData(const std::string& content, DataReadContext& context);
    static void decodeBinaryData(const char* bytes, size_t size, DataReadContext& context);

private:
    DataReaderHelper() = default;

    std::mutex _fileReadMutex;
};

} // namespace editor
