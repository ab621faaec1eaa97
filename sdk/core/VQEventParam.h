#pragma once
// VQEventParam: one SDK event (the SDK start, the player's logout, a purchase
// step) as the SDK event queue keeps and posts it: seventeen texts, an empty
// one meaning "no value" (written as ""). The start event is the template of
// the later ones: copy() keeps only the fields that identify the run and the
// event (sid_index, type, sid, vqappid, channelid, net_type, occur_time).
// A plain value; one thread at a time.

#include "engine/core/Value.h"

#include <memory>
#include <string>

class VQEventParam {
public:
    std::string sid;        // run identifier: advertising id, "&&", start time
    std::string sid_index;  // the event counter's value
    std::string type;       // "1" start, "2" logout, "3" purchase handed on, "4" purchase succeeded
    std::string vqappid;
    std::string channelid;
    std::string net_type;
    std::string occur_time; // whole seconds since 1970
    std::string version_name;
    std::string phone_model;
    std::string os_version;
    std::string lang;
    std::string imei;
    std::string ios_id;
    std::string android_id;
    std::string exit_type;
    std::string pay_code;
    std::string pay_number;

    std::shared_ptr<VQEventParam> copy() const;
    // The record dictionary: one key per property, in declared order's names.
    e2d::ValueMap dictionary() const;
    // "{sid:…, sid_index:…, …}": fifteen properties (all but imei and android_id).
    std::string description() const;
};
