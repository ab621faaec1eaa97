#pragma once
// ApplicationProtocol: what the engine asks of the host's application
// object: the three life-cycle callbacks, the animation interval for the
// display link, the GL context attributes, the device language and platform,
// and opening URLs. Destroying the application destroys the autorelease pool
// manager. Main thread only.

#include <string>

namespace e2d {

enum class LanguageType {
    ENGLISH = 0,
    CHINESE = 1,
    FRENCH = 2,
    ITALIAN = 3,
    GERMAN = 4,
    SPANISH = 5,
    DUTCH = 6,
    RUSSIAN = 7,
    KOREAN = 8,
    JAPANESE = 9,
    HUNGARIAN = 10,
    PORTUGUESE = 11,
    ARABIC = 12,
    NORWEGIAN = 13,
    POLISH = 14,
    TURKISH = 15,
    UKRAINIAN = 16,
};

class ApplicationProtocol {
public:
    enum class Platform {
        OS_IPHONE = 4,
        OS_IPAD = 5,
    };

    // Destroys the autorelease pool manager.
    virtual ~ApplicationProtocol();

    // Sets up the game; true starts the display link.
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;
    // Seconds between frames, for the display link.
    virtual void setAnimationInterval(double interval) = 0;
    // Sets the process-wide GL context attributes (GLView); nothing by default.
    virtual void initGLContextAttrs() {}
    virtual LanguageType getCurrentLanguage() = 0;
    // Two-letter ISO 639 code, e.g. "fr".
    virtual const char* getCurrentLanguageCode() = 0;
    virtual Platform getTargetPlatform() = 0;
    virtual bool openURL(const std::string& url) = 0;
};

} // namespace e2d
