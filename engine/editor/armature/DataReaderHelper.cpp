/*
 * loadDataFile reads each armature data file path at most once and picks the XML, JSON or binary
 * decoder by its extension. The list of taken paths is process-wide. isConfigFileLoaded checks
 * that list, and removeConfigFile takes a path off it so the path can be loaded again.
 */
#include "engine/editor/armature/DataReaderHelper.h"

#include "engine/core/Log.h"
#include "engine/platform/FileUtils.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

namespace editor {
namespace {

// Every path loadDataFile has taken, shared by all instances.
std::vector<std::string>& configFiles()
{
    static std::vector<std::string> files;
    return files;
}

} // namespace

DataReaderHelper* DataReaderHelper::getInstance()
{
    // The instance is created on the first call and never deleted. With nothrow it is null if
    // allocation fails.
    static DataReaderHelper* const instance = new (std::nothrow) DataReaderHelper();
    return instance;
}

bool DataReaderHelper::isConfigFileLoaded(const std::string& configFilePath)
{
    const std::vector<std::string>& files = configFiles();
    return std::find(files.begin(), files.end(), configFilePath) != files.end();
}

void DataReaderHelper::removeConfigFile(const std::string& configFilePath)
{
    std::vector<std::string>& files = configFiles();
    // The search runs from the end, and std::next(last).base() is that same element as a forward
    // iterator. loadDataFile never adds a path twice, so there is at most one match.
    auto last = std::find(files.rbegin(), files.rend(), configFilePath);
    if (last != files.rend()) {
        files.erase(std::next(last).base());
    }
}

void DataReaderHelper::loadDataFile(const std::string& filePath)
{
    if (isConfigFileLoaded(filePath)) {
        return;
    }
    // Taken even when the read fails, so a broken file is not read again.
    configFiles().push_back(filePath);

    DataReadContext context;
    context.filename = filePath;
    // For example, "anim/hero.csb" gives base "anim/" and extension ".csb", while "hero" gives
    // empty strings for both.
    const size_t slash = filePath.rfind('/');
    context.baseFilePath = slash == std::string::npos ? std::string() : filePath.substr(0, slash + 1);
    const size_t dot = filePath.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : filePath.substr(dot);
    const bool binary = extension == ".csb";

    std::string content;
    {
        // Only the file read is under the mutex; the path list and the decoding are not.
        std::lock_guard<std::mutex> lock(_fileReadMutex);
        ssize_t size = 0;
        unsigned char* bytes = e2d::FileUtils::getInstance()->getFileData(filePath, binary ? "rb" : "r", &size,
                                                                            kMaxDataFileBytes);
        // A failed or zero-length read leaves content empty, which the check below reports.
        if (bytes && size > 0) {
            content.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
        }
        std::free(bytes);
    }
    if (content.empty()) {
        e2d::log("Armature data %s: no data", filePath.c_str());
        return;
    }

    // The extension comparisons are case-sensitive, so ".XML" gets no reader.
    if (extension == ".xml") {
        decodeXmlData(content, context);
    } else if (extension == ".json" || extension == ".ExportJson") {
        decodeJsonData(content, context);
    } else if (binary) {
        decodeBinaryData(content.data(), content.size(), context);
    } else {
        e2d::log("Armature data %s: no reader for the extension '%s'", filePath.c_str(), extension.c_str());
    }
}

} // namespace editor
