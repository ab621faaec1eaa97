/*
 * Builds the configuration records from decoded dictionaries. Each record type copies its values
 * by key through at(), where a missing key gives a NONE value, and through textOf(), where a name
 * that is not a text gives an empty string. Each type also has a list method that runs its builder
 * over every dictionary element of an array through recordsOf. A network record then looks up its
 * banner, interstitial and video adapter classes in the three shared registries by its type value,
 * so it finds classes only once the adapters have registered. description() renders a record for
 * logs, showing a missing value or an empty name as "(null)".
 */
#include "sdk/ads/VQAdNetworkConfig.h"

#include "host/runtime/Json.h"
#include "sdk/ads/VQAdNetworkRegistry.h"

using e2d::Value;
using e2d::ValueMap;

namespace {

// A text as the log descriptions show it: "(null)" for nothing.
std::string shown(const Value& value)
{
    return value.getType() == Value::Type::NONE ? "(null)" : host::stringValue(value);
}

// Adapter classes print by name. A null class, which resolve gives for an unregistered or disabled
// type, prints as "(null)".
std::string shown(const VQAdapterClass* adapterClass)
{
    return adapterClass ? adapterClass->name() : "(null)";
}

// The value under `key`; NONE when there is none.
const Value& at(const ValueMap& dic, const char* key)
{
    auto found = dic.find(key);
    // Returns a reference to the shared Value::Null rather than to a temporary, so the caller's
    // const reference stays valid.
    return found == dic.end() ? Value::Null : found->second;
}

std::string textOf(const Value& value)
{
    // Numbers and other kinds also give an empty string, so a name given as the number 7 reads as
    // "".
    return host::isString(value) ? value.asString() : std::string();
}

const VQAdapterClass* resolve(VQAdNetworkRegistry::Dictionary& dic, const Value& type)
{
    // The type goes through host::intValue, so a type given as the text "4" and one given as the
    // number 4 find the same entry. A missing or disabled entry gives null.
    const VQClassWrapper* entry = VQAdNetworkRegistry::adapterClassFor(host::intValue(type), dic);
    return entry ? entry->theClass : nullptr;
}

// One record per dictionary of `list`, built with `make`.
template <class Record, class Make>
std::vector<std::shared_ptr<Record>> recordsOf(const Value& list, Make make)
{
    std::vector<std::shared_ptr<Record>> records;
    if (list.getType() != Value::Type::VECTOR) {
        return records;
    }
    for (const Value& element : list.asValueVector()) {
        if (host::isDictionary(element)) {
            records.push_back(make(element.asValueMap()));
        }
    }
    return records;
}

} // namespace

std::shared_ptr<VQAdNetworkConfig> VQAdNetworkConfig::initWithDic(const ValueMap& dic)
{
    auto record = std::make_shared<VQAdNetworkConfig>();
    struct Field {
        const char* key;
        // A pointer to a Value member, so one loop can copy all eight keyed values. A key added to
        // the table needs a matching Value field of the record.
        Value VQAdNetworkConfig::*member;
    };
    static const Field kFields[] = {
        {"key", &VQAdNetworkConfig::key},           {"type", &VQAdNetworkConfig::type},
        {"InstlID", &VQAdNetworkConfig::InstlID},   {"bannerID", &VQAdNetworkConfig::bannerID},
        {"videoID", &VQAdNetworkConfig::videoID},   {"rate", &VQAdNetworkConfig::rate},
        {"count", &VQAdNetworkConfig::count},       {"priority", &VQAdNetworkConfig::priority},
    };
    for (const Field& field : kFields) {
        (*record).*field.member = at(dic, field.key);
    }
    record->name = textOf(at(dic, "name"));
    record->resultData = at(dic, "resultData").asValueMap();
    record->credentials = at(dic, "credentials").asValueMap();

    // Each kind has its own registry, so one type can resolve to a class for some kinds and to
    // null for others.
    record->bannerClass = resolve(VQAdNetworkRegistry::sharedBannerRegistry().bannerDic(), record->type);
    record->instlClass = resolve(VQAdNetworkRegistry::sharedInstlRegistry().instlDic(), record->type);
    record->videoClass = resolve(VQAdNetworkRegistry::sharedVideoRegistry().videoDic(), record->type);
    return record;
}

std::vector<std::shared_ptr<VQAdNetworkConfig>> VQAdNetworkConfig::networkConfig(const Value& list)
{
    return recordsOf<VQAdNetworkConfig>(list, &VQAdNetworkConfig::initWithDic);
}

std::string VQAdNetworkConfig::description() const
{
    return "name:" + (name.empty() ? std::string("(null)") : name) + " type:" + shown(type) + " rate:" + shown(rate) +
           " priority:" + shown(priority) + " count:" + shown(count) + " bannerID:" + shown(bannerID) +
           " InstlID:" + shown(InstlID) + " videoID:" + shown(videoID) + " key:" + shown(key) +
           " bannerClass:" + shown(bannerClass) + ",instlClass:" + shown(instlClass) +
           " videoClass:" + shown(videoClass);
}

std::shared_ptr<VQAdRate> VQAdRate::initWithDic(const ValueMap& dic)
{
    auto record = std::make_shared<VQAdRate>();
    record->name = textOf(at(dic, "name"));
    record->rate = at(dic, "rate");
    return record;
}

std::vector<std::shared_ptr<VQAdRate>> VQAdRate::adRate(const Value& list)
{
    return recordsOf<VQAdRate>(list, &VQAdRate::initWithDic);
}

std::string VQAdRate::description() const
{
    return "name:" + (name.empty() ? std::string("(null)") : name) + " rate:" + shown(rate);
}

std::shared_ptr<VQAdPriority> VQAdPriority::initWithDic(const ValueMap& dic)
{
    auto record = std::make_shared<VQAdPriority>();
    record->name = textOf(at(dic, "name"));
    record->priority = at(dic, "priority");
    record->count = at(dic, "count");
    return record;
}

std::vector<std::shared_ptr<VQAdPriority>> VQAdPriority::adPriority(const Value& list)
{
    return recordsOf<VQAdPriority>(list, &VQAdPriority::initWithDic);
}

std::string VQAdPriority::description() const
{
    return "name:" + (name.empty() ? std::string("(null)") : name) + " priority:" + shown(priority) +
           " count:" + shown(count);
}
