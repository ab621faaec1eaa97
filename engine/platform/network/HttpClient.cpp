/*
 * Runs each HTTP request on a thread of its own and hands the response back on the main thread.
 * sendOnOwnThread copies the request, the scheduler and the settings into a Transfer, and loads
 * the cookie jar before the thread starts. The thread runs processResponse, which builds an
 * HttpTransferRequest, performs it and fills the response. It then posts deliver, which calls the
 * request's callback and drops the references the send took. The static cookieStore is shared by
 * all request threads and is only touched under cookieMutex().
 */
#include "engine/platform/network/HttpClient.h"

#include "engine/core/AutoreleasePool.h"
#include "engine/core/Log.h"
#include "engine/core/Scheduler.h"
#include "engine/core/StringUtils.h"
#include "engine/platform/linux/HttpTransfer.h"
#include "engine/platform/network/HttpCookie.h"
#include "engine/platform/network/HttpRequest.h"
#include "engine/platform/network/HttpResponse.h"

#include <strings.h>

#include <ctime>
#include <mutex>
#include <system_error>
#include <thread>

namespace e2d::network {

std::string HttpClient::cookieFilename;
std::string HttpClient::sslCaFilename;
// Null until loadCookieStore first runs; it is replaced rather than cleared when cookieFilename
// changes.
std::unique_ptr<HttpCookie> HttpClient::cookieStore;

namespace {

// Null until getInstance and again after the destructor; deliver passes it on, so callbacks can
// receive null.
HttpClient* s_instance = nullptr;

// Only a default: a caller's Content-Type line replaces its value through setField.
const char* const kPutContentType = "application/x-www-form-urlencoded";

// Guards HttpClient::cookieStore, which request threads read and update.
std::mutex& cookieMutex()
{
    // A function-local static is built on first use, so it exists whichever thread or static
    // destructor reaches it first.
    static std::mutex mutex;
    return mutex;
}

// std::thread throws std::system_error when the system cannot start a thread; detaching lets the
// thread outlive this call, holding its own copy of the Transfer.
bool startDetachedThread(std::function<void()> work, std::string* error)
{
    try {
        std::thread(std::move(work)).detach();
        return true;
    } catch (const std::system_error& failure) {
        *error = failure.what();
        return false;
    }
}

// Called only from sendOnOwnThread; setThreadLauncher swaps it.
HttpClient::ThreadLauncher s_threadLauncher = startDetachedThread;

const char* methodName(HttpRequest::Type type)
{
    switch (type) {
    case HttpRequest::Type::GET:
        return "GET";
    case HttpRequest::Type::POST:
        return "POST";
    case HttpRequest::Type::PUT:
        return "PUT";
    case HttpRequest::Type::DELETE:
        return "DELETE";
    default:
        // UNKNOWN and any other number the game passes through land here; processResponse then
        // sends GET.
        return nullptr;
    }
}

// The status text of the head's first line: the standard reason phrase, or
// the name of the code's class for codes without one.
const char* statusText(long code)
{
    switch (code) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Content";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 511: return "Network Authentication Required";
    default:
        break;
    }
    // The fallback for unlisted codes, e.g. 418 gives 418 / 100 = 4, "Client Error"; -1 or 99 give
    // 0, "Unknown".
    switch (code / 100) {
    case 1: return "Informational";
    case 2: return "Success";
    case 3: return "Redirection";
    case 4: return "Client Error";
    case 5: return "Server Error";
    default: return "Unknown";
    }
}

// Sets a header field the way a header dictionary does: a name that is set
// already (in any case) keeps its place and takes the new value.
void setField(std::vector<HttpHeaderField>* fields, const std::string& name, const std::string& value)
{
    // The first spelling of the name is kept: "Content-Type" set first and "content-type: x" later
    // leaves "Content-Type" with value " x".
    for (HttpHeaderField& field : *fields) {
        if (strcasecmp(field.first.c_str(), name.c_str()) == 0) {
            field.second = value;
            return;
        }
    }
    fields->emplace_back(name, value);
}

// The request's fields: PUT's default content type, then the caller's lines,
// each split at its first ':' (a line without one is both name and value).
std::vector<HttpHeaderField> requestFields(const HttpRequest& request)
{
    std::vector<HttpHeaderField> fields;
    if (request.getRequestType() == HttpRequest::Type::PUT) {
        setField(&fields, "Content-Type", kPutContentType);
    }
    for (const std::string& line : request.getHeaders()) {
        if (line.find_first_of("\r\n") != std::string::npos) {
            // A line break would smuggle further fields or a second request in.
            e2d::log("HttpClient: header line with a line break not sent to %s", request.getUrl().c_str());
            continue;
        }
        // The value keeps everything after the colon, leading space included; "X-Flag" with no
        // colon becomes name and value "X-Flag", and ":abc" has an empty name and is dropped
        // below.
        size_t colon = line.find(':');
        std::string name = colon == std::string::npos ? line : line.substr(0, colon);
        std::string value = colon == std::string::npos ? line : line.substr(colon + 1);
        if (name.empty()) {
            e2d::log("HttpClient: header line without a name not sent to %s", request.getUrl().c_str());
            continue;
        }
        setField(&fields, name, value);
    }
    return fields;
}

// The head handed to scripts: the status line, then one line per field; a
// field that came more than once gets its values joined by ", ".
std::string headerText(long code, const std::vector<HttpHeaderField>& received)
{
    // Merges while keeping first-seen order and the first spelling, e.g. "Set-Cookie: a=1" and
    // "set-cookie: b=2" become "Set-Cookie: a=1, b=2".
    std::vector<HttpHeaderField> fields;
    for (const HttpHeaderField& field : received) {
        bool merged = false;
        for (HttpHeaderField& existing : fields) {
            if (strcasecmp(existing.first.c_str(), field.first.c_str()) == 0) {
                existing.second += ", " + field.second;
                merged = true;
                break;
            }
        }
        if (!merged) {
            fields.push_back(field);
        }
    }
    // The version is always written as 1.1, e.g. "HTTP/1.1 404 Not Found\n".
    std::string text = StringUtils::format("HTTP/1.1 %ld %s\n", code, statusText(code));
    for (const HttpHeaderField& field : fields) {
        text += field.first + ": " + field.second + "\n";
    }
    // Never empty here, since the status line ends in '\n'; dropping the last newline leaves the
    // head without a final one.
    text.pop_back();
    return text;
}

} // namespace

