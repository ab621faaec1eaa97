/*
 * Forwards an event to the adapter's interstitial manager; with no manager the event is dropped.
 */
#include "sdk/ads/VQAdInstlAdapter.h"

#include "sdk/ads/VQAdInstlManager.h"

void VQAdInstlAdapter::reportEvent(int code, const std::optional<VQAdError>& error)
{
    if (VQAdInstlManager* target = adInstlManager()) {
        target->adapterDidGetEvent(shared_from_this(), code, error);
    }
}
