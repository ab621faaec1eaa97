/*
 * CurlTransport turns a Request into the engine's transfer request and turns the transfer result
 * back into a Response. RecordingTransport keeps every request in arrival order under one mutex,
 * wakes waiters on each arrival, and answers from its script. The scripted handler is copied under
 * the lock and called after the lock is released, so a handler may call requests() or enqueue() on
 * the same transport. reply, failure and timeout build the canned responses that tests enqueue or
 * return.
 */
#include "host/http/HttpTransport.h"

#include "engine/platform/linux/HttpTransfer.h"

#include <chrono>
#include <cmath>
#include <curl/curl.h>

namespace host {
namespace http {

Response CurlTransport::perform(const Request& request)
{
    e2d::network::HttpTransferRequest transfer;
    transfer.method = request.method;
    transfer.url = request.url;
    transfer.headers = request.headers;
    // This points into request.body, which stays valid because the transfer below blocks until the
    // exchange ends.
    transfer.body = request.body.data();
    transfer.bodySize = request.body.size();
    transfer.caFile = _caFile;
    transfer.keepErrorBodies = true;
    transfer.maxBodyBytes = request.maxBodyBytes;
    if (request.timeoutSeconds > 0) {
        // Seconds are rounded to milliseconds with a floor of 1. Example: 0.0004 s rounds to 0 and
        // is sent as 1 ms rather than 0. A time-out of zero or less leaves the transfer's default.
        transfer.timeoutMilliseconds = std::max(1L, static_cast<long>(std::lround(request.timeoutSeconds * 1000.0)));
    }
    e2d::network::HttpTransferResult result;
    e2d::network::HttpTransfer::perform(transfer, &result);

    Response response;
    response.completed = result.completed;
    response.error = result.error;
    response.status = static_cast<int>(result.statusCode);
    response.headers = std::move(result.headers);
    response.body.assign(result.body.begin(), result.body.end());
    response.bodyTooLarge = result.bodyTooLarge;
    // libcurl words a time-out as "Operation timed out after ..."; keep a flag
    // so callers need not read the text.
    response.timedOut = !result.completed && result.error.find("timed out") != std::string::npos;
    return response;
}

Response RecordingTransport::perform(const Request& request)
{
    Handler handler;
    // This answer stands when no handler is set and the queue is empty.
    Response response = failure("no scripted response");
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _requests.push_back(request);
        // Waiters are woken as soon as the request is recorded, before its response is chosen.
        _arrived.notify_all();
        if (_handler) {
            handler = _handler;
        } else if (!_queued.empty()) {
            response = _queued.front();
            _queued.pop_front();
        }
    }
    if (handler) {
        response = handler(request);
    }
    return response;
}

void RecordingTransport::setHandler(Handler handler)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _handler = std::move(handler);
}

void RecordingTransport::enqueue(const Response& response)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _queued.push_back(response);
}

std::vector<Request> RecordingTransport::requests() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _requests;
}

size_t RecordingTransport::requestCount() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _requests.size();
}

bool RecordingTransport::waitForRequests(size_t count, double realSeconds) const
{
    std::unique_lock<std::mutex> lock(_mutex);
    // The predicate guards against spurious wake-ups, and it returns true at once when `count`
    // requests have already arrived.
    return _arrived.wait_for(lock, std::chrono::duration<double>(realSeconds),
                             [&] { return _requests.size() >= count; });
}

void RecordingTransport::clear()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _requests.clear();
    _queued.clear();
    // The handler is dropped too, so unscripted requests fail with "no scripted response" again.
    _handler = nullptr;
}

Response RecordingTransport::reply(const std::string& body, int status)
{
    Response response;
    response.completed = true;
    response.status = status;
    response.body = body;
    return response;
}

Response RecordingTransport::failure(const std::string& why)
{
    Response response;
    response.error = why;
    return response;
}

Response RecordingTransport::timeout()
{
    Response response = failure("timed out");
    // The error text contains "timed out", as the curl path's text does, so both paths look alike
    // to callers.
    response.timedOut = true;
    return response;
}

} // namespace http
} // namespace host
