/*
 * Ties each response to its request by holding a reference from construction until destruction.
 */
#include "engine/platform/network/HttpResponse.h"

#include "engine/platform/network/HttpRequest.h"

namespace e2d::network {

HttpResponse::HttpResponse(HttpRequest* request) : _request(request)
{
    E2D_SAFE_RETAIN(_request);
}

HttpResponse::~HttpResponse()
{
    E2D_SAFE_RELEASE(_request);
}

} // namespace e2d::network
