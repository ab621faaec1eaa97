/*
 * Forwards an adapter's numbered events to its video manager, dropping them when no manager is
 * set.
 */
#include "sdk/ads/VQAdVideoAdapter.h"

#include "sdk/ads/VQAdVideoManager.h"

void VQAdVideoAdapter::reportEvent(int code, const std::optional<VQAdError>& error)
{
    if (VQAdVideoManager* target = videoManager()) {
        target->adapterDidGetEvent(shared_from_this(), code, error);
    }
}
