/*
 * Registers into lib2d the sdk_ functions the scripts use for ads, purchases, version, channel and
 * device queries, analytics reports and online parameters. Ad and payment calls go to VqSdkImp.
 * Level, coin and login reports go through DataEye, while account level, item, purchase, event,
 * payment-success, parameter and error reports call the shared AnalyticsClient directly. Each
 * function reads all its Lua arguments through the check helpers before making its call, and
 * returns either nothing or one value. amountValue and amountIntValue turn a payment amount text
 * into a number.
 */
#include "game/SdkBridge/SdkBindings.h"

#include "game/LuaBase/BindingArguments.h"
#include "game/LuaBase/LuaBinding.h"
#include "game/SdkBridge/DataEye.h"
#include "game/SdkBridge/VqSdkImp.h"
#include "host/analytics/AnalyticsClient.h"
#include "host/runtime/Bundle.h"
#include "host/runtime/Json.h"

#include <cmath>
#include <cstdint>
#include <string>

using binding_args::checkFloat;
using binding_args::checkInt;
using binding_args::checkString;
using host::analytics::AnalyticsClient;

namespace {

// The channel id answered by sdk_getChannelID. It is a constant of this file, not
// DataEye::kChannel.
const char* const kChannelId = "AppStore";
// The currency labels passed with purchases made through sdk_buyItemWithGold and
// sdk_buyItemWithDiamond.
const char* const kGold = "金币";
const char* const kDiamond = "钻石";
// The currency code sent with both payment-success reports.
const char* const kCurrency = "CNY";
// Payment successes are reported with the order id text "null".
const char* const kNoOrder = "null";

// A required integer as the analytics client's 64-bit amount, cut toward zero.
int64_t checkInt64(lua_State* L, int index)
{
    lua_Number value = luaL_checknumber(L, index);
    // NaN has no integer value, so it becomes 0.
    if (std::isnan(value)) {
        return 0;
    }
    // Values at or beyond ±9.2e18 are clamped before the cast, because converting a double outside
    // the int64_t range is undefined. So 1e19 gives INT64_MAX, while -3.7 is cut to -3.
    if (value >= 9.2e18) {
        return INT64_MAX;
    }
    if (value <= -9.2e18) {
        return INT64_MIN;
    }
    return static_cast<int64_t>(value);
}

int sdk_showVideo(lua_State* L)
{
    int rewardId = checkInt(L, 1);
    VqSdkImp::showVideo(rewardId);
    return 0;
}

int sdk_showBanner(lua_State* L)
{
    int x = checkInt(L, 1);
    int y = checkInt(L, 2);
    float width = checkFloat(L, 3);
    float height = checkFloat(L, 4);
    VqSdkImp::showBanner(x, y, width, height);
    return 0;
}

int sdk_hideBanner(lua_State*)
{
    VqSdkImp::hideBanner();
    return 0;
}

int sdk_showInstl(lua_State*)
{
    VqSdkImp::showInstl();
    return 0;
}

int sdk_isOpen(lua_State* L)
{
    lua_pushboolean(L, VqSdkImp::isOpen());
    return 1;
}

int sdk_restore(lua_State* L)
{
    // Only checks that a string was passed. VqSdkImp::restore takes no argument.
    luaL_checkstring(L, 1); // the value is not used
    VqSdkImp::restore();
    return 0;
}

int sdk_pay(lua_State* L)
{
    int productId = checkInt(L, 1);
    std::string name = checkString(L, 2);
    std::string desc = checkString(L, 3);
    std::string price = checkString(L, 4);
    std::string extension = checkString(L, 5);
    VqSdkImp::pay(productId, name, desc, price, extension);
    return 0;
}

int sdk_getVersionName(lua_State* L)
{
    std::string version = host::bundle::info().shortVersion;
    // An empty version reaches the scripts as nil, not as an empty string.
    if (version.empty()) {
        lua_pushnil(L);
    } else {
        lua_pushlstring(L, version.data(), version.size());
    }
    return 1;
}

int sdk_getChannelID(lua_State* L)
{
    lua_pushstring(L, kChannelId);
    return 1;
}

int sdk_getDeviceID(lua_State* L)
{
    std::optional<std::string> id = AnalyticsClient::shared().deviceId();
    // Without a device id from the client, the scripts get nil.
    if (id) {
        lua_pushlstring(L, id->data(), id->size());
    } else {
        lua_pushnil(L);
    }
    return 1;
}

int sdk_startStage(lua_State* L)
{
    DataEye::startLevel(checkString(L, 1));
    return 0;
}

int sdk_passStage(lua_State* L)
{
    DataEye::finishLevel(checkString(L, 1));
    return 0;
}

int sdk_failStage(lua_State* L)
{
    DataEye::failLevel(checkString(L, 1));
    return 0;
}

int sdk_setCoinCount(lua_State* L)
{
    int count = checkInt(L, 1);
    std::string type = checkString(L, 2);
    DataEye::logSetCoinCount(count, type);
    return 0;
}

// sdk_addCoin and sdk_addCoinInStage: a gain from 1 up, a loss (the delta as
// it is) from 0 down.
int addCoin(lua_State* L, bool inStage)
{
    // The scripts pass delta, total, type, reason (then the level), while the DataEye calls take
    // reason and type first.
    int delta = checkInt(L, 1);
    int total = checkInt(L, 2);
    std::string type = checkString(L, 3);
    std::string reason = checkString(L, 4);
    // The level at argument 5 is read only for the InStage variant. Otherwise it stays empty and
    // is not used.
    std::string level = inStage ? checkString(L, 5) : std::string();
    // A delta of 1 or more is a gain. Anything else is a loss with the delta passed unchanged, so
    // -5 logs a loss with delta -5 and 0 logs a loss with delta 0.
    if (delta >= 1) {
        inStage ? DataEye::logGainCoinInLevel(reason, type, delta, total, level)
                : DataEye::logGainCoin(reason, type, delta, total);
    } else {
        inStage ? DataEye::logLostCoinInLevel(reason, type, delta, total, level)
                : DataEye::logLostCoin(reason, type, delta, total);
    }
    return 0;
}

int sdk_addCoin(lua_State* L)
{
    return addCoin(L, false);
}

int sdk_addCoinInStage(lua_State* L)
{
    return addCoin(L, true);
}

int sdk_loginPlayer(lua_State* L)
{
    DataEye::logPlayerLogin(checkString(L, 1));
    return 0;
}

int sdk_setPlayerLevel(lua_State* L)
{
    // Calls the client directly, the same call DataEye::logPlayerLevel makes.
    AnalyticsClient::shared().setAccountLevel(checkInt(L, 1));
    return 0;
}

// The item rows: id, type, count, reason (and a level).
enum class ItemReport { Use, Gain };

int itemRow(lua_State* L, ItemReport report, bool inStage)
{
    std::string itemId = checkString(L, 1);
    std::string itemType = checkString(L, 2);
    int count = checkInt(L, 3);
    std::string reason = checkString(L, 4);
    // Without a stage, the level is an empty string, and the client still gets the five-argument
    // call.
    std::string level = inStage ? checkString(L, 5) : std::string();
    if (report == ItemReport::Use) {
        AnalyticsClient::shared().itemConsume(itemId, itemType, count, reason, level);
    } else {
        AnalyticsClient::shared().itemGet(itemId, itemType, count, reason, level);
    }
    return 0;
}

int sdk_useItem(lua_State* L)
{
    return itemRow(L, ItemReport::Use, false);
}

int sdk_useItemInStage(lua_State* L)
{
    return itemRow(L, ItemReport::Use, true);
}

int sdk_gainItem(lua_State* L)
{
    return itemRow(L, ItemReport::Gain, false);
}

int sdk_gainItemInStage(lua_State* L)
{
    return itemRow(L, ItemReport::Gain, true);
}

int buyItem(lua_State* L, const char* currency)
{
    std::string itemId = checkString(L, 1);
    std::string itemType = checkString(L, 2);
    int count = checkInt(L, 3);
    // The price goes through checkInt64, so a fractional or out-of-range number is cut or clamped
    // rather than rejected.
    int64_t price = checkInt64(L, 4);
    std::string consumePoint = checkString(L, 5);
    AnalyticsClient::shared().itemBuy(itemId, itemType, count, price, currency, consumePoint);
    return 0;
}

int sdk_buyItemWithGold(lua_State* L)
{
    return buyItem(L, kGold);
}

int sdk_buyItemWithDiamond(lua_State* L)
{
    return buyItem(L, kDiamond);
}

int sdk_onEvent(lua_State* L)
{
    AnalyticsClient::shared().event(checkString(L, 1));
    return 0;
}

int sdk_onEventLabel(lua_State* L)
{
    std::string eventId = checkString(L, 1);
    std::string label = checkString(L, 2);
    AnalyticsClient::shared().event(eventId, label);
    return 0;
}

int sdk_paySuccess(lua_State* L)
{
    std::string iapId = checkString(L, 1);
    std::string amount = checkString(L, 2);
    std::string paymentType = checkString(L, 3);
    // The amount text is read here as a double, while the in-stage variant reads it with
    // amountIntValue.
    AnalyticsClient::shared().paymentSuccess(kNoOrder, iapId, amountValue(amount.c_str()), kCurrency, paymentType);
    return 0;
}

int sdk_paySuccessInStage(lua_State* L)
{
    std::string iapId = checkString(L, 1);
    std::string amount = checkString(L, 2);
    std::string paymentType = checkString(L, 3);
    std::string level = checkString(L, 4);
    AnalyticsClient::shared().paymentSuccess(kNoOrder, iapId, amountIntValue(amount.c_str()), kCurrency, paymentType,
                                             level);
    return 0;
}

int sdk_sendConfigParamsRequest(lua_State*)
{
    AnalyticsClient::shared().refreshOnlineParameters();
    return 0;
}

int sdk_getIntParams(lua_State* L)
{
    std::string key = checkString(L, 1);
    int fallback = checkInt(L, 2);
    lua_pushinteger(L, AnalyticsClient::shared().intParameter(key, fallback));
    return 1;
}

int sdk_getStringParams(lua_State* L)
{
    std::string key = checkString(L, 1);
    std::string fallback = checkString(L, 2);
    // nil when the client gives no value for the key.
    std::optional<std::string> value = AnalyticsClient::shared().stringParameter(key, fallback);
    if (value) {
        lua_pushlstring(L, value->data(), value->size());
    } else {
        lua_pushnil(L);
    }
    return 1;
}

int sdk_reportError(lua_State* L)
{
    std::string title = checkString(L, 1);
    std::string content = checkString(L, 2);
    AnalyticsClient::shared().reportError(title, content);
    return 0;
}

// The final {nullptr, nullptr} row is how luaL_register finds the end of the list.
const luaL_Reg kSdkRows[] = {
    GE_LUA_ROW(sdk_showVideo),
    GE_LUA_ROW(sdk_showBanner),
    GE_LUA_ROW(sdk_hideBanner),
    GE_LUA_ROW(sdk_showInstl),
    GE_LUA_ROW(sdk_isOpen),
    GE_LUA_ROW(sdk_restore),
    GE_LUA_ROW(sdk_pay),
    GE_LUA_ROW(sdk_getVersionName),
    GE_LUA_ROW(sdk_getChannelID),
    GE_LUA_ROW(sdk_getDeviceID),
    GE_LUA_ROW(sdk_startStage),
    GE_LUA_ROW(sdk_passStage),
    GE_LUA_ROW(sdk_failStage),
    GE_LUA_ROW(sdk_setCoinCount),
    GE_LUA_ROW(sdk_addCoin),
    GE_LUA_ROW(sdk_addCoinInStage),
    GE_LUA_ROW(sdk_loginPlayer),
    GE_LUA_ROW(sdk_setPlayerLevel),
    GE_LUA_ROW(sdk_useItem),
    GE_LUA_ROW(sdk_useItemInStage),
    GE_LUA_ROW(sdk_gainItem),
    GE_LUA_ROW(sdk_gainItemInStage),
    GE_LUA_ROW(sdk_buyItemWithGold),
    GE_LUA_ROW(sdk_buyItemWithDiamond),
    GE_LUA_ROW(sdk_onEvent),
    GE_LUA_ROW(sdk_onEventLabel),
    GE_LUA_ROW(sdk_paySuccess),
    GE_LUA_ROW(sdk_paySuccessInStage),
    GE_LUA_ROW(sdk_sendConfigParamsRequest),
    GE_LUA_ROW(sdk_getIntParams),
    GE_LUA_ROW(sdk_getStringParams),
    GE_LUA_ROW(sdk_reportError),
    {nullptr, nullptr},
};

} // namespace

double amountValue(const char* text)
{
    // A null text is treated as an empty string before the e2d::Value is built from it.
    return host::doubleValue(e2d::Value(text ? text : ""));
}

int amountIntValue(const char* text)
{
    return host::intValue(e2d::Value(text ? text : ""));
}

int register_sdk_bindings(lua_State* L)
{
    // luaL_register creates or reuses the global table lib2d, adds the rows and leaves the table
    // on the stack, which is why this answers 1.
    luaL_register(L, "lib2d", kSdkRows);
    return 1;
}
