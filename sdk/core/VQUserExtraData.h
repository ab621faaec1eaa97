#pragma once
// VQUserExtraData: the player's role and server, for VQSdk::submitExtraData.
// A callType of 1 only reports the role's level milestones to the tracking
// service; any other value posts the record to the maker's user service. A
// new record has every text empty (none) and callType 0. A plain value.

#include <optional>
#include <string>

class VQUserExtraData {
public:
    std::optional<std::string> userId;
    std::optional<std::string> roleId;
    std::optional<std::string> roleName;
    std::optional<std::string> roleLevel; // decimal text
    std::optional<std::string> uuid;      // not sent
    std::optional<std::string> serverId;
    std::optional<std::string> serverName;
    std::optional<std::string> zoneId;
    std::optional<std::string> zoneName;
    std::optional<std::string> gameName;
    int callType = 0;
};
