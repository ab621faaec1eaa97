// SAXParser over tinyxml2: callback order, attributes, and malformed input.
#include "engine/platform/SAXParser.h"

#include "engine/platform/FileUtils.h"
#include "tests/engine/platform/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace e2d::test {
namespace {

// Records every callback as one line of text.
class Recorder : public SAXDelegator {
public:
    // One line per callback in arrival order, so the tests can compare the whole sequence at once
    // against an expected list.
    std::vector<std::string> events;
    void* lastContext = nullptr;

    // The attribute array holds name and value pointers in turn and ends at a null name, so the
    // loop steps by two; for kMap's root it yields "start map w=2 h=3".
    void startElement(void* ctx, const char* name, const char** atts) override
    {
        lastContext = ctx;
        std::string e = std::string("start ") + name;
        for (int i = 0; atts[i]; i += 2) {
            e += std::string(" ") + atts[i] + "=" + atts[i + 1];
        }
        events.push_back(e);
    }
    void endElement(void* ctx, const char* name) override
    {
        lastContext = ctx;
        events.push_back(std::string("end ") + name);
    }
    // The text is copied by its length rather than up to a terminator, since len alone bounds it.
    void textHandler(void* ctx, const char* s, int len) override
    {
        lastContext = ctx;
        events.push_back("text " + std::string(s, static_cast<size_t>(len)));
    }
};

// The comment inside map raises no callback, and the self-closing empty element still gives both a
// start and an end, for nine events in all.
const char kMap[] =
    "<?xml version=\"1.0\"?>\n"
    "<map w=\"2\" h=\"3\"><!-- a comment --><layer name=\"ground\"><data>AQID</data></layer><empty/></map>";

TEST(SAXParser, DeliversElementsAndTextInDocumentOrder)
{
    SAXParser parser;
    Recorder recorder;
    EXPECT_TRUE(parser.init("UTF-8"));
    parser.setDelegator(&recorder);
    ASSERT_TRUE(parser.parse(kMap, std::strlen(kMap)));
    const std::vector<std::string> expected = {
        "start map w=2 h=3", "start layer name=ground", "start data", "text AQID", "end data",
        "end layer",         "start empty",             "end empty",  "end map",
    };
    EXPECT_EQ(recorder.events, expected);
    // Every callback is handed the parser itself as its context.
    EXPECT_EQ(recorder.lastContext, &parser);
}

TEST(SAXParser, MalformedXmlDeliversNothing)
{
    // An unclosed child, an unterminated attribute, empty input and a second, unclosed root
    // element; each must fail before a single callback reaches the delegator.
    const char* cases[] = {
        "<map><layer></map>",
        "<map attr=\"1></map>",
        "",
        "<a></a><b>",
    };
    for (const char* xml : cases) {
        LogCapture log;
        SAXParser parser;
        Recorder recorder;
        parser.setDelegator(&recorder);
        EXPECT_FALSE(parser.parse(xml, std::strlen(xml))) << xml;
        EXPECT_TRUE(recorder.events.empty()) << xml;
        EXPECT_TRUE(log.contains("SAXParser")) << xml;
    }
}

TEST(SAXParser, ParsesFilesThroughTheFileDataHook)
{
    TempDir dir;
    ASSERT_TRUE(dir.write("map.tmx", kMap));
    int hookCalls = 0;
    // The hook counts each time file bytes pass through it and returns them unchanged, so the
    // parse sees the file as written.
    FileUtils::dataHook = [&](unsigned char* data, ssize_t, ssize_t*, const std::string&, size_t) {
        ++hookCalls;
        return data;
    };
    SAXParser parser;
    Recorder recorder;
    parser.setDelegator(&recorder);
    EXPECT_TRUE(parser.parse(dir.file("map.tmx"), FileUtils::kMaxFileBytes));
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(recorder.events.size(), 9u);
    LogCapture log;
    EXPECT_FALSE(parser.parse(dir.file("missing.tmx"), FileUtils::kMaxFileBytes));
    EXPECT_TRUE(log.contains("missing.tmx"));
    // The hook and the file singleton are reset so that later tests see neither.
    FileUtils::dataHook = nullptr;
    FileUtils::destroyInstance();
}

} // namespace
} // namespace e2d::test
