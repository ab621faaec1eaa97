#pragma once
// Opening URLs, as the platform's application object does:
//   - canOpenURL: true for http and https URLs and for URLs whose scheme the
//     bundle declares or was registered here (case-insensitive);
//   - openURL: records the URL (tests read the record) and answers
//     canOpenURL. When launching is enabled, a URL that can be opened is
//     also handed to xdg-open as its one argument, never through a shell.
// Any thread.

#include <string>
#include <vector>

namespace host {
namespace urls {

bool canOpenURL(const std::string& url);
bool openURL(const std::string& url);

// Schemes answered besides http, https and the bundle's own.
void registerScheme(const std::string& scheme);
// Every URL handed to openURL, in order.
std::vector<std::string> openedURLs();
// Forgets the record and the registered schemes; launching off.
void reset();
// Off by default (tests); the game turns it on for people.
void setLaunchEnabled(bool enabled);

// The scheme of `url` in lower case ("" when it has none).
std::string schemeOf(const std::string& url);

} // namespace urls
} // namespace host
