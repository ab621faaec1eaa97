#pragma once
// Parsing the editor's JSON exports. The text is untrusted: it is parsed
// without recursion, and a text that is not one complete JSON value, or that
// nests deeper than any export (so that readers walking it recursively could
// exhaust the stack), fails with a log line naming the file. Any thread.

#include <rapidjson/document.h>

#include <cstddef>
#include <string>

namespace editor {

// Deepest nesting of arrays and objects a document may have.
constexpr int kMaxJsonDepth = 512;

// Parses `length` bytes of `text` into `document`; false (logged) when they
// are not one well-formed JSON value.
bool parseJsonDocument(const char* text, size_t length, rapidjson::Document& document, const std::string& fileName);

} // namespace editor
