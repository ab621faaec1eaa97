#pragma once
// VQPayDelegate: what the payment side tells its delegate (the SDK facade):
// a channel's start finished or failed, a purchase or restore succeeded or
// failed, and the account SDK's messages, which the channel in use relays.
// Every message has an empty default that stands for "does not answer it".
// Messages come on the main loop.

#include "engine/core/Value.h"
#include "sdk/core/VQError.h"
#include "sdk/core/VQPayParams.h"

#include <optional>

class VQPayDelegate {
public:
    virtual ~VQPayDelegate() = default;

    // The store's product ids (in-app purchase), the social payment app id
    // (platform pay), or none.
    virtual void PayInitDidFinished(const std::optional<e2d::ValueVector>& result) {}
    virtual void PayInitDidFailed(const VQError& error) {}
    virtual void paySuccessWithProduct(const VQPayParamsPtr& product) {}
    virtual void payFailedWithProduct(const VQPayParamsPtr& product) {}
    virtual void RegisterSuccess(const e2d::Value& reply) {}
    virtual void LoginSuccessCallBack(const e2d::Value& reply) {}
    virtual void LoginFailed() {}
    virtual void Logout() {}
    virtual void CenterDidCloseCallBack() {}
    virtual void CenterDidShowCallBack() {}
};
