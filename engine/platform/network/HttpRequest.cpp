#include "engine/platform/network/HttpRequest.h"

namespace e2d::network {

HttpRequest::~HttpRequest()
{
    E2D_SAFE_RELEASE(_target);
}

void HttpRequest::setResponseCallback(Ref* target, HttpResponseSelector selector)
{
    // Retain first: the new target may be the one held already.
    E2D_SAFE_RETAIN(target);
    E2D_SAFE_RELEASE(_target);
    _target = target;
    _selector = selector;
}

} // namespace e2d::network
