#pragma once
// What the kit's two file readers (atlas and skeleton data) share: reading a
// whole file through the engine's file utilities and parsing it as JSON
// without recursion, so a hostile file cannot exhaust the stack. Main thread
// only.

#include <rapidjson/document.h>

#include <cstddef>
#include <string>

namespace sp_json {

// Files larger than this are refused before they are read (and, unpacked
// by the file-data hook, before they are parsed).
constexpr size_t kMaxFileBytes = 16u << 20;

// The bytes of a file found through the search paths (through the file-data
// hook, so enciphered files read as plain ones). False with the reason in
// *error when it is missing, unreadable, empty or too large (the file
// utilities log a file past kMaxFileBytes); *fullPath gets the path found.
bool readFile(const std::string& path, std::string* text, std::string* fullPath, std::string* error);

// Parses `text`; false with the reason (and the byte offset) in *error.
bool parse(rapidjson::Document& document, const char* text, size_t length, std::string* error);

// The folder part of a path, with its trailing "/" ("" for a bare name).
std::string folderOf(const std::string& path);

} // namespace sp_json
