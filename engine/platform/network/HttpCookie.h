#pragma once
// HttpCookie: the HTTP client's cookie jar -- an ordered list of cookie
// records kept in a cookie file of the Netscape format (the tab-separated text
// that command-line HTTP tools read and write). The client loads it when a
// cookie file is configured, consults it before each request, updates it from
// each response's "Set-Cookie" fields and writes it back when it goes away.
// One thread at a time: HttpClient guards its jar with a mutex.

#include <ctime>
#include <string>
#include <vector>

namespace e2d::network {

class HttpCookie {
public:
    struct CookieRecord {
        std::string domain;     // as the server gave it, or the request's host
        bool tailmatch = false; // the domain also covers its sub-domains
        std::string path;
        bool secure = false;    // only for secure connections
        std::string name;
        std::string value;
        std::string expires;    // whole seconds since 1970 in decimal; "0" for a session cookie
    };

    explicit HttpCookie(const std::string& cookieFile = "") : _cookieFile(cookieFile) {}

    void setCookieFileName(const std::string& cookieFile) { _cookieFile = cookieFile; }
    const std::string& getCookieFileName() const { return _cookieFile; }
    const std::vector<CookieRecord>& getCookies() const { return _records; }

    // Replaces the records with those of the cookie file. A missing file gives
    // an empty jar and true, an unreadable one an empty jar and false (logged);
    // lines that are not comments, blank or seven
    // TAB-separated fields are skipped with a log line. Fields after the
    // seventh belong to the value (a value may hold TABs).
    bool readFile();

    // The first record whose domain occurs anywhere in the URL text (a plain,
    // case-sensitive substring test; an empty domain matches every URL); null
    // when none does. Valid until the jar changes.
    const CookieRecord* getMatchCookie(const std::string& url) const;

    // Overwrites the first record with the same domain (byte for byte; path
    // and name play no part), or appends the record when there is none.
    void updateOrAddCookie(const CookieRecord& record);

    // Writes the whole jar to the cookie file: five header lines, then one line
    // per record. The file is replaced only when the new one was written in
    // full (readable by the owner only); false with a log line otherwise.
    bool writeFile() const;

    // Reads one "Set-Cookie" field value received from `url` into a record
    // (tail match true; expiry from Max-Age or Expires relative to `now`).
    // False when there is no name=value pair, or when the Domain attribute does
    // not cover the URL's host (a server may not set cookies for others).
    static bool recordFromSetCookie(const std::string& setCookie, const std::string& url, time_t now,
                                    CookieRecord* record);

private:
    std::string _cookieFile;
    std::vector<CookieRecord> _records;
};

} // namespace e2d::network
