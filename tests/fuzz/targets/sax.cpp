// Any XML through the SAX parser, every callback's strings read whole.
#include "engine/platform/SAXParser.h"

#include <cstdint>
#include <cstring>

namespace {

// Adds up the bytes of every string the parser hands over, so each one is read to its end.
class Reader : public e2d::SAXDelegator {
public:
    void startElement(void*, const char* name, const char** atts) override
    {
        sum += std::strlen(name);
        // Attributes come as name and value pairs ended by a null name. A null list skips the
        // loop.
        for (const char** a = atts; a && *a; a += 2) {
            sum += std::strlen(a[0]) + std::strlen(a[1]);
        }
    }
    void endElement(void*, const char* name) override { sum += std::strlen(name); }
    void textHandler(void*, const char* text, int len) override
    {
        // Text is not terminated, so only len bytes are read.
        for (int i = 0; i < len; ++i) {
            sum += static_cast<unsigned char>(text[i]);
        }
    }
    size_t sum = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader reader;
    e2d::SAXParser parser;
    // Init comes before parse. The delegator points at the reader on this stack frame, which
    // outlives the parse.
    parser.init("UTF-8");
    parser.setDelegator(&reader);
    parser.parse(reinterpret_cast<const char*>(data), size);
    return 0;
}
