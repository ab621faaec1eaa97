/*
 * Builds the SDK's server requests and reads their replies. URLs join a servers:: base address
 * with a path, and jsonPost fills a POST whose reply body is capped at kMaxReplyBytes. sendAndRead
 * either sends synchronously or, for an empty URL, substitutes a made-up unsent response; both
 * routes end in readReply, which turns a response into a Reply with completed, answered and parsed
 * flags. Pay URLs are stricter than the others: a plain address yields an empty URL, not just a
 * warning.
 */
#include "sdk/core/SdkRequests.h"

#include "host/runtime/Json.h"
#include "host/runtime/Log.h"
#include "sdk/core/SdkServers.h"

namespace sdk {

namespace {

// Joined with the open server's address by openServerConfigRequest.
const char* const kConfigPath = "/vq/app/getCfgparam";

std::string serverURL(const std::string& base, const char* what, const std::string& path)
{
    if (!base.empty()) {
        servers::checkSecure(base, what);
    }
    return base + path;
}

} // namespace

host::http::Request jsonPost(const std::string& url, const e2d::Value& body, double timeoutSeconds,
                             const char* contentType)
{
    host::http::Request request;
    request.method = "POST";
    request.url = url;
    request.timeoutSeconds = timeoutSeconds;
    request.setHeader("Content-Type", contentType);
    request.body = host::json::write(body, true);
    // Past this cap the transport stops receiving, and readReply refuses a body flagged as too
    // large.
    request.maxBodyBytes = kMaxReplyBytes;
    return request;
}

std::string openServerURL(const std::string& path)
{
    return serverURL(servers::openServer(), "open server", path);
}

std::string adEventServerURL(const std::string& path)
{
    return serverURL(servers::adEventServer(), "ad-event server", path);
}

e2d::Value textOr(const std::optional<std::string>& value, const char* fallback)
{
    // A missing value becomes the fallback text, so the member is a string either way.
    return e2d::Value(value ? *value : std::string(fallback));
}

host::http::Request openServerConfigRequest(const e2d::ValueMap& body, double timeoutSeconds,
                                            const char* contentType)
{
    return jsonPost(openServerURL(kConfigPath), e2d::Value(body), timeoutSeconds, contentType);
}

// Unlike openServerURL, an unset or plain address gives "" rather than the bare path; senders
// treat an empty URL as not sent.
std::string payServerURL(const std::string& pathAndQuery)
{
    std::string base = servers::openServer();
    if (base.empty()) {
        host::sdkLog("== no open server is set; the pay request is not sent");
        return std::string();
    }
    if (!servers::isSecure(base)) {
        host::sdkLog("== pay requests go over https only; the open server address \"%s\" is refused", base.c_str());
        return std::string();
    }
    return base + pathAndQuery;
}

namespace detail {

host::http::Response unsentRequest()
{
    host::http::Response response;
    // Only the error is set, so readReply reads this as a failed exchange.
    response.error = "not sent: the request has no server address";
    return response;
}

} // namespace detail

Reply readReply(const host::http::Response& response, const std::string& what)
{
    Reply reply;
    reply.completed = response.completed;
    reply.answered = response.hasData();
    // Without data, parsed stays false and json stays NONE; completed still tells whether a status
    // came back.
    if (!reply.answered) {
        return reply;
    }
    // Refused before parsing, so parsed stays false and the reply reads as data that is not JSON.
    if (response.bodyTooLarge) {
        host::sdkLog("== %s reply refused: it is larger than %zu bytes", what.c_str(), kMaxReplyBytes);
        return reply;
    }
    bool tooDeep = false;
    // The parser stops at the depth bound and sets tooDeep; parsed is then false.
    reply.parsed = host::json::parse(response.body, reply.json, kMaxReplyDepth, &tooDeep);
    if (tooDeep) {
        host::sdkLog("== %s reply refused: it is nested deeper than %d levels", what.c_str(), kMaxReplyDepth);
    }
    return reply;
}

Reply sendAndRead(const host::http::Request& request, const std::string& what)
{
    // An empty URL is never handed to the transport.
    return readReply(request.url.empty() ? detail::unsentRequest() : host::http::sendSynchronously(request),
                     what);
}

} // namespace sdk
