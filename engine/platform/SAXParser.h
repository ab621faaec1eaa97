#pragma once
// SAXParser: turns an XML document into callbacks (element start with its
// attributes, element end, text) delivered to a SAXDelegator. The document is
// parsed whole with tinyxml2 first and then walked, so a malformed document
// delivers nothing. The tile-map reader is its user. A parse runs on the
// caller's thread and keeps no state between parses.

#include <cstddef>
#include <string>


namespace e2d {

class SAXParser;

// Receives the callbacks of one parse. Strings are UTF-8 and live only for the
// duration of the call.
class SAXDelegator {
public:
    virtual ~SAXDelegator() = default;
    // `atts` is name, value, name, value, ..., then a null pointer (just the null
    // for an element without attributes).
    virtual void startElement(void* ctx, const char* name, const char** atts) = 0;
    virtual void endElement(void* ctx, const char* name) = 0;
    // `len` is the text's length in bytes.
    virtual void textHandler(void* ctx, const char* s, int len) = 0;
};

class SAXParser {
public:
    SAXParser() = default;
    ~SAXParser() = default;

    // Accepts any encoding name; true.
    bool init(const char* encoding);
    // Not owned; must be set before parsing.
    void setDelegator(SAXDelegator* delegator) { _delegator = delegator; }

    // Parses `length` bytes. False, with nothing delivered and a log line, when
    // the document is malformed or no delegator is set.
    bool parse(const char* xmlData, size_t length);
    // Reads the file through FileUtils::getDataFromFile (the file-data hook
    // applies), at most `maxBytes` of it, and parses it; false when it
    // cannot be read or passes the bound.
    bool parse(const std::string& filename, size_t maxBytes);

    // Used by the tree walk.
    void startElement(const char* name, const char** atts);
    void endElement(const char* name);
    void textHandler(const char* text, int length);

private:
    bool parseDocument(const char* xmlData, size_t length, const char* what);

    SAXDelegator* _delegator = nullptr;
};

} // namespace e2d
