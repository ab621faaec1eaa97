#include "host/http/HttpTypes.h"

#include <strings.h>

#include <cctype>

namespace host {
namespace http {

void Request::setHeader(const std::string& name, const std::string& value)
{
    for (HeaderField& field : headers) {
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
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string withQuery(const std::string& url, const std::vector<HeaderField>& parameters)
{
    if (parameters.empty()) {
        return url;
    }
    std::string result = url;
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
