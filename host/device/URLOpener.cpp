/*
 * Keeps one mutex-guarded state shared by every function here: schemes registered at run time, the
 * record of URLs opened outward and delivered inward, the installed open handler and the launch
 * switch. canOpenURL takes the scheme from schemeOf and accepts the web schemes first, then the
 * bundle's declared schemes, then registered ones. openURL records every URL, including refused
 * ones, and calls the desktop opener only after the lock is released. openApplication copies the
 * handler under the lock and runs it without the lock, so a handler may call back into these
 * functions without deadlocking.
 */
#include "host/device/URLOpener.h"

#include "engine/platform/linux/DesktopOpener.h"
#include "host/runtime/Bundle.h"
#include "host/runtime/Log.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace host {
namespace urls {

namespace {

struct State {
    std::mutex mutex;
    std::vector<std::string> schemes;
    std::vector<std::string> opened;
    std::vector<std::string> delivered;
    OpenHandler handler;
    bool launch = false;
};

State& state()
{
    // Allocated once and never destroyed, so calls made during static destruction still find a
    // live state.
    static State* s = new State();
    return *s;
}

std::string lower(std::string text)
{
    for (char& c : text) {
        // Cast to unsigned char first, because std::tolower is undefined for negative char values
        // other than EOF.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

} // namespace

std::string schemeOf(const std::string& url)
{
    size_t colon = url.find(':');
    // A missing colon or a leading colon means there is no scheme: "example" and ":x" both give
    // "".
    if (colon == std::string::npos || colon == 0) {
        return std::string();
    }
    // RFC 3986: a letter, then letters, digits, '+', '-' or '.'.
    if (!std::isalpha(static_cast<unsigned char>(url[0]))) {
        return std::string();
    }
    for (size_t i = 1; i < colon; ++i) {
        char c = url[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
            return std::string();
        }
    }
    return lower(url.substr(0, colon));
}

bool canOpenURL(const std::string& url)
{
    std::string scheme = schemeOf(url);
    if (scheme.empty()) {
        return false;
    }
    if (isWebURL(url)) {
        return true;
    }
    for (const std::string& declared : bundle::info().urlSchemes) {
        // Declared schemes are lowered here because the bundle may list them in any case.
        // Registered schemes were already lowered by registerScheme, so the find below compares
        // them directly.
        if (lower(declared) == scheme) {
            return true;
        }
    }
    std::lock_guard<std::mutex> lock(state().mutex);
    return std::find(state().schemes.begin(), state().schemes.end(), scheme) != state().schemes.end();
}

bool openURL(const std::string& url)
{
    bool can = canOpenURL(url);
    bool launchIt = false;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        state().opened.push_back(url);
        // Only the launch decision is made under the lock; the opener itself runs after the lock
        // is released.
        launchIt = can && state().launch;
    }
    if (launchIt) {
        e2d::desktop_opener::open(url);
    }
    return can;
}

bool isWebURL(const std::string& url)
{
    const std::string scheme = schemeOf(url);
    return scheme == "http" || scheme == "https";
}

std::string hostOf(const std::string& url)
{
    if (schemeOf(url).empty()) {
        return std::string();
    }
    // Only the "://" form has an authority, so "mailto:a@b" has a scheme but no host.
    size_t start = url.find("://");
    if (start == std::string::npos) {
        return std::string();
    }
    start += 3;
    size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Drop a user part, then a port.
    size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        authority.erase(0, at + 1);
    }
    size_t colon = authority.find(':');
    if (colon != std::string::npos) {
        authority.erase(colon);
    }
    return authority;
}

std::string queryOf(const std::string& url)
{
    size_t question = url.find('?');
    if (question == std::string::npos) {
        return std::string();
    }
    // '#' is searched only after the '?', so "a?x=1#f" gives "x=1".
    size_t hash = url.find('#', question);
    return url.substr(question + 1, hash == std::string::npos ? std::string::npos : hash - question - 1);
}

void setOpenHandler(OpenHandler handler)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().handler = std::move(handler);
}

bool openApplication(const std::string& url, const std::string& sourceApplication)
{
    OpenHandler handler;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        state().delivered.push_back(url);
        // The handler is copied so it can run without the lock; it may install a new handler or
        // read the records meanwhile.
        handler = state().handler;
    }
    if (!handler) {
        systemLog("no application handler takes the URL opened by \"%s\"", sourceApplication.c_str());
        return false;
    }
    return handler(url, sourceApplication);
}

std::vector<std::string> deliveredURLs()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().delivered;
}

void registerScheme(const std::string& scheme)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().schemes.push_back(lower(scheme));
}

std::vector<std::string> openedURLs()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().opened;
}

void reset()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().schemes.clear();
    state().opened.clear();
    state().delivered.clear();
    state().launch = false;
}

void setLaunchEnabled(bool enabled)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().launch = enabled;
}

} // namespace urls
} // namespace host
