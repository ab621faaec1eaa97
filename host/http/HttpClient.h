#pragma once
// The SDK's way to the network: requests go to the current Transport (curl
// unless a test installs another), synchronously on the calling thread or
// asynchronously on the worker pool with the completion run on a queue of the
// caller's choice (the main loop by default).
//
// A maximum time-out may be set for tests, so that time-out paths run in well
// under the 10-30 s the SDK asks for; requests keep their own time-out as
// built (a recording transport sees it unchanged).
// Any thread.

#include "host/http/HttpTransport.h"
#include "host/runtime/DispatchQueue.h"

#include <functional>
#include <memory>

namespace host {
namespace http {

using Completion = std::function<void(const Response&)>;

// Blocks the calling thread until the exchange ends. A body past the
// request's maxBodyBytes comes back refused (Response::bodyTooLarge), from
// any transport.
Response sendSynchronously(const Request& request);
// Runs the exchange on the worker pool, then `completion` on `deliverOn`
// (the main loop when null).
void send(const Request& request, Completion completion, Executor* deliverOn = nullptr);

// Null puts back the curl transport.
void setTransport(std::shared_ptr<Transport> transport);
std::shared_ptr<Transport> transport();
// Caps every exchange's time-out at `seconds` when above 0 (tests).
void setMaximumTimeout(double seconds);

} // namespace http
} // namespace host
