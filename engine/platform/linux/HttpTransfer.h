#pragma once
// HttpTransfer: one HTTP or HTTPS exchange through libcurl, run to its end on
// the calling thread. HttpClient builds the request from an HttpRequest and
// turns the result into an HttpResponse; this class only moves bytes.
//
// Every transfer verifies the server's certificate chain and host name (against
// the system's certificate store, or the one file named in caFile), follows
// redirects, decodes compressed bodies and takes part in one process-wide
// cookie store, in memory, shared by all transfers.
// Any thread; each transfer uses its own handle.

#include <string>
#include <utility>
#include <vector>

namespace e2d::network {

using HttpHeaderField = std::pair<std::string, std::string>; // name, value

struct HttpTransferRequest {
    std::string method = "GET"; // "GET", "POST", "PUT" or "DELETE"
    std::string url;
    // Sent in this order after the transfer's own fields, replacing those of
    // the same name. An empty value sends the field with no value.
    std::vector<HttpHeaderField> headers;
    // Body bytes (not owned; they must outlive perform()). POST and PUT only.
    const char* body = nullptr;
    size_t bodySize = 0;
    // The whole transfer's limit in seconds, connecting included; 0 for none.
    long timeoutSeconds = 0;
    // The same limit in milliseconds; when above 0 it takes the place of
    // timeoutSeconds.
    long timeoutMilliseconds = 0;
    // Keep the body of a reply whose status is not 2xx as well (by default the
    // transfer stops reading once such a head has arrived).
    bool keepErrorBodies = false;
    // The most body bytes (as decoded) to take; 0 for no limit. A reply that
    // announces more, or sends more, stops being received there
    // (HttpTransferResult::bodyTooLarge).
    size_t maxBodyBytes = 0;
    // PEM file of the certificates to trust instead of the system's store.
    std::string caFile;
    // A cookie to place in the shared store before the transfer: the seven
    // fields of a cookie-file line (domain, tail match, path, secure, expires,
    // name, value) joined by TABs. Empty for none.
    std::string cookieLine;
};

struct HttpTransferResult {
    bool completed = false; // false: error holds the reason
    std::string error;
    long statusCode = 0;
    // The fields of the final response (after redirects), in the order they
    // arrived; repeated names stay separate.
    std::vector<HttpHeaderField> headers;
    // The body when the status is 200-299. For other codes the transfer stops
    // reading once the head has arrived and the body stays empty, unless the
    // request asked to keep error bodies.
    std::vector<char> body;
    // The body passed the request's maxBodyBytes: the transfer stopped there,
    // `body` is empty, and the exchange still counts as completed (the server
    // answered; statusCode and headers are its).
    bool bodyTooLarge = false;
};

class HttpTransfer {
public:
    // Runs the exchange and fills `result`. Answers result->completed.
    static bool perform(const HttpTransferRequest& request, HttpTransferResult* result);
};

} // namespace e2d::network
