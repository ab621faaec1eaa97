#pragma once
// The form every request of the SDK to the maker's servers shares: a POST of
// a JSON body, pretty-printed, sent as "text/html", with the time-out its
// sender chooses; the servers' addresses joined with a request's path; the
// open server's configuration request built on them; and the one way their
// replies are read: bounded in size and depth, and, for the replies that
// come back asynchronously, on the URL-loading queue with what they say
// taken in on the main loop. Stateless; any thread.

#include "engine/core/Value.h"
#include "host/http/HttpClient.h"
#include "host/http/HttpTypes.h"
#include "host/runtime/DispatchQueue.h"
#include "host/runtime/MainLoop.h"
#include "sdk/core/SdkFiles.h"

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace sdk {

constexpr const char* kTextHtml = "text/html";

// The bound of every reply of the maker's servers: a body of at most
// kMaxReplyBytes (the transport stops receiving past it) holding JSON nested
// at most kMaxReplyDepth levels (the reader stops there). The largest real
// reply, the ad configuration (a few networks and their rates), is kept
// whole in a file bounded the same way, so a reply past these could never be
// kept; the other replies carry a handful of fields a few levels deep.
constexpr size_t kMaxReplyBytes = kMaxSavedBytes;
constexpr int kMaxReplyDepth = kMaxSavedDepth;

// A POST of `body`, its reply bounded to kMaxReplyBytes.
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

// A reply of the maker's servers as read.
struct Reply {
    bool completed = false; // the exchange completed (a status came back)
    bool answered = false;  // ... with data (host::http::Response::hasData)
    bool parsed = false;    // the data is JSON within the bounds
    e2d::Value json;        // its value; NONE when not parsed
};

// Reads `response`, the reply to the request that `what` names in the log
// (its "rqType", or its path). Data past kMaxReplyBytes or nested deeper
// than kMaxReplyDepth is refused before it is built, with one line "== <what>
// reply refused: it is ...", and reads as data that is not JSON: each
// sender's path for a malformed reply follows.
Reply readReply(const host::http::Response& response, const std::string& what);

// Sends `request`, blocking until its reply, and reads that reply as
// readReply does. A request without a URL (a server address refused or not
// set) is not sent and reads as a failed exchange.
Reply sendAndRead(const host::http::Request& request, const std::string& what);

namespace detail {

// The completion that reads a reply where it runs and hands what `take`
// keeps of it to `apply` on the main loop.
template <class Take, class Apply>
host::http::Completion readThenApply(std::string what, Take take, Apply apply)
{
    return [what = std::move(what), take = std::move(take),
            apply = std::move(apply)](const host::http::Response& response) mutable {
        using Taken = std::decay_t<std::invoke_result_t<Take&, const Reply&>>;
        // The parsed document and the body end here, off the main loop.
        auto taken = std::make_shared<Taken>(take(readReply(response, what)));
        host::MainLoop::main().post([taken, apply] { apply(*taken); });
    };
}

host::http::Response unsentRequest();

} // namespace detail

// Sends `request` and reads its reply on the URL-loading queue, so that no
// reply holds a frame: `take` (on that queue) gets the Reply and returns what
// `apply` needs, small values, never the document; `apply` then runs with it
// on the main loop.
template <class Take, class Apply>
void sendReadingOffTheFrame(const host::http::Request& request, std::string what, Take take, Apply apply)
{
    host::http::send(request, detail::readThenApply(std::move(what), std::move(take), std::move(apply)),
                     &host::urlLoadingQueue());
}

// The same for a pay-server request: one without a URL (refused by
// payServerURL) is not sent and reads as a failed exchange.
template <class Take, class Apply>
void sendPayRequest(const host::http::Request& request, std::string what, Take take, Apply apply)
{
    if (!request.url.empty()) {
        sendReadingOffTheFrame(request, std::move(what), std::move(take), std::move(apply));
        return;
    }
    host::urlLoadingQueue().async(
        [complete = detail::readThenApply(std::move(what), std::move(take), std::move(apply))] {
            complete(detail::unsentRequest());
        });
}

} // namespace sdk
