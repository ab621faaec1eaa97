#pragma once
// DeviceInfo: the facts about the device that the SDK reads, each taken from
// the machine where Linux has it and settable for tests and for people:
//   - machine identifier: uname's machine ("x86_64"), as the platform's
//     "hw.machine";
//   - system name and version: uname's system and release;
//   - language: the language part of the locale (LC_ALL, LC_MESSAGES, LANG),
//     "en" for the C locale;
//   - advertising identifier: a random UUID made once and kept, owner-only,
//     in the caches folder ("AdvertisingIdentifier");
//   - data network type: the status bar's network code (0 none, 1 2G, 2 3G,
//     3 4G, 5 Wi-Fi), Wi-Fi by default; kNoNetworkItem when there is none;
//   - interface idiom (phone by default) and device orientation. Setting the
//     orientation posts kOrientationDidChangeNotification on the calling
//     thread (the main thread) when it changes.
// Any thread, except setOrientation (main thread).

#include <string>

namespace host {

enum class DeviceOrientation {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 3,
    LandscapeRight = 4,
    FaceUp = 5,
    FaceDown = 6,
};

enum class InterfaceIdiom { Phone = 0, Pad = 1 };

extern const char* const kOrientationDidChangeNotification;

namespace device {

constexpr int kNoNetworkItem = -1;

std::string machine();
void setMachine(const std::string& identifier); // "" back to uname's
std::string systemName();
std::string systemVersion();
void setSystem(const std::string& name, const std::string& version); // "" back to uname's
std::string languageCode();
void setLanguageCode(const std::string& code); // "" back to the locale's
// Upper-case UUID text, made and stored on first use.
std::string advertisingIdentifier();
// Forgets the identifier held in memory (the file is read again on next use).
void forgetAdvertisingIdentifier();
int networkType();
void setNetworkType(int code);
InterfaceIdiom idiom();
void setIdiom(InterfaceIdiom idiom);
DeviceOrientation orientation();
void setOrientation(DeviceOrientation orientation);
// Orientation notifications are always generated here; kept for callers.
void beginGeneratingOrientationNotifications();

} // namespace device
} // namespace host
