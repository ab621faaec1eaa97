#pragma once
// Opening URLs, as the platform's application object does:
//   - canOpenURL: true for http and https URLs and for URLs whose scheme the
//     bundle declares or was registered here (case-insensitive);
//   - openURL: records the URL (tests read the record) and answers
//     canOpenURL. When launching is enabled, a URL that can be opened is
//     also handed to xdg-open (DesktopOpener) as its one argument, never
//     through a shell;
//   - the other way round, another application opening this one with a URL
//     (a payment app returning its result): the application installs its
//     handler (the platform's open-URL callback), and the stand-ins of those
//     applications, tests or `game --open-url` deliver the URL with the
//     identifier of the application it comes from.
// Any thread; the open handler runs on the thread that delivers (the main
// thread).

#include <functional>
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
// Whether `url` is an http or https URL (either case).
bool isWebURL(const std::string& url);
// The host of a "scheme://host/path?query" URL, as written ("" when none).
std::string hostOf(const std::string& url);
// The query of `url` (after the first "?", before any "#"; "" when none).
std::string queryOf(const std::string& url);

// The application's answer to being opened with `url` by the application
// `sourceApplication` (its identifier; "" when unknown).
using OpenHandler = std::function<bool(const std::string& url, const std::string& sourceApplication)>;
// Installs the handler (null removes it). reset() leaves it in place.
void setOpenHandler(OpenHandler handler);
// Opens the application with `url`: runs the handler and answers its
// answer; false (logged) when no handler is installed. The handler runs
// without a lock held. Every delivery is recorded.
bool openApplication(const std::string& url, const std::string& sourceApplication);
// The URLs delivered to the application, in order.
std::vector<std::string> deliveredURLs();

} // namespace urls
} // namespace host
