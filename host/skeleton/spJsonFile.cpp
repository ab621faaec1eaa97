/*
 * Reads files through the engine's file utilities and parses them with rapidjson, turning each
 * failure into a short reason for the atlas and skeleton-data readers to report.
 */
#include "host/skeleton/spJsonFile.h"

#include "engine/platform/FileUtils.h"

#include <rapidjson/error/en.h>

namespace sp_json {

bool readFile(const std::string& path, std::string* text, std::string* fullPath, std::string* error)
{
    e2d::FileUtils* files = e2d::FileUtils::getInstance();
    // A missing FileUtils instance is treated like a missing file.
    const std::string found = files ? files->fullPathForFilename(path) : std::string();
    if (found.empty()) {
        *error = "file not found";
        return false;
    }
    // The size cap is given to the reader, and the size of what comes back is checked again below.
    const e2d::Data data = files->getDataFromFile(found, kMaxFileBytes);
    if (data.isNull()) {
        *error = "file cannot be read or is empty";
        return false;
    }
    if (static_cast<size_t>(data.getSize()) > kMaxFileBytes) {
        *error = "file is larger than " + std::to_string(kMaxFileBytes) + " bytes";
        return false;
    }
    text->assign(reinterpret_cast<const char*>(data.getBytes()), static_cast<size_t>(data.getSize()));
    *fullPath = found;
    return true;
}

bool parse(rapidjson::Document& document, const char* text, size_t length, std::string* error)
{
    document.Parse<rapidjson::kParseIterativeFlag>(text, length);
    if (document.HasParseError()) {
        *error = std::string("malformed JSON at byte ") + std::to_string(document.GetErrorOffset()) + ": " +
                 rapidjson::GetParseError_En(document.GetParseError());
        return false;
    }
    return true;
}

std::string folderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    // Only '/' separates folders: "skel/hero.json" gives "skel/", and "hero.json" gives "".
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace sp_json
