/*
 * Runs the Linux application and answers its platform questions. run() calls the launch callback
 * and then the director caller's main loop. The current language comes from setPreferredLanguage,
 * or else from the locale environment variables, cut down to its language component. openURL
 * accepts only "scheme:rest" URLs and hands them to the opener set by setURLOpener, or else to the
 * desktop opener.
 */
#include "engine/platform/Application.h"

#include "engine/core/Log.h"
#include "engine/platform/linux/DesktopOpener.h"
#include "engine/platform/linux/E2DDirectorCaller.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace e2d {

namespace {

// Set by the most recently constructed Application.
Application* s_sharedApplication = nullptr;
std::string s_preferredLanguage;
Application::URLOpener s_urlOpener;
// At most two letters and the terminator.
char s_languageCode[3] = {};

// Language codes in the order of LanguageType.
constexpr const char* kLanguageCodes[] = {"en", "zh", "fr", "it", "de", "es", "nl", "ru", "ko",
                                          "ja", "hu", "pt", "ar", "nb", "pl", "tr", "uk"};

// The first preferred language: the setting, else the environment's locale
// ("fr_CA.UTF-8", or the first entry of LANGUAGE's colon list).
std::string preferredLanguage()
{
    if (!s_preferredLanguage.empty()) {
        return s_preferredLanguage;
    }
    // The first variable in this order with a non-empty value wins; LANGUAGE="fr_CA:en" yields
    // "fr_CA".
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            std::string locale(value);
            locale = locale.substr(0, locale.find(':'));
            if (!locale.empty()) {
                return locale;
            }
        }
    }
    return "en";
}

// The language component of a locale: what comes before the region,
// encoding or modifier. The C locale speaks English.
std::string languageComponent(const std::string& locale)
{
    // "fr_CA.UTF-8" gives "fr", and "C.UTF-8" gives "C", which then maps to "en".
    std::string language = locale.substr(0, locale.find_first_of("-_.@"));
    if (language == "C" || language == "POSIX") {
        return "en";
    }
    return language;
}

// "scheme:rest" with an RFC 3986 scheme (a letter, then letters, digits,
// '+', '-' or '.').
bool isAbsoluteURL(const std::string& url)
{
    const size_t colon = url.find(':');
    // ":x" (empty scheme) and "http:" (nothing after the colon) are rejected; "mailto:x" passes.
    if (colon == std::string::npos || colon == 0 || colon + 1 == url.size()) {
        return false;
    }
    if (!std::isalpha(static_cast<unsigned char>(url[0]))) {
        return false;
    }
    for (size_t i = 1; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

} // namespace

Application::Application()
{
    s_sharedApplication = this;
}

Application::~Application()
{
    // Only clears the pointer if it is still this object, so destroying an older instance leaves a
    // newer one registered.
    if (s_sharedApplication == this) {
        s_sharedApplication = nullptr;
    }
}

Application* Application::getInstance()
{
    return s_sharedApplication;
}

int Application::run(const std::function<void()>& launched)
{
    // A failed launch skips the main loop but still returns 0.
    if (!applicationDidFinishLaunching()) {
        return 0;
    }
    if (launched) {
        launched();
    }
    E2DDirectorCaller::sharedDirectorCaller()->startMainLoop();
    E2DDirectorCaller::runMainLoop();
    return 0;
}

void Application::setAnimationInterval(double interval)
{
    E2DDirectorCaller::sharedDirectorCaller()->setAnimationInterval(interval);
}

const char* Application::getCurrentLanguageCode()
{
    const std::string code = languageComponent(preferredLanguage());
    // Only one- or two-letter ASCII codes fit the buffer; a code such as "fil" leaves it holding
    // the last code that fit.
    bool fits = !code.empty() && code.size() < sizeof(s_languageCode);
    for (char c : code) {
        fits = fits && static_cast<unsigned char>(c) < 0x80;
    }
    if (fits) {
        // Zeroing first terminates a one-letter code that replaces a two-letter one.
        std::memset(s_languageCode, 0, sizeof(s_languageCode));
        std::memcpy(s_languageCode, code.data(), code.size());
    }
    return s_languageCode;
}

LanguageType Application::getCurrentLanguage()
{
    const std::string code = languageComponent(preferredLanguage());
    // The position in kLanguageCodes is the LanguageType value, so "zh" at index 1 returns the
    // second enumerator; unmatched codes fall back to English.
    for (size_t i = 0; i < sizeof(kLanguageCodes) / sizeof(kLanguageCodes[0]); ++i) {
        if (code == kLanguageCodes[i]) {
            return static_cast<LanguageType>(i);
        }
    }
    return LanguageType::ENGLISH;
}

ApplicationProtocol::Platform Application::getTargetPlatform()
{
    return Platform::OS_IPHONE;
}

bool Application::openURL(const std::string& url)
{
    if (!isAbsoluteURL(url)) {
        log("Application::openURL: not an absolute URL: %s", url.c_str());
        return false;
    }
    return s_urlOpener ? s_urlOpener(url) : desktop_opener::open(url);
}

void Application::setPreferredLanguage(const std::string& language)
{
    s_preferredLanguage = language;
}

void Application::setURLOpener(URLOpener opener)
{
    s_urlOpener = std::move(opener);
}

} // namespace e2d
