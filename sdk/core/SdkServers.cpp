/*
 * Keeps both server base addresses and the set of plain addresses already warned about in one
 * process-wide state behind a single mutex. The setters strip trailing slashes, the getters return
 * copies, and checkSecure consults the warned set so that each plain address is logged once.
 */
#include "sdk/core/SdkServers.h"

#include "host/runtime/Log.h"

#include <mutex>
#include <set>

namespace sdk {
namespace servers {

namespace {

struct State {
    std::mutex mutex;
    std::string open;
    std::string adEvent;
    std::set<std::string> warned;
};

State& state()
{
    // Allocated once and never deleted, so no destructor runs at exit.
    static State* s = new State();
    return *s;
}

std::string trimmed(std::string url)
{
    while (!url.empty() && url.back() == '/') {
        url.pop_back();
    }
    return url;
}

} // namespace

std::string openServer()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().open;
}

void setOpenServer(const std::string& baseUrl)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().open = trimmed(baseUrl);
}

std::string adEventServer()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().adEvent;
}

void setAdEventServer(const std::string& baseUrl)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().adEvent = trimmed(baseUrl);
}

bool isSecure(const std::string& baseUrl)
{
    return baseUrl.compare(0, 8, "https://") == 0;
}

bool checkSecure(const std::string& baseUrl, const char* what)
{
    if (isSecure(baseUrl)) {
        return true;
    }
    bool first;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        // The insert reports true only the first time this address is seen.
        first = state().warned.insert(baseUrl).second;
    }
    // The log line is written after the lock has been released.
    if (first) {
        host::systemLog("warning: the %s address \"%s\" is not https; what it carries can be read and changed "
                        "on the way",
                        what, baseUrl.c_str());
    }
    return false;
}

} // namespace servers
} // namespace sdk
