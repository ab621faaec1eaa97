#pragma once
// The payment side's records:
//   - VQPayParams: one purchase, from the game bridge through the facades to
//     a payment channel and back in every outcome. The game fills productId,
//     productName, productDesc, price (decimal text in hundredths of the
//     currency unit) and extension; the pay server adds the store product id
//     (payId) and the order id; resultState tells how it ended (the k...
//     constants). Texts that were never set are none (std::nullopt).
//   - VQPayChannelParam: the channel record the pay server sends ("payInfo"
//     with the channel's name added); its name picks the channel class.
// Records are shared (std::shared_ptr), since a channel refills the record
// in hand; one thread at a time.

#include "engine/core/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class VQPayChannelClass;

class VQPayParams {
public:
    // resultState values.
    static constexpr int kConfirmed = 0;     // the pay server confirmed the purchase
    static constexpr int kRestored = 1;      // a restored purchase
    static constexpr int kServerSilent = -1; // the pay server did not answer
    static constexpr int kRefused = -2;      // the pay server refused (receipt or order)
    static constexpr int kStoreFailed = -3;  // the store reported the transaction failed
    static constexpr int kNoProducts = -4;   // no store products were loaded
    // productId of a restore that brought nothing back.
    static constexpr int kNothingRestored = -1;

    int productId = 0;
    std::optional<std::string> price;
    std::optional<std::string> productName;
    std::optional<std::string> productDesc;
    std::optional<std::string> extension;
    std::optional<std::string> payId;
    std::optional<std::string> orderId;
    std::optional<std::string> callBackUrl;
    std::optional<std::string> channelOrderId;
    std::optional<std::string> uid;
    int resultState = 0;

    // The record for logs (a none text shows as "(null)").
    std::string description() const;
};

using VQPayParamsPtr = std::shared_ptr<VQPayParams>;

class VQPayChannelParam {
public:
    std::optional<std::string> name;
    std::optional<std::string> appId; // the social payment app's id
    std::optional<std::string> appid;
    std::optional<std::string> appkey;
    // The channel class `name` picks; null when no class answers.
    const VQPayChannelClass* curreClass = nullptr;

    // A record of the dictionary's members that name a property (text or
    // number values; other values and other keys are ignored), with the
    // class picked from the name. A non-dictionary gives an empty record.
    static std::shared_ptr<VQPayChannelParam> initWithDic(const e2d::Value& dic);
    // One record per element, in order.
    static std::vector<std::shared_ptr<VQPayChannelParam>> PayParams(const e2d::ValueVector& dics);

    // The record for logs; the channel key shows only as set or not.
    std::string description() const;
};
