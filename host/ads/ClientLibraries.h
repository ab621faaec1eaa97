#pragma once
// Which ad networks' client libraries the application is linked with, as the
// platform answers a look-up of a library's main class by name. Here every
// network client is one of our stand-ins, so every name answers "linked"
// until a test (or a build setting) says otherwise; the adapters ask before
// they register and before they load.
// Any thread.

#include <string>

namespace host {
namespace clients {

// Whether the class `className` of a client library is linked.
bool isLinked(const std::string& className);
void setLinked(const std::string& className, bool linked);
// Every class linked again.
void reset();

} // namespace clients
} // namespace host
