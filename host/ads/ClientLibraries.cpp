/*
 * Keeps the class names marked unlinked in one set behind a mutex. A name counts as linked unless
 * it is in the set, so an empty set, at the start or after reset, means every class is linked.
 */
#include "host/ads/ClientLibraries.h"

#include <mutex>
#include <set>

namespace host {
namespace clients {

namespace {

struct State {
    std::mutex mutex;
    std::set<std::string> missing;
};

State& state()
{
    static State* s = new State();
    return *s;
}

} // namespace

bool isLinked(const std::string& className)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().missing.count(className) == 0;
}

void setLinked(const std::string& className, bool linked)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    if (linked) {
        state().missing.erase(className);
    } else {
        state().missing.insert(className);
    }
}

void reset()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().missing.clear();
}

} // namespace clients
} // namespace host
