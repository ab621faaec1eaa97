#pragma once
// DesktopOpener: opens URLs with the desktop's xdg-open, the URL as its one
// argument, never through a shell.
//
// The game confines its file writes (app/confinement/ProcessSandbox.h), and everything
// it starts inherits that confinement: a browser started from there could
// not write its profile or cache. So start() forks a small helper process
// before the confinement, before any thread, GL context or window exists;
// open() hands each URL to the helper, which runs xdg-open outside the
// confinement, as the phone hands a URL to another app. Without the helper
// (not started, or gone) open() runs xdg-open from this process.
//
// The helper opens only what the game itself would: anyone who reaches its
// socket (a script through ffi can) gets no more. It takes absolute http and
// https URLs and URLs of the schemes the game declares (allowSchemes),
// never file URLs, nothing that starts with '-' (xdg-open would read an
// option), nothing with control characters, nothing over kMaxURLLength
// bytes, and at most kMaxOpensPerWindow URLs in kRateWindowSeconds; it
// refuses the rest with a log line (one a window for the rate).
//
// The helper dies with the process that started it (also when that process
// hands it on: handOverHelper); it reaps its children.
// Any thread may call open().

#include <cstddef>
#include <string>
#include <vector>

namespace e2d::desktop_opener {

// The longest URL handed on; open() refuses longer ones (logged).
constexpr size_t kMaxURLLength = 64 * 1024;
// The most URLs opened in any window of kRateWindowSeconds.
constexpr int kMaxOpensPerWindow = 5;
constexpr int kRateWindowSeconds = 10;

// Whether the opener takes `url`: an absolute http or https URL with a host,
// or a URL of one of `schemes` (any case; "file" never), within the length,
// without control characters and not starting with '-'. Allocates nothing.
bool isOpenableURL(const char* url, size_t length, const std::vector<std::string>& schemes);

// The schemes taken besides http and https: the game's declared ones. Set
// them before start(): the helper keeps those it was started with.
void allowSchemes(const std::vector<std::string>& schemes);

// Forks the helper. Call once, early: before the
// process confines itself, makes its GL context or window, or starts threads
// of its own (the helper allocates nothing and takes no lock after the fork,
// so the threads that libraries start as they load do no harm). False
// (logged) when it cannot be started or already runs: open() then runs
// xdg-open itself.
bool start();

// For a process that starts another one in its place (the stop guard,
// which keeps the helper outside the game's confinement): the helper's
// socket, which this process forgets (-1 when none runs). The other
// process hands it to useHelper().
int handOverHelper();
// Takes the socket of a helper another process started (handOverHelper),
// as start() would have made it; nothing for a negative `fd`, or when a
// helper already runs (`fd` is closed then).
void useHelper(int fd);
// Whether URLs go through a helper.
bool hasHelper();

// Opens `url`: through the helper when it runs, else directly. False (logged)
// when the URL is not one the opener takes (see isOpenableURL and
// allowSchemes) or xdg-open cannot be started; the browser's own success
// is not waited for, nor is the helper's rate limit seen here.
bool open(const std::string& url);

} // namespace e2d::desktop_opener
