/*
 * Holds the process-wide transport and time-out cap behind one mutex. transport() creates a
 * CurlTransport on first use, so a null installed by setTransport becomes curl again on the next
 * request. sendSynchronously reads both values under the lock and then performs with no lock held,
 * so several exchanges can run at once. send runs that same path on the global queue and posts the
 * completion to the chosen executor.
 */
#include "host/http/HttpClient.h"

#include <mutex>

namespace host {
namespace http {

namespace {

struct State {
    std::mutex mutex;
    std::shared_ptr<Transport> transport;
    double maximumTimeout = 0;
};

State& state()
{
    static State* s = new State();
    return *s;
}

} // namespace

std::shared_ptr<Transport> transport()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    if (!state().transport) {
        state().transport = std::make_shared<CurlTransport>();
    }
    return state().transport;
}

void setTransport(std::shared_ptr<Transport> replacement)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().transport = std::move(replacement);
}

void setMaximumTimeout(double seconds)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().maximumTimeout = seconds;
}

namespace {

Response perform(Transport& carrier, const Request& request, double timeoutCap)
{
    // The cap applies when the request has no time-out or a longer one. With a cap of 0.5: a
    // request of 10 s or 0 runs at 0.5, and one of 0.2 keeps 0.2. A RecordingTransport is skipped
    // so tests see the request exactly as built.
    if (timeoutCap > 0 && (request.timeoutSeconds <= 0 || request.timeoutSeconds > timeoutCap) &&
        !dynamic_cast<RecordingTransport*>(&carrier)) {
        Request capped = request;
        capped.timeoutSeconds = timeoutCap;
        return carrier.perform(capped);
    }
    return carrier.perform(request);
}

} // namespace

Response sendSynchronously(const Request& request)
{
    // This reference keeps the transport alive for the whole exchange, even if setTransport
    // replaces it meanwhile.
    std::shared_ptr<Transport> carrier = transport();
    double cap;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        cap = state().maximumTimeout;
    }
    Response response = perform(*carrier, request, cap);
    // The curl transport stops receiving at the bound; a transport that hands
    // over a whole body (a test's) is held to the same bound here.
    if (request.maxBodyBytes > 0 && response.body.size() > request.maxBodyBytes) {
        // The oversized body is dropped entirely, not truncated, so callers never parse a partial
        // body.
        response.body.clear();
        response.bodyTooLarge = true;
    }
    return response;
}

void send(const Request& request, Completion completion, Executor* deliverOn)
{
    Executor* target = deliverOn ? deliverOn : &mainQueue();
    // The request is copied into the task, so the caller's request may go away at once.
    globalQueue().async([request, completion = std::move(completion), target]() mutable {
        Response response = sendSynchronously(request);
        // Without a completion the exchange still runs, but nothing is posted back.
        if (completion) {
            target->async([response = std::move(response), completion = std::move(completion)] {
                completion(response);
            });
        }
    });
}

} // namespace http
} // namespace host
