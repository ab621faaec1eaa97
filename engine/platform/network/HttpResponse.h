#pragma once
// HttpResponse: what came back for one HttpRequest -- whether the transfer
// completed, the status code, the header text, the body bytes, or the reason
// of a failure. The client fills it on the request's thread and hands it to
// the request's callback on the main thread, then releases it; a callback
// that keeps it must retain it.
// Main thread only once delivered.

#include "engine/core/Ref.h"

#include <cstdint>
#include <string>
#include <vector>

namespace e2d::network {

class HttpRequest;

class HttpResponse : public Ref {
public:
    // Retains the request; null is allowed. Not succeeded, code 0, all empty.
    explicit HttpResponse(HttpRequest* request);
    // Releases the request.
    ~HttpResponse() override;

    HttpRequest* getHttpRequest() const { return _request; }

    // True when the transfer completed, whatever its status code; false after
    // a network, TLS or time-out failure (the code is then -1).
    bool isSucceed() const { return _succeed; }
    // The body. Empty for a status outside 200-299 and after a failure.
    // Mutable: the script layer terminates it in place.
    std::vector<char>* getResponseData() { return &_responseData; }
    // The header text: "HTTP/1.1 <code> <status text>" and one "Name: value"
    // line per header field, joined by '\n', with no final newline and no NUL.
    std::vector<char>* getResponseHeader() { return &_responseHeader; }
    // The HTTP status code, or -1 after a failure.
    int64_t getResponseCode() const { return _responseCode; }
    // Why the transfer failed; empty when it succeeded.
    const std::string& getErrorBuffer() const { return _errorBuffer; }

    void setSucceed(bool succeed) { _succeed = succeed; }
    void setResponseData(std::vector<char> data) { _responseData = std::move(data); }
    void setResponseHeader(std::vector<char> header) { _responseHeader = std::move(header); }
    void setResponseCode(int64_t code) { _responseCode = code; }
    void setErrorBuffer(const std::string& error) { _errorBuffer = error; }

private:
    HttpRequest* _request = nullptr; // retained
    bool _succeed = false;
    std::vector<char> _responseData;
    std::vector<char> _responseHeader;
    int64_t _responseCode = 0;
    std::string _errorBuffer;
};

} // namespace e2d::network
