#pragma once
// The form every request of the SDK to the maker's servers shares: a POST of
// a JSON body, pretty-printed, sent as "text/html", with the time-out its
// sender chooses; the servers' addresses joined with a request's path; and
// the open server's configuration request built on them. Stateless; any
// thread.

#include "engine/core/Value.h"
#include "host/http/HttpClient.h"
#include "host/http/HttpTypes.h"

#include <optional>
#include <string>

namespace sdk {

constexpr const char* kTextHtml = "text/html";

host::http::Request jsonPost(const std::string& url, const e2d::Value& body, double timeoutSeconds,
                             const char* contentType = kTextHtml);

// A text member of a request body: `value`, or `fallback` when there is none.
e2d::Value textOr(const std::optional<std::string>& value, const char* fallback);

// The open (or ad-event) server's address joined with `path`: just `path`
// while that server is not set, and a plain (not https) address is warned
// about once.
std::string openServerURL(const std::string& path);
std::string adEventServerURL(const std::string& path);

// The open server's configuration request ("/vq/app/getCfgparam"); the body
// names the request type in "rqType" and the answer comes in the reply's
// member of that name.
host::http::Request openServerConfigRequest(const e2d::ValueMap& body, double timeoutSeconds,
                                            const char* contentType = kTextHtml);

// The pay server's requests ("/vq/online/..."), which carry orders and
// receipts, go over https only: the open server's address joined with
// `pathAndQuery`, or "" (with a log line) when that address is not https.
std::string payServerURL(const std::string& pathAndQuery);
// Sends a pay-server request; one without a URL (refused above) is not sent
// and answers as a failed exchange. The asynchronous form delivers on the
// main loop.
host::http::Response sendPayRequestSynchronously(const host::http::Request& request);
void sendPayRequest(const host::http::Request& request, host::http::Completion completion);

} // namespace sdk
