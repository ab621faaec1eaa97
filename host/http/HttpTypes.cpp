/*
 * Provides the header helpers on Request, and the percent-encoding and query parsing used to build
 * and read query strings. Header names are compared case-insensitively with strcasecmp.
 * percentEncode keeps only the unreserved characters letters, digits and "-._~". percentDecode
 * turns valid %XX triples into bytes and passes anything else through unchanged. parseQuery and
 * withQuery convert between a query string and ordered name/value pairs, decoding or encoding both
 * names and values.
 */
#include "host/http/HttpTypes.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>

namespace host {
namespace http {

void Request::setHeader(const std::string& name, const std::string& value)
{
    for (HeaderField& field : headers) {
        // Only the first matching field is updated; any later duplicates keep their values.
        if (strcasecmp(field.first.c_str(), name.c_str()) == 0) {
            field.second = value;
            return;
        }
    }
    headers.emplace_back(name, value);
}

std::string Request::header(const std::string& name) const
{
    for (const HeaderField& field : headers) {
        if (strcasecmp(field.first.c_str(), name.c_str()) == 0) {
            return field.second;
        }
    }
    return std::string();
}

std::string percentEncode(const std::string& text)
{
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // The high and low halves of the byte become two upper-case hex digits. Example: a
            // space becomes "%20", and "/" becomes "%2F".
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string percentDecode(const std::string& text)
{
    auto isHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Example: "a%2Fb" becomes "a/b". "%zz" and a trailing "%4" are kept as written, and "+"
        // is not turned into a space.
        if (text[i] == '%' && i + 2 < text.size() && isHex(text[i + 1]) && isHex(text[i + 2])) {
            out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::vector<HeaderField> parseQuery(const std::string& query)
{
    std::vector<HeaderField> pairs;
    size_t start = 0;
    // The loop uses <= so the part after the last '&' is read, and empty parts are skipped.
    // Example: "a=1&&b" gives (a, 1) and (b, ""), and "x=a=b" splits at the first '=' into (x,
    // a=b).
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) {
            end = query.size();
        }
        std::string part = query.substr(start, end - start);
        if (!part.empty()) {
            size_t equals = part.find('=');
            if (equals == std::string::npos) {
                pairs.emplace_back(percentDecode(part), std::string());
            } else {
                pairs.emplace_back(percentDecode(part.substr(0, equals)), percentDecode(part.substr(equals + 1)));
            }
        }
        start = end + 1;
    }
    return pairs;
}

std::string withQuery(const std::string& url, const std::vector<HeaderField>& parameters)
{
    if (parameters.empty()) {
        return url;
    }
    std::string result = url;
    // Example: "u?x=1" with ("k", "a b") becomes "u?x=1&k=a%20b". Without a '?', the first pair
    // starts a new query.
    char separator = url.find('?') == std::string::npos ? '?' : '&';
    for (const HeaderField& parameter : parameters) {
        result += separator;
        result += percentEncode(parameter.first) + "=" + percentEncode(parameter.second);
        separator = '&';
    }
    return result;
}

} // namespace http
} // namespace host
