/*
 * Converts between paths and file URLs by percent-encoding. fileURLWithPath escapes every byte
 * outside a small set as uppercase hex. pathOfFileURL reverses this after stripping the scheme, an
 * optional localhost host, and any query or fragment.
 */
#include "host/runtime/FileURL.h"

#include <cctype>
#include <strings.h>

namespace host {

namespace {

constexpr const char* kFilePrefix = "file://";
constexpr const char* kLocalhost = "localhost";

int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Returns -1 for any non-hex character, which leaves that '%' sequence as it stands.
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

} // namespace

std::string fileURLWithPath(const std::string& path)
{
    static const char* const kHex = "0123456789ABCDEF";
    std::string url = kFilePrefix;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            url += c;
        } else {
            url += '%';
            // Each byte is split into its high and low nibble; for example, a space (0x20) becomes
            // "%20".
            url += kHex[byte >> 4];
            url += kHex[byte & 0xF];
        }
    }
    return url;
}

std::optional<std::string> pathOfFileURL(const std::string& url)
{
    const size_t prefix = std::char_traits<char>::length(kFilePrefix);
    if (url.size() < prefix || strncasecmp(url.c_str(), kFilePrefix, prefix) != 0) {
        return std::nullopt;
    }
    std::string rest = url.substr(prefix);
    const size_t host = std::char_traits<char>::length(kLocalhost);
    if (rest.size() >= host && strncasecmp(rest.c_str(), kLocalhost, host) == 0) {
        rest.erase(0, host);
    }
    // No query or fragment belongs to the path.
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.empty() || rest[0] != '/') {
        return std::nullopt;
    }
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        // A '%' without two hex digits after it is copied literally: "/a%2" stays "/a%2", while
        // "/a%20b" becomes "/a b".
        if (rest[i] == '%' && i + 2 < rest.size() && hexValue(rest[i + 1]) >= 0 && hexValue(rest[i + 2]) >= 0) {
            path += static_cast<char>(hexValue(rest[i + 1]) * 16 + hexValue(rest[i + 2]));
            i += 2;
        } else {
            path += rest[i];
        }
    }
    // A NUL would end the path early in the file system's hands.
    if (path.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    return path;
}

} // namespace host
