#pragma once
// One HTTP exchange as the SDK sees it: the request it builds (method, URL,
// header fields, body, time-out) and what came back (whether the exchange
// completed, the status, header fields and body bytes). A reply with a
// status other than 2xx still completes and keeps its body, as with the
// platform's URL loading; only a transport failure (no connection, time-out,
// refused certificate) leaves `completed` false. A request may bound the
// reply's body: one past the bound is refused, not kept.

#include <string>
#include <utility>
#include <vector>

namespace host {
namespace http {

using HeaderField = std::pair<std::string, std::string>;

struct Request {
    std::string method = "GET";
    std::string url;
    std::vector<HeaderField> headers;
    std::string body;
    double timeoutSeconds = 60.0; // the platform's default
    // The most body bytes the reply may carry; 0 for no limit. Past it the
    // exchange stops receiving and the reply comes back refused
    // (Response::bodyTooLarge).
    size_t maxBodyBytes = 0;

    // Sets (or replaces) a header field.
    void setHeader(const std::string& name, const std::string& value);
    std::string header(const std::string& name) const;
};

struct Response {
    bool completed = false;
    bool timedOut = false; // the failure was the time-out
    std::string error;     // why it did not complete
    int status = 0;
    std::vector<HeaderField> headers;
    std::string body;
    // The body passed the request's maxBodyBytes: `body` is empty, yet data
    // did come back (the exchange completed).
    bool bodyTooLarge = false;

    // True when data came back: the exchange completed with a body (one that
    // was refused for its size included).
    bool hasData() const { return completed && (!body.empty() || bodyTooLarge); }
};

// `url` followed by "?" (or "&" when it has a query) and the parameters,
// each name and value percent-encoded.
std::string withQuery(const std::string& url, const std::vector<HeaderField>& parameters);
// Percent-encodes everything but unreserved characters (RFC 3986).
std::string percentEncode(const std::string& text);
// Turns each "%XX" (two hexadecimal digits) into its byte; a "%" not
// followed by two such digits stays as it is, and so does "+".
std::string percentDecode(const std::string& text);
// The name=value pairs of a query ("a=1&b=x%20y"), each side percent-decoded,
// in order; a part without "=" is a name with an empty value; empty parts
// are skipped.
std::vector<HeaderField> parseQuery(const std::string& query);

} // namespace http
} // namespace host
