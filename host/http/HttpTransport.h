#pragma once
// Transport: what carries an HTTP exchange. HttpClient hands every request to
// the current transport: CurlTransport in the running game (libcurl, TLS
// peer and host verified), a RecordingTransport in unit tests that check the
// exact requests the SDK builds without a server.
// perform() blocks until the exchange ends; implementations may be called
// from several threads at once.

#include "host/http/HttpTypes.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace host {
namespace http {

class Transport {
public:
    virtual ~Transport() = default;
    virtual Response perform(const Request& request) = 0;
};

// libcurl through the engine's transfer code: http and https only, TLS
// verification on, redirects followed, error bodies kept, and a body past the
// request's maxBodyBytes no longer received.
class CurlTransport : public Transport {
public:
    Response perform(const Request& request) override;
    // Certificates to trust instead of the system's store (tests with a local
    // HTTPS server); empty for the system's.
    void setCaFile(const std::string& path) { _caFile = path; }

private:
    std::string _caFile;
};

// Records every request and answers from a script: a handler when one is
// set, else the queued responses in order, else a failed exchange
// ("no scripted response").
class RecordingTransport : public Transport {
public:
    using Handler = std::function<Response(const Request&)>;

    Response perform(const Request& request) override;

    void setHandler(Handler handler);
    void enqueue(const Response& response);
    std::vector<Request> requests() const;
    size_t requestCount() const;
    // Waits (real time) for at least `count` requests; false on time-out.
    bool waitForRequests(size_t count, double realSeconds = 5.0) const;
    void clear();

    // A completed 200 reply with `body`.
    static Response reply(const std::string& body, int status = 200);
    // An exchange that failed in transport.
    static Response failure(const std::string& why = "connection refused");
    static Response timeout();

private:
    mutable std::mutex _mutex;
    mutable std::condition_variable _arrived;
    Handler _handler;
    std::deque<Response> _queued;
    std::vector<Request> _requests;
};

} // namespace http
} // namespace host
