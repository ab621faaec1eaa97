#include "sdk/core/SdkRequests.h"

#include "host/runtime/Json.h"
#include "host/runtime/Log.h"
#include "host/runtime/MainLoop.h"
#include "sdk/core/SdkServers.h"

namespace sdk {

namespace {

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
    return e2d::Value(value ? *value : std::string(fallback));
}

host::http::Request openServerConfigRequest(const e2d::ValueMap& body, double timeoutSeconds,
                                            const char* contentType)
{
    return jsonPost(openServerURL(kConfigPath), e2d::Value(body), timeoutSeconds, contentType);
}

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

namespace {

host::http::Response refused()
{
    host::http::Response response;
    response.error = "refused: the pay server address is not https";
    return response;
}

} // namespace

host::http::Response sendPayRequestSynchronously(const host::http::Request& request)
{
    return request.url.empty() ? refused() : host::http::sendSynchronously(request);
}

void sendPayRequest(const host::http::Request& request, host::http::Completion completion)
{
    if (request.url.empty()) {
        host::MainLoop::main().post([completion] { completion(refused()); });
        return;
    }
    host::http::send(request, std::move(completion));
}

} // namespace sdk
