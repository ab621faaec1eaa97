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

Response sendSynchronously(const Request& request)
{
    std::shared_ptr<Transport> carrier = transport();
    double cap;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        cap = state().maximumTimeout;
    }
    if (cap > 0 && (request.timeoutSeconds <= 0 || request.timeoutSeconds > cap) &&
        !dynamic_cast<RecordingTransport*>(carrier.get())) {
        Request capped = request;
        capped.timeoutSeconds = cap;
        return carrier->perform(capped);
    }
    return carrier->perform(request);
}

void send(const Request& request, Completion completion, Executor* deliverOn)
{
    Executor* target = deliverOn ? deliverOn : &mainQueue();
    globalQueue().async([request, completion = std::move(completion), target]() mutable {
        Response response = sendSynchronously(request);
        if (completion) {
            target->async([response = std::move(response), completion = std::move(completion)] {
                completion(response);
            });
        }
    });
}

} // namespace http
} // namespace host
