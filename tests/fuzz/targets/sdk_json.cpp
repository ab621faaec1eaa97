// The SDK's JSON: replies of the maker's servers and the bundle's JSON
// files, parsed as every SDK part parses them (host::json), every value read
// through the reading helpers as the parts read their fields, the account
// reply's code and text looked up, and the value written back: the written
// text must parse again and write the same text (the event file relies on
// written text being canonical).
#include "host/runtime/Json.h"
#include "sdk/account/VQItools.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

volatile size_t g_sink;

void readAll(const e2d::Value& root)
{
    size_t sum = 0;
    std::vector<const e2d::Value*> pending{&root};
    while (!pending.empty()) {
        const e2d::Value* value = pending.back();
        pending.pop_back();
        sum += static_cast<size_t>(host::intValue(*value)) + static_cast<size_t>(host::longLongValue(*value));
        sum += static_cast<size_t>(host::doubleValue(*value) != 0.0) + host::boolValue(*value);
        sum += host::stringValue(*value).size() + host::isDictionary(*value) + host::isString(*value) +
               host::isNumber(*value);
        sum += host::member(*value, "result", "a").getType() == e2d::Value::Type::NONE;
        if (value->getType() == e2d::Value::Type::MAP) {
            for (const auto& entry : value->asValueMap()) {
                pending.push_back(&entry.second);
            }
        } else if (value->getType() == e2d::Value::Type::VECTOR) {
            for (const e2d::Value& item : value->asValueVector()) {
                pending.push_back(&item);
            }
        }
    }
    g_sink = sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    e2d::Value reply;
    if (!host::json::parse(reinterpret_cast<const char*>(data), size, reply)) {
        return 0;
    }
    readAll(reply);
    g_sink = VQItools::textForCode(VQItools::replyCode(reply)).size();

    for (bool pretty : {false, true}) {
        const std::string text = host::json::write(reply, pretty);
        e2d::Value again;
        if (!host::json::parse(text, again) || host::json::write(again, pretty) != text) {
            std::abort(); // written JSON that does not read back the same
        }
    }
    return 0;
}
