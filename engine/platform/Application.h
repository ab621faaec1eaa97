#pragma once
// Application: the base of the host's application object. It registers
// itself as the one shared instance, runs the start-up callback and then the
// display link (E2DDirectorCaller, the main-thread frame clock), forwards the
// director's animation interval to it, and answers the device language (from
// the preferred-language setting, else the environment's locale), the
// platform and URL opening. The host supplies the three life-cycle
// callbacks. Main thread only.

#include "engine/platform/ApplicationProtocol.h"

#include <functional>
#include <string>

namespace e2d {

class Application : public ApplicationProtocol {
public:
    // Opens a URL; answers whether the system took it.
    using URLOpener = std::function<bool(const std::string& url)>;

    Application();
    ~Application() override;

    // The shared instance, or null when none exists.
    static Application* getInstance();

    // Calls applicationDidFinishLaunching(); when it answers true, runs
    // `launched` (what the platform's application delegate does once the
    // launch has finished, before any frame: the host starts its services
    // there), then starts the display link and runs its ticks on this thread
    // until the link stops (the director's end, or the window closing).
    // Returns 0 either way.
    int run(const std::function<void()>& launched = nullptr);

    void setAnimationInterval(double interval) override;
    // The preferred language's code compared with the table of LanguageType;
    // English when none matches.
    LanguageType getCurrentLanguage() override;
    // The language part of the preferred language ("fr" of "fr-CA" or
    // "fr_CA.UTF-8"), in a process-wide buffer; the buffer keeps its old
    // contents when the code is longer than 2 ASCII letters.
    const char* getCurrentLanguageCode() override;
    // Always OS_IPHONE: the game's phone layout.
    Platform getTargetPlatform() override;
    // Hands an absolute URL ("scheme:...") to the opener (by default the
    // desktop's xdg-open through DesktopOpener, run without a shell);
    // false for anything else.
    bool openURL(const std::string& url) override;
    virtual void applicationScreenSizeChanged(int width, int height) {}

    // The preferred language (as the system's first preferred language, e.g.
    // "pt-BR"); empty (the default) reads LANGUAGE, LC_ALL, LC_MESSAGES and
    // LANG from the environment.
    static void setPreferredLanguage(const std::string& language);
    // Replaces the URL opener (tests); null goes back to xdg-open.
    static void setURLOpener(URLOpener opener);
};

} // namespace e2d
