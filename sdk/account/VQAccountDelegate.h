#pragma once
// VQAccountDelegate: what the account SDK tells its host (the payment channel
// in use): a login, a registration, the user centre opening and closing, a
// log-out. Every callback has an empty default, which stands for "does not
// answer this message": implementers override the ones they handle.
// Callbacks come on the main loop unless their sender says otherwise.

#include "engine/core/Value.h"

class VQAccountDelegate {
public:
    virtual ~VQAccountDelegate() = default;

    // The account service's whole reply to the successful login or
    // registration; its "user" → "a" is the account's id.
    virtual void LoginSuccessCallBack(const e2d::Value& reply) {}
    // The reply to a successful registration (sent before LoginSuccessCallBack).
    virtual void RegisterSuccess(const e2d::Value& reply) {}
    virtual void CenterDidShowCallBack() {}
    virtual void CenterDidCloseCallBack() {}
    virtual void LogOffCallBack() {}
};
