/*
 * Wrappers the adapters share: a controller check, a record value as host string text, and a
 * client error copied field by field into VQAdError.
 */
#include "sdk/ads/VQAdAdapterSupport.h"

#include "host/runtime/Json.h"
#include "host/ui/ViewController.h"

bool isUsableController(const std::shared_ptr<host::ui::ViewController>& controller)
{
    return controller && controller->isViewLoaded() && !controller->isBeingDismissed();
}

std::string recordText(const e2d::Value& value)
{
    return host::stringValue(value);
}

VQAdError adErrorOf(const host::ads::ClientError& error)
{
    return VQAdError{error.domain, error.code, error.description};
}
