/*
 * Builds log text for payment records and builds channel records from the pay server's
 * dictionaries. initWithDic copies four text properties through member pointers and then picks the
 * channel class from the name via VQPayChannelClass. PayParams applies it to each element of a
 * list.
 */
#include "sdk/core/VQPayParams.h"

#include "host/runtime/Json.h"
#include "sdk/core/VQPayPlatformAdapter.h"

namespace {

const std::string& shown(const std::optional<std::string>& text)
{
    // A function static, so the reference returned for none never dangles.
    static const std::string kNull = "(null)";
    return text ? *text : kNull;
}

} // namespace

std::string VQPayParams::description() const
{
    // Puts each field on its own line. Missing texts show "(null)", and productId is always
    // numeric, 0 when unset.
    return "{\n   productId: " + std::to_string(productId) + "\n   price: " + shown(price) +
           "\n   productName: " + shown(productName) + "\n   extension:" + shown(extension) +
           "\n   payId: " + shown(payId) + "\n   productDesc: " + shown(productDesc) +
           "\n   callBackUrl: " + shown(callBackUrl) + "\n   orderid: " + shown(orderId) +
           "\n   channelOrderId: " + shown(channelOrderId) + "\n   uid: " + shown(uid) + "\n}\n";
}

std::shared_ptr<VQPayChannelParam> VQPayChannelParam::initWithDic(const e2d::Value& dic)
{
    auto record = std::make_shared<VQPayChannelParam>();
    if (host::isDictionary(dic)) {
        // Maps each dictionary key to a member pointer, so a new text property needs only one more
        // row.
        const std::pair<const char*, std::optional<std::string> VQPayChannelParam::*> properties[] = {
            {"name", &VQPayChannelParam::name},
            {"appId", &VQPayChannelParam::appId},
            {"appid", &VQPayChannelParam::appid},
            {"appkey", &VQPayChannelParam::appkey},
        };
        for (const auto& property : properties) {
            // Only values that optionalString accepts are copied; anything else leaves the
            // property none.
            if (std::optional<std::string> value = host::optionalString(host::member(dic, property.first))) {
                (*record).*(property.second) = value;
            }
        }
    }
    // A missing name or an unknown name leaves curreClass null.
    record->curreClass = record->name ? VQPayChannelClass::forChannelName(*record->name) : nullptr;
    return record;
}

std::vector<std::shared_ptr<VQPayChannelParam>> VQPayChannelParam::PayParams(const e2d::ValueVector& dics)
{
    std::vector<std::shared_ptr<VQPayChannelParam>> records;
    records.reserve(dics.size());
    for (const e2d::Value& dic : dics) {
        records.push_back(initWithDic(dic));
    }
    return records;
}

std::string VQPayChannelParam::description() const
{
    // The channel key is never written out, only whether there is one.
    return "appid:" + shown(appid) + " name:" + shown(name) + "  appId:" + shown(appId) +
           " appkey:" + (appkey ? "<set>" : "(null)") +
           " curreClass:" + (curreClass ? curreClass->name() : std::string("(null)"));
}
