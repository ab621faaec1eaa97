/*
 * Turns a decoded server value into house-ad records. interstitialData walks a list and hands each
 * dictionary to initWithDic, which looks up five one-letter keys and converts each entry through
 * host::optionalString. description prints the fields, with "(null)" for any that stayed unset.
 */
#include "sdk/ads/VQInterstitialData.h"

#include "host/runtime/Json.h"

using e2d::Value;

namespace {

std::optional<std::string> field(const e2d::ValueMap& dic, const char* key)
{
    auto found = dic.find(key);
    // A missing key gives nullopt straight away, and the conversion is never tried on an absent
    // entry.
    return found == dic.end() ? std::nullopt : host::optionalString(found->second);
}

std::string shown(const std::optional<std::string>& value)
{
    // Unset fields print as the literal text "(null)", which keeps every line of description
    // present.
    return value ? *value : "(null)";
}

} // namespace

VQInterstitialData::List VQInterstitialData::interstitialData(const Value& list)
{
    List records;
    if (list.getType() != Value::Type::VECTOR) {
        return records;
    }
    for (const Value& item : list.asValueVector()) {
        if (host::isDictionary(item)) {
            records.push_back(initWithDic(item.asValueMap()));
        }
    }
    return records;
}

std::shared_ptr<VQInterstitialData> VQInterstitialData::initWithDic(const e2d::ValueMap& dic)
{
    auto record = std::make_shared<VQInterstitialData>();
    record->f = field(dic, "f");
    record->g = field(dic, "g");
    record->h = field(dic, "h");
    record->i = field(dic, "i");
    record->b = field(dic, "b");
    return record;
}

std::string VQInterstitialData::description() const
{
    return "f:" + shown(f) + "\ng:" + shown(g) + "\nh:" + shown(h) + "\ni:" + shown(i) + "\nk:" + shown(b);
}
