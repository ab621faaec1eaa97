/*
 * Gives VQEventParam a dictionary form, a text form and a partial copy. One table pairs each key
 * name with a pointer to its string member, so dictionary() and description() walk the same fields
 * in the same order. Adding a row updates both at once. The flag in each row decides only whether
 * description() shows that field. copy() does not use the table and fills seven fields by hand.
 */
#include "sdk/core/VQEventParam.h"

namespace {

// A row whose described flag is false is left out of description() but still goes into
// dictionary().
struct Field {
    const char* name;
    std::string VQEventParam::*member;
    bool described;
};

const Field kFields[] = {
    {"sid", &VQEventParam::sid, true},
    {"sid_index", &VQEventParam::sid_index, true},
    {"type", &VQEventParam::type, true},
    {"vqappid", &VQEventParam::vqappid, true},
    {"channelid", &VQEventParam::channelid, true},
    {"net_type", &VQEventParam::net_type, true},
    {"occur_time", &VQEventParam::occur_time, true},
    {"version_name", &VQEventParam::version_name, true},
    {"phone_model", &VQEventParam::phone_model, true},
    {"os_version", &VQEventParam::os_version, true},
    {"lang", &VQEventParam::lang, true},
    {"imei", &VQEventParam::imei, false},
    {"ios_id", &VQEventParam::ios_id, true},
    {"android_id", &VQEventParam::android_id, false},
    {"exit_type", &VQEventParam::exit_type, true},
    {"pay_code", &VQEventParam::pay_code, true},
    {"pay_number", &VQEventParam::pay_number, true},
};

} // namespace

std::shared_ptr<VQEventParam> VQEventParam::copy() const
{
    // The new record starts with every string empty, and only the seven fields below are filled.
    // Callers set any type-specific fields themselves, as VQPay::savaEventWithType does.
    auto record = std::make_shared<VQEventParam>();
    record->sid_index = sid_index;
    record->type = type;
    record->sid = sid;
    record->vqappid = vqappid;
    record->channelid = channelid;
    record->net_type = net_type;
    record->occur_time = occur_time;
    return record;
}

e2d::ValueMap VQEventParam::dictionary() const
{
    e2d::ValueMap dict;
    for (const Field& field : kFields) {
        dict[field.name] = e2d::Value(this->*field.member);
    }
    return dict;
}

std::string VQEventParam::description() const
{
    std::string text = "{";
    for (const Field& field : kFields) {
        if (!field.described) {
            continue;
        }
        // A size above 1 means a field follows the opening brace, so the separator goes before
        // every field but the first. For example, two fields give "{sid:a, type:1}".
        if (text.size() > 1) {
            text += ", ";
        }
        text += field.name;
        text += ':';
        text += this->*field.member;
    }
    return text + "}";
}