// Everything a request's thread needs, copied on the main thread at the send.
struct HttpClient::Transfer {
    HttpRequest* request = nullptr;   // retained by the send
    HttpResponse* response = nullptr; // created by the send
    Scheduler* scheduler = nullptr;   // retained by the send
    // 0 means no limit.
    long timeoutSeconds = 0;
    // A copy, so the thread never reads the static settings that the main thread may change.
    std::string caFile;
    // Fixed at the send; processResponse relies on the jar loaded then.
    bool useCookies = false;
};

HttpClient* HttpClient::getInstance()
{
    if (!s_instance) {
        // With nothrow, an allocation failure gives callers null instead of an exception.
        s_instance = new (std::nothrow) HttpClient();
    }
    return s_instance;
}

void HttpClient::destroyInstance()
{
    // The destructor resets s_instance, so the next getInstance builds a new client.
    delete s_instance;
}

HttpClient::~HttpClient()
{
    if (s_instance == this) {
        s_instance = nullptr;
    }
    if (!cookieFilename.empty()) {
        // Request threads may still be using the jar, so it is written under its lock.
        // loadCookieStore makes sure a jar exists even when nothing was sent, so earlier cookies
        // survive the write.
        std::lock_guard<std::mutex> lock(cookieMutex());
        loadCookieStore();
        cookieStore->writeFile();
    }
    // Only the client's own reference; each running transfer still holds the scheduler it was sent
    // with.
    E2D_SAFE_RELEASE(_scheduler);
}

void HttpClient::setScheduler(Scheduler* scheduler)
{
    // Retaining first keeps a scheduler passed in again from reaching zero between the two calls.
    E2D_SAFE_RETAIN(scheduler);
    E2D_SAFE_RELEASE(_scheduler);
    _scheduler = scheduler;
}

void HttpClient::setThreadLauncher(ThreadLauncher launcher)
{
    s_threadLauncher = launcher ? launcher : startDetachedThread;
}

void HttpClient::loadCookieStore()
{
    // The same file keeps the in-memory jar, whose updates have not been written yet.
    if (cookieStore && cookieStore->getCookieFileName() == cookieFilename) {
        return;
    }
    if (cookieStore) {
        // Saves the old jar to its own file before a new file's jar replaces it.
        cookieStore->writeFile(); // the jar of the previous file
    }
    // Load what earlier runs stored, so that writing the jar back keeps it.
    cookieStore = std::make_unique<HttpCookie>(cookieFilename);
    cookieStore->readFile();
}

