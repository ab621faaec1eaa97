#include "engine/platform/linux/HttpTransfer.h"

#include "engine/platform/linux/CurlGlobal.h"
#include "engine/platform/linux/CurlTransferOptions.h"

#include <curl/curl.h>
#include <strings.h>

#include <cstring>
#include <mutex>

namespace e2d::network {

namespace {

// The process-wide cookie store that all transfers share, like a platform's
// shared cookie storage. Created on first use, lives as long as the process.
struct SharedCookies {
    CURLSH* share = nullptr;
    std::mutex locks[CURL_LOCK_DATA_LAST];
};

void lockShared(CURL*, curl_lock_data data, curl_lock_access, void* user)
{
    static_cast<SharedCookies*>(user)->locks[data].lock();
}

void unlockShared(CURL*, curl_lock_data data, void* user)
{
    static_cast<SharedCookies*>(user)->locks[data].unlock();
}

// Initialises libcurl once per process and builds the shared cookie store.
SharedCookies* sharedCookies()
{
    static std::once_flag once;
    static SharedCookies* cookies = nullptr;
    std::call_once(once, [] {
        initialiseCurlOnce();
        cookies = new SharedCookies();
        cookies->share = curl_share_init();
        if (cookies->share) {
            curl_share_setopt(cookies->share, CURLSHOPT_LOCKFUNC, lockShared);
            curl_share_setopt(cookies->share, CURLSHOPT_UNLOCKFUNC, unlockShared);
            curl_share_setopt(cookies->share, CURLSHOPT_USERDATA, cookies);
            curl_share_setopt(cookies->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        }
    });
    return cookies;
}

std::string trimmed(const char* begin, const char* end)
{
    while (begin < end && (*begin == ' ' || *begin == '\t')) {
        ++begin;
    }
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r' || end[-1] == '\n')) {
        --end;
    }
    return std::string(begin, end);
}

struct TransferState {
    CURL* handle = nullptr;
    HttpTransferResult* result = nullptr;
    bool keepErrorBodies = false;
    size_t maxBodyBytes = 0;
    bool skippedBody = false; // we stopped reading a non-2xx body
};

// Collects the head of each response; a new status line (an interim 100, a
// redirect, a proxy's answer) starts the collection over, so what remains is
// the final response's head.
size_t onHeaderLine(char* buffer, size_t size, size_t count, void* user)
{
    auto* state = static_cast<TransferState*>(user);
    const size_t length = size * count;
    const char* end = buffer + length;
    std::vector<HttpHeaderField>& headers = state->result->headers;
    if (length >= 5 && std::string(buffer, 5) == "HTTP/") {
        headers.clear();
    } else if (length > 0 && (buffer[0] == ' ' || buffer[0] == '\t')) {
        std::string more = trimmed(buffer, end);
        if (!headers.empty() && !more.empty()) {
            headers.back().second += " " + more; // a folded continuation line
        }
    } else {
        const char* colon = static_cast<const char*>(memchr(buffer, ':', length));
        if (colon) {
            headers.emplace_back(std::string(const_cast<const char*>(buffer), colon), trimmed(colon + 1, end));
        }
    }
    return length;
}

size_t onBodyBytes(char* data, size_t size, size_t count, void* user)
{
    auto* state = static_cast<TransferState*>(user);
    long code = 0;
    curl_easy_getinfo(state->handle, CURLINFO_RESPONSE_CODE, &code);
    if ((code < 200 || code > 299) && !state->keepErrorBodies) {
        // Only a success carries a body for the caller: stop the transfer here.
        state->skippedBody = true;
        return 0;
    }
    std::vector<char>& body = state->result->body;
    if (state->maxBodyBytes > 0 && size * count > state->maxBodyBytes - body.size()) {
        // Past the limit: nothing of it is kept, and no more is received.
        state->result->bodyTooLarge = true;
        return 0;
    }
    body.insert(body.end(), data, data + size * count);
    return size * count;
}

bool hasHeader(const std::vector<HttpHeaderField>& headers, const char* name)
{
    for (const HttpHeaderField& field : headers) {
        if (strcasecmp(field.first.c_str(), name) == 0) {
            return true;
        }
    }
    return false;
}

curl_slist* buildHeaderList(const std::vector<HttpHeaderField>& headers)
{
    curl_slist* list = nullptr;
    // libcurl asks larger uploads to wait for "100 Continue"; the engine's
    // requests never wait.
    if (!hasHeader(headers, "Expect")) {
        list = curl_slist_append(list, "Expect:");
    }
    for (const HttpHeaderField& field : headers) {
        // "Name:" alone would remove the field; "Name;" sends it empty.
        bool blank = field.second.find_first_not_of(" \t") == std::string::npos;
        std::string line = blank ? field.first + ";" : field.first + ":" + field.second;
        curl_slist* grown = curl_slist_append(list, line.c_str());
        if (!grown) {
            curl_slist_free_all(list);
            return nullptr;
        }
        list = grown;
    }
    return list;
}

} // namespace

bool HttpTransfer::perform(const HttpTransferRequest& request, HttpTransferResult* result)
{
    *result = HttpTransferResult();
    SharedCookies* cookies = sharedCookies();
    CURL* handle = curl_easy_init();
    if (!handle) {
        result->error = "cannot create a transfer handle";
        return false;
    }
    char errorText[CURL_ERROR_SIZE] = {};
    TransferState state;
    state.handle = handle;
    state.result = result;
    state.keepErrorBodies = request.keepErrorBodies;
    state.maxBodyBytes = request.maxBodyBytes;

    // The options whose failure must stop the transfer (the target, the
    // allowed protocols, the TLS checks) set `setup`; so does a failed
    // header list below.
    CURLcode setup = setCommonTransferOptions(handle, request.url, request.caFile, errorText);
    auto require = [&setup](CURLcode code) {
        if (setup == CURLE_OK) {
            setup = code;
        }
    };
    if (request.timeoutMilliseconds > 0) {
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, request.timeoutMilliseconds);
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, request.timeoutMilliseconds);
    } else if (request.timeoutSeconds > 0) {
        curl_easy_setopt(handle, CURLOPT_TIMEOUT, request.timeoutSeconds);
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, request.timeoutSeconds);
    }
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
    if (request.maxBodyBytes > 0) {
        // A reply whose announced length is past the limit ends before its body
        // comes; onBodyBytes bounds the others (no length, or compressed).
        curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBodyBytes));
    }
    if (cookies->share) {
        curl_easy_setopt(handle, CURLOPT_SHARE, cookies->share);
    }
    curl_easy_setopt(handle, CURLOPT_COOKIEFILE, ""); // cookie engine on, no file
    if (!request.cookieLine.empty()) {
        curl_easy_setopt(handle, CURLOPT_COOKIELIST, request.cookieLine.c_str());
    }

    if (request.method == "GET") {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "POST" || request.method == "PUT") {
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body ? request.bodySize : 0));
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body ? request.body : "");
        if (request.method == "PUT") {
            curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "PUT");
        }
    } else {
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    // The list always holds a line, so null means it could not be built.
    curl_slist* headerList = buildHeaderList(request.headers);
    require(headerList ? CURLE_OK : CURLE_OUT_OF_MEMORY);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headerList);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, onHeaderLine);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &state);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, onBodyBytes);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &state);

    CURLcode code = setup != CURLE_OK ? setup : curl_easy_perform(handle);
    if (code == CURLE_WRITE_ERROR && state.skippedBody) {
        code = CURLE_OK; // stopped on purpose after the head of a non-2xx reply
    }
    if ((code == CURLE_WRITE_ERROR && result->bodyTooLarge) || code == CURLE_FILESIZE_EXCEEDED) {
        result->bodyTooLarge = true;
        code = CURLE_OK; // stopped on purpose: the reply is refused, not lost
    }
    if (code == CURLE_OK) {
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &result->statusCode);
        if (((result->statusCode < 200 || result->statusCode > 299) && !request.keepErrorBodies) ||
            result->bodyTooLarge) {
            result->body.clear();
        }
        result->completed = true;
    } else {
        result->error = errorText[0] ? errorText : curl_easy_strerror(code);
        result->headers.clear();
        result->body.clear();
    }
    curl_slist_free_all(headerList);
    curl_easy_cleanup(handle);
    return result->completed;
}

} // namespace e2d::network
