#pragma once
// VQSDKParam: the start parameters a game hands the SDK facade
// (VQSdk::setAppKey) and that the facade passes on to the payment side: the
// game's app id on the maker's open server, whether ads and payment are used,
// whether the game is an online game, and the channel id (none: the default
// channel "200"). A new record has every field empty. A plain value.

#include <optional>
#include <string>

class VQSDKParam {
public:
    std::optional<std::string> appid;
    bool openAd = false;
    bool openPay = false;
    bool gameOnline = false;
    std::optional<std::string> vqChannel;
};