void HttpClient::sendOnOwnThread(HttpRequest* request)
{
    if (!request) {
        return;
    }
    // Without a scheduler the response could never reach the main thread, so nothing is retained
    // or started.
    if (!_scheduler) {
        e2d::log("HttpClient: no scheduler to deliver the response, request to %s not sent", request->getUrl().c_str());
        return;
    }
    // Every reference count changes here and in deliver(), on the main thread;
    // the request's thread only fills the response.
    Transfer transfer;
    transfer.request = request;
    request->retain();
    transfer.response = new HttpResponse(request);
    transfer.scheduler = _scheduler;
    _scheduler->retain();
    // A negative time-out becomes 0, no limit.
    transfer.timeoutSeconds = _timeoutForConnect > 0 ? _timeoutForConnect : 0;
    transfer.caFile = sslCaFilename;
    transfer.useCookies = !cookieFilename.empty();
    if (transfer.useCookies) {
        // Loaded here, on the main thread, so that processResponse finds cookieStore non-null when
        // useCookies is true.
        std::lock_guard<std::mutex> lock(cookieMutex());
        loadCookieStore();
    }

    std::string error;
    // The lambda copies the Transfer's raw pointers; copying changes no reference count, so the
    // retains above are the only ones to balance.
    if (!s_threadLauncher([transfer] { networkThreadAlone(transfer); }, &error)) {
        e2d::log("HttpClient: thread constructor failed (%s), request to %s not sent", error.c_str(),
                 request->getUrl().c_str());
        // Succeed stays false from the constructor, and the failure still goes through deliver on
        // a later update, never from inside this call.
        transfer.response->setErrorBuffer("thread constructor failed: " + error);
        transfer.response->setResponseCode(-1);
        transfer.scheduler->postToMainThread([transfer] { deliver(transfer); });
    }
}

void HttpClient::networkThreadAlone(const Transfer& transfer)
{
    processResponse(transfer.response, transfer);
    // The Transfer is copied once more into the posted task, since the thread's own copy dies when
    // its function returns.
    transfer.scheduler->postToMainThread([transfer] { deliver(transfer); });
}

void HttpClient::deliver(const Transfer& transfer)
{
    HttpRequest* request = transfer.request;
    if (request->getCallback()) {
        // s_instance, not the sender: null if the client was destroyed meanwhile.
        request->getCallback()(s_instance, transfer.response);
    } else if (request->getTarget() && request->getSelector()) {
        (request->getTarget()->*request->getSelector())(s_instance, transfer.response);
    }
    // If the callback retained the response, it lives on together with the request it retains.
    transfer.response->release();
    request->release();
    // This runs inside the scheduler's own update: let it go after the frame.
    transfer.scheduler->autorelease();
}

void HttpClient::processResponse(HttpResponse* response, const Transfer& transfer)
{
    // Valid because the send retained the request until deliver.
    const HttpRequest& request = *transfer.request;
    const HttpRequest::Type type = request.getRequestType();
    const char* method = methodName(type);

    HttpTransferRequest out;
    out.method = method ? method : "GET";
    out.url = request.getUrl();
    out.headers = requestFields(request);
    // GET and DELETE never send a body, even when one is set.
    const bool sendsBody = type == HttpRequest::Type::POST || type == HttpRequest::Type::PUT;
    if (sendsBody && request.getRequestDataSize() > 0) {
        out.body = request.getRequestData();
        out.bodySize = request.getRequestDataSize();
    }
    out.timeoutSeconds = transfer.timeoutSeconds;
    out.caFile = transfer.caFile;
    if (transfer.useCookies) {
        std::lock_guard<std::mutex> lock(cookieMutex());
        // The pointer points into the jar, so the line is built before the lock is released. Only
        // the first matching record is offered.
        const HttpCookie::CookieRecord* cookie = cookieStore->getMatchCookie(out.url);
        // The shared store decides from domain, path and the secure flag
        // whether this request carries the cookie.
        if (cookie && !cookie->domain.empty()) {
            // A Netscape cookie-file line with the tail-match column always TRUE, e.g.
            // "example.com\tTRUE\t/\tFALSE\t0\tsid\tabc".
            out.cookieLine = cookie->domain + "\tTRUE\t" + (cookie->path.empty() ? "/" : cookie->path) + '\t' +
                             (cookie->secure ? "TRUE" : "FALSE") + '\t' + cookie->expires + '\t' + cookie->name +
                             '\t' + cookie->value;
        }
    }

    HttpTransferResult result;
    // A failed transfer leaves head and body empty and carries the transfer's error text.
    if (!HttpTransfer::perform(out, &result)) {
        response->setErrorBuffer(result.error);
        response->setResponseCode(-1);
        response->setSucceed(false);
        return;
    }
    response->setResponseCode(result.statusCode);
    if (transfer.useCookies) {
        // One timestamp for every Set-Cookie field, so each Max-Age counts from the same instant.
        const time_t now = std::time(nullptr);
        for (const HttpHeaderField& field : result.headers) {
            HttpCookie::CookieRecord cookie;
            if (strcasecmp(field.first.c_str(), "Set-Cookie") == 0 &&
                HttpCookie::recordFromSetCookie(field.second, out.url, now, &cookie)) {
                // The lock is taken per cookie, after parsing, so other threads wait only for the
                // update.
                std::lock_guard<std::mutex> lock(cookieMutex());
                cookieStore->updateOrAddCookie(cookie);
            }
        }
    }
    const std::string head = headerText(result.statusCode, result.headers);
    response->setResponseHeader(std::vector<char>(head.begin(), head.end()));
    response->setResponseData(std::move(result.body));
    // Succeeds for every status code once the transfer itself completed.
    response->setSucceed(true);
}

} // namespace e2d::network
