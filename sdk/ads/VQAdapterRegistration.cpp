#include "sdk/ads/VQAdapterRegistration.h"

#include <functional>
#include <mutex>
#include <vector>

namespace {

// One registration step per adapter class; the network adapters add theirs
// here as they land.
const std::vector<std::function<void()>>& registrations()
{
    static const std::vector<std::function<void()>> steps;
    return steps;
}

} // namespace

void registerAllAdapters()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (const auto& step : registrations()) {
            step();
        }
    });
}
