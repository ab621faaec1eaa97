#pragma once
// HttpRequest: one HTTP request as the game builds it -- method, absolute URL,
// body bytes, header lines -- and the callback that receives its response.
// HttpClient::sendOnOwnThread keeps it (retained) until the response has been
// delivered on the main thread; the response keeps it too while it lives.
// Built and filled on the main thread. Once sent, the request's own thread
// reads it, so it must not be changed until the response has arrived.

#include "engine/core/Ref.h"

#include <functional>
#include <string>
#include <vector>

namespace e2d::network {

class HttpClient;
class HttpResponse;

// A member function of the callback target, called with the client and the response.
using HttpResponseSelector = void (Ref::*)(HttpClient* client, HttpResponse* response);
using HttpResponseCallback = std::function<void(HttpClient* client, HttpResponse* response)>;

#define E2D_HTTP_RESPONSE_SELECTOR(selector) static_cast<e2d::network::HttpResponseSelector>(&selector)

class HttpRequest : public Ref {
public:
    // The method. The game passes its own numbers through, so a request may
    // carry a value outside this list; such requests are sent as GET.
    enum class Type : int32_t {
        GET = 0,
        POST = 1,
        PUT = 2,
        DELETE = 3,
        UNKNOWN = 4,
    };

    // Reference count 1, type UNKNOWN, everything else empty.
    HttpRequest() = default;
    // Releases the callback target when one is set.
    ~HttpRequest() override;

    void setRequestType(Type type) { _requestType = type; }
    Type getRequestType() const { return _requestType; }

    // Absolute URL, UTF-8.
    void setUrl(const std::string& url) { _url = url; }
    const std::string& getUrl() const { return _url; }

    // The body: a copy of `size` bytes. Only POST and PUT send it, and only
    // when its first byte is not 0.
    void setRequestData(const char* buffer, size_t size) { _requestData.assign(buffer, buffer + size); }
    const char* getRequestData() const { return _requestData.empty() ? nullptr : _requestData.data(); }
    size_t getRequestDataSize() const { return _requestData.size(); }

    // The caller's label; the client does not read it.
    void setTag(const std::string& tag) { _tag = tag; }
    const std::string& getTag() const { return _tag; }

    // Target and member function called with the response unless a callback
    // function is set. The target is retained until the request dies or
    // another target replaces it.
    void setResponseCallback(Ref* target, HttpResponseSelector selector);
    // Preferred over the target/selector pair when both are set.
    void setResponseCallback(const HttpResponseCallback& callback) { _callback = callback; }
    Ref* getTarget() const { return _target; }
    HttpResponseSelector getSelector() const { return _selector; }
    const HttpResponseCallback& getCallback() const { return _callback; }

    // The caller's own pointer; never read or freed by the client.
    void setUserData(void* userData) { _userData = userData; }
    void* getUserData() const { return _userData; }

    // Header lines, each "Name: value". Sent for every method, in this order;
    // a later line with the same name (in any case) replaces an earlier one.
    void setHeaders(const std::vector<std::string>& headers) { _headers = headers; }
    const std::vector<std::string>& getHeaders() const { return _headers; }

private:
    Type _requestType = Type::UNKNOWN;
    std::string _url;
    std::vector<char> _requestData;
    std::string _tag;
    Ref* _target = nullptr; // retained
    HttpResponseSelector _selector = nullptr;
    HttpResponseCallback _callback;
    void* _userData = nullptr;
    std::vector<std::string> _headers;
};

} // namespace e2d::network
