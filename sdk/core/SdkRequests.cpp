#include "sdk/core/SdkRequests.h"

#include "host/runtime/Json.h"
#include "sdk/core/SdkServers.h"

namespace sdk {

namespace {

const char* const kConfigPath = "/vq/app/getCfgparam";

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

host::http::Request openServerConfigRequest(const e2d::ValueMap& body, double timeoutSeconds,
                                            const char* contentType)
{
    std::string base = servers::openServer();
    if (!base.empty()) {
        servers::checkSecure(base, "open server");
    }
    return jsonPost(base + kConfigPath, e2d::Value(body), timeoutSeconds, contentType);
}

} // namespace sdk
