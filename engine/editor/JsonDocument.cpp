/*
 * Parses the text of an editor JSON export into a rapidjson document with the iterative parser,
 * which does not recurse. It then measures the nesting with an explicit stack and rejects input
 * that is empty, malformed, or nested deeper than kMaxJsonDepth. Each failure is logged with the
 * file name and leaves the document null.
 */
#include "engine/editor/JsonDocument.h"

#include "engine/core/Log.h"

#include <rapidjson/error/en.h>

#include <utility>
#include <vector>

namespace editor {
namespace {

// The nesting depth of a value, without recursion.
int depthOf(const rapidjson::Value& root)
{
    int deepest = 0;
    // Entries pair a value with its depth, and the root counts as 1: {"a":[1]} gives object 1,
    // array 2 and number 3, so the depth is 3.
    std::vector<std::pair<const rapidjson::Value*, int>> pending{{&root, 1}};
    while (!pending.empty()) {
        const auto [value, depth] = pending.back();
        pending.pop_back();
        // The scan runs over the whole tree, because entries are popped depth-first but the
        // deepest one may be anywhere.
        deepest = depth > deepest ? depth : deepest;
        if (value->IsObject()) {
            for (auto m = value->MemberBegin(); m != value->MemberEnd(); ++m) {
                pending.emplace_back(&m->value, depth + 1);
            }
        } else if (value->IsArray()) {
            for (const rapidjson::Value& element : value->GetArray()) {
                pending.emplace_back(&element, depth + 1);
            }
        }
    }
    return deepest;
}

} // namespace

bool parseJsonDocument(const char* text, size_t length, rapidjson::Document& document, const std::string& fileName)
{
    if (!text || length == 0) {
        // The document is nulled on every failure path, so a caller never reads what an earlier
        // parse left in it.
        document.SetNull();
        e2d::log("JSON file %s: no data", fileName.c_str());
        return false;
    }
    // The iterative flag keeps the parser itself from recursing on deeply nested input; the depth
    // check below covers readers that walk the result recursively.
    document.Parse<rapidjson::kParseIterativeFlag>(text, length);
    if (document.HasParseError()) {
        e2d::log("JSON file %s: %s at byte %zu", fileName.c_str(), rapidjson::GetParseError_En(document.GetParseError()),
                 document.GetErrorOffset());
        document.SetNull();
        return false;
    }
    // The depth is only checked after a clean parse, because a failed parse has already returned.
    if (depthOf(document) > kMaxJsonDepth) {
        e2d::log("JSON file %s: nested deeper than %d levels", fileName.c_str(), kMaxJsonDepth);
        document.SetNull();
        return false;
    }
    return true;
}

} // namespace editor
