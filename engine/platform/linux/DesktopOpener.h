#pragma once
// DesktopOpener: opens URLs with the desktop's xdg-open, the URL as its one
// argument, never through a shell.
//
// The game confines its file writes (app/ProcessSandbox.h), and everything
// it starts inherits that confinement: a browser started from there could
// not write its profile or cache. So start() forks a small helper process
// before the confinement, before any thread, GL context or window exists;
// open() hands each URL to the helper, which runs xdg-open outside the
// confinement, as the phone hands a URL to another app. Without the helper
// (not started, or gone) open() runs xdg-open from this process.
//
// The helper dies with the process that started it; it reaps its children.
// Any thread may call open().

#include <cstddef>
#include <string>

namespace e2d::desktop_opener {

// The longest URL handed on; open() refuses longer ones (logged).
constexpr size_t kMaxURLLength = 64 * 1024;

// Forks the helper. Call once, early: before the process confines itself,
// makes its GL context or window, or starts threads of its own (the helper
// allocates nothing and takes no lock after the fork, so the threads that
// libraries start as they load do no harm). False (logged) when it cannot be
// started or already runs: open() then runs xdg-open itself.
bool start();

// Opens `url`: through the helper when it runs, else directly. False (logged)
// when the URL is too long or xdg-open cannot be started; the browser's own
// success is not waited for.
bool open(const std::string& url);

} // namespace e2d::desktop_opener
