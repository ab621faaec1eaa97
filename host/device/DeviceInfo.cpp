/*
 * Process-wide device facts kept in one mutex-guarded State. Each getter answers the value set for
 * it, or when that is empty derives it from uname, the locale variables or a stored file, so
 * setting "" goes back to the machine's value. The advertising identifier is looked up once and
 * then held in memory: it is read from the caches folder, checked as a UUID and replaced by a new
 * random one, written atomically, when it is missing or malformed. Orientation changes post a
 * notification once the lock is released.
 */
#include "host/device/DeviceInfo.h"

#include "engine/platform/linux/AtomicFile.h"
#include "host/runtime/Log.h"
#include "host/runtime/NotificationCenter.h"
#include "host/runtime/Paths.h"
#include "host/runtime/RegularFile.h"

#include <sys/utsname.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>

namespace host {

const char* const kOrientationDidChangeNotification = "UIDeviceOrientationDidChangeNotification";

namespace device {

namespace {

const char* const kAdvertisingIdFile = "AdvertisingIdentifier";
// The file holds one identifier and a line end; a larger file is not ours.
constexpr size_t kMaxAdvertisingIdBytes = 4096;

struct State {
    std::mutex mutex;
    std::string machine;
    std::string systemName;
    std::string systemVersion;
    std::string language;
    std::string advertisingId;
    int networkType = 5;
    InterfaceIdiom idiom = InterfaceIdiom::Phone;
    DeviceOrientation orientation = DeviceOrientation::LandscapeRight;
};

State& state()
{
    // Allocated once and never deleted, so the state outlives static destructors at exit; the
    // function-local static is initialised once even when several threads get here first.
    static State* s = new State();
    return *s;
}

struct utsname machineNames()
{
    struct utsname names {};
    // uname's contents are unspecified after a failure; zeroing makes every field read as an empty
    // string.
    if (uname(&names) != 0) {
        names = {};
    }
    return names;
}

// Only the first non-empty variable counts: LANG="de_DE.UTF-8" gives "de", and "C.UTF-8" stops at
// "c" and gives "en" without looking at later variables; a value starting with a non-letter gives
// "en" too.
std::string localeLanguage()
{
    const char* keys[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    for (const char* key : keys) {
        const char* value = std::getenv(key);
        if (!value || !value[0]) {
            continue;
        }
        std::string text(value);
        std::string code;
        for (char c : text) {
            if (!std::isalpha(static_cast<unsigned char>(c))) {
                break;
            }
            code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (code.empty() || code == "c" || code == "posix") {
            return "en";
        }
        return code;
    }
    return "en";
}

bool isUuid(const std::string& text)
{
    // A 36-character form: 32 hex digits with dashes at 8, 13, 18 and 23; hex digits of either
    // case pass, though makeUuid writes only upper case.
    if (text.size() != 36) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) {
            return false;
        }
    }
    return true;
}

std::string makeUuid()
{
    // Each draw gives one byte, its low 8 bits.
    std::random_device entropy;
    unsigned char bytes[16];
    for (unsigned char& b : bytes) {
        b = static_cast<unsigned char>(entropy() & 0xff);
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40); // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80); // variant 1
    char text[37];
    // 16 bytes as 32 hex digits plus 4 dashes make 36 characters; the 37th holds the terminating
    // NUL.
    std::snprintf(text, sizeof(text),
                  "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0], bytes[1],
                  bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                  bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

} // namespace

// The value set for `field`, else what the machine says.
template <class Fallback>
std::string setOr(std::string State::*field, Fallback fallback)
{
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        if (!(state().*field).empty()) {
            return state().*field;
        }
    }
    // The fallback runs after the lock is released, so uname and getenv are called without holding
    // it.
    return fallback();
}

std::string machine()
{
    return setOr(&State::machine, [] { return std::string(machineNames().machine); });
}

void setMachine(const std::string& identifier)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().machine = identifier;
}

std::string systemName()
{
    return setOr(&State::systemName, [] { return std::string(machineNames().sysname); });
}

std::string systemVersion()
{
    return setOr(&State::systemVersion, [] { return std::string(machineNames().release); });
}

void setSystem(const std::string& name, const std::string& version)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().systemName = name;
    state().systemVersion = version;
}

std::string languageCode()
{
    return setOr(&State::language, localeLanguage);
}

void setLanguageCode(const std::string& code)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().language = code;
}

std::string advertisingIdentifier()
{
    // The whole lookup stays under the lock, so two first calls on different threads cannot each
    // make and store a different identifier.
    std::lock_guard<std::mutex> lock(state().mutex);
    if (!state().advertisingId.empty()) {
        return state().advertisingId;
    }
    std::string path = paths::cachesFile(kAdvertisingIdFile);
    std::string stored;
    if (files::readRegularFile(path, kMaxAdvertisingIdBytes, stored) == files::ReadStatus::Read) {
        // Only the first line is kept; on any other read status `stored` stays empty, which isUuid
        // rejects.
        stored = stored.substr(0, stored.find('\n'));
    }
    // Anything else -- missing, refused, damaged -- is replaced by a new
    // identifier (the replacement takes the place of a link, never follows it).
    if (!isUuid(stored)) {
        stored = makeUuid();
        // On failure the new identifier is still held below, so it holds for this run; a later run
        // reads no file and makes another.
        if (!e2d::writeFileAtomically(path, stored + "\n", 0600)) {
            systemLog("the advertising identifier could not be kept; it lasts for this run only");
        }
    }
    state().advertisingId = stored;
    return stored;
}

void forgetAdvertisingIdentifier()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    // Only the memory copy goes: the next call rereads the file, which still holds the same
    // identifier.
    state().advertisingId.clear();
}

int networkType()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().networkType;
}

void setNetworkType(int code)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().networkType = code;
}

InterfaceIdiom idiom()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().idiom;
}

void setIdiom(InterfaceIdiom idiom)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().idiom = idiom;
}

DeviceOrientation orientation()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().orientation;
}

void setOrientation(DeviceOrientation orientation)
{
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        if (state().orientation == orientation) {
            // An unchanged orientation posts nothing.
            return;
        }
        state().orientation = orientation;
    }
    // Posted outside the lock, so observers may call orientation() without blocking on the same
    // mutex.
    NotificationCenter::defaultCenter().post(kOrientationDidChangeNotification);
}

// Left empty: setOrientation() posts the notification whatever this is called.
void beginGeneratingOrientationNotifications()
{
}

} // namespace device
} // namespace host
