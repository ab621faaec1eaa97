#include "app/GameOptions.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMaxSide = 16384;

bool parseCount(const char* text, long long* value)
{
    errno = 0;
    char* end = nullptr;
    const long long n = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || n <= 0) {
        return false;
    }
    *value = n;
    return true;
}

// "WxH" with both sides in 1 ... kMaxSide.
bool parseSize(const char* text, int* width, int* height)
{
    char* end = nullptr;
    errno = 0;
    const long w = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || (*end != 'x' && *end != 'X')) {
        return false;
    }
    const char* rest = end + 1;
    const long h = std::strtol(rest, &end, 10);
    if (errno != 0 || end == rest || *end != '\0') {
        return false;
    }
    if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) {
        return false;
    }
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

} // namespace

const char* gameUsage()
{
    return "usage: game [--headless] [--frames N] [--screenshot FILE] [--size WxH] [--root DIR] [--data DIR] "
           "[--stats]\n";
}

bool parseGameOptions(int argc, char** argv, GameOptions* options, std::string* error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--headless") {
            options->headless = true;
            continue;
        }
        if (arg == "--stats") {
            options->stats = true;
            continue;
        }
        const bool takesValue = arg == "--frames" || arg == "--screenshot" || arg == "--size" || arg == "--root" ||
                                arg == "--data";
        if (!takesValue) {
            *error = "unknown argument: " + arg;
            return false;
        }
        if (i + 1 >= argc) {
            *error = arg + " needs a value";
            return false;
        }
        const char* value = argv[++i];
        if (arg == "--frames") {
            if (!parseCount(value, &options->frames)) {
                *error = std::string("--frames needs a positive number, not ") + value;
                return false;
            }
        } else if (arg == "--size") {
            if (!parseSize(value, &options->width, &options->height)) {
                *error = std::string("--size needs WxH (1 to 16384 each), not ") + value;
                return false;
            }
        } else if (std::strlen(value) == 0) {
            *error = arg + " needs a non-empty value";
            return false;
        } else if (arg == "--screenshot") {
            options->screenshot = value;
        } else if (arg == "--root") {
            options->root = value;
        } else {
            options->data = value;
        }
    }
    return true;
}
