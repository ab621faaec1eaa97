/*
 * Adapts tinyxml2 to the engine's SAX-style callbacks. Both parse overloads end in parseDocument,
 * and the file overload first reads the bytes through FileUtils. parseDocument checks for a
 * delegator and data, parses the whole text into a tinyxml2 document, then walks it with
 * XmlSaxHander. XmlSaxHander calls the parser's startElement, endElement and textHandler, which
 * forward to the delegator with the parser as context. Nothing reaches the delegator unless the
 * whole document parses.
 */
#include "engine/platform/SAXParser.h"

#include "engine/core/Log.h"
#include "engine/platform/FileUtils.h"

#include <tinyxml2.h>

#include <cstring>
#include <vector>

namespace e2d {

// Walks a parsed document depth first and forwards each node to the parser:
// elements and text in document order; declarations, comments and unknown
// nodes produce nothing.
class XmlSaxHander : public tinyxml2::XMLVisitor {
public:
    explicit XmlSaxHander(SAXParser* parser) : _parser(parser) {}

    bool VisitEnter(const tinyxml2::XMLDocument&) override { return true; }
    bool VisitExit(const tinyxml2::XMLDocument&) override { return true; }

    bool VisitEnter(const tinyxml2::XMLElement& element, const tinyxml2::XMLAttribute* first) override
    {
        // One vector is reused for every element. Its pointers refer to strings owned by the
        // document and are replaced at the next element. The trailing null ends the list, so an
        // element without attributes yields just the null.
        _attributes.clear();
        for (const tinyxml2::XMLAttribute* a = first; a; a = a->Next()) {
            _attributes.push_back(a->Name());
            _attributes.push_back(a->Value());
        }
        _attributes.push_back(nullptr);
        _parser->startElement(element.Value(), _attributes.data());
        return true;
    }

    bool VisitExit(const tinyxml2::XMLElement& element) override
    {
        _parser->endElement(element.Value());
        return true;
    }

    bool Visit(const tinyxml2::XMLDeclaration&) override { return true; }

    bool Visit(const tinyxml2::XMLText& text) override
    {
        const char* value = text.Value();
        // The length comes from strlen, so it counts the bytes before the first null.
        _parser->textHandler(value, static_cast<int>(std::strlen(value)));
        return true;
    }

    bool Visit(const tinyxml2::XMLComment&) override { return true; }
    bool Visit(const tinyxml2::XMLUnknown&) override { return true; }

private:
    SAXParser* _parser;
    std::vector<const char*> _attributes;
};

// The encoding name is ignored, and init answers true whatever it is given.
bool SAXParser::init(const char* /*encoding*/)
{
    return true;
}

bool SAXParser::parse(const char* xmlData, size_t length)
{
    return parseDocument(xmlData, length, "XML data");
}

bool SAXParser::parse(const std::string& filename, size_t maxBytes)
{
    Data data = FileUtils::getInstance()->getDataFromFile(filename, maxBytes);
    if (data.isNull()) {
        e2d::log("SAXParser: cannot read %s", filename.c_str());
        return false;
    }
    return parseDocument(reinterpret_cast<const char*>(data.getBytes()), static_cast<size_t>(data.getSize()),
                         filename.c_str());
}

bool SAXParser::parseDocument(const char* xmlData, size_t length, const char* what)
{
    if (!_delegator) {
        e2d::log("SAXParser: no delegator set for %s", what);
        return false;
    }
    if (!xmlData || length == 0) {
        e2d::log("SAXParser: %s is empty", what);
        return false;
    }
    // The first argument asks tinyxml2 to process entities, and whitespace is kept as written.
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (document.Parse(xmlData, length) != tinyxml2::XML_SUCCESS) {
        e2d::log("SAXParser: %s is not well-formed XML (%s, line %d)", what, document.ErrorName(),
                 document.ErrorLineNum());
        return false;
    }
    XmlSaxHander handler(this);
    // Accept returns the visitor's answers. Every Visit method here answers true, so the walk
    // covers the whole tree and a successful parse ends in true.
    return document.Accept(&handler);
}

void SAXParser::startElement(const char* name, const char** atts)
{
    _delegator->startElement(this, name, atts);
}

void SAXParser::endElement(const char* name)
{
    _delegator->endElement(this, name);
}

void SAXParser::textHandler(const char* text, int length)
{
    _delegator->textHandler(this, text, length);
}

} // namespace e2d
